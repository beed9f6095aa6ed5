// real_bench DIR [RUNS]: real links of the demo project, and of larger ones,
// three ways side by side in one Wine session: the real linker started
// directly, through the bare wrapper (one process start, the least any
// stand-in adds) and through Quillmere with the console recipe. DIR holds
// LINK.EXE (Quillmere), BARE.EXE (the bare wrapper), LINK0.EXE (lld-link
// behind the Winelib bridge), VBAEXE6.LIB, and one project folder per size,
// "Project N" with N objects and Quillmere.inf beside them. The direct and
// bare links get the line as Quillmere rewrites it, so all three link alike.
// Then the demo project with [Image] ("Project image": the console recipe
// and every key of [Image]) beside the same link without it, and the image
// step on its own, in process, on the images of growing size just linked;
// then a DLL of 1,000 objects with [Exports] beside the same link with a
// .def file written by hand.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coff/coff_samples.h"
#include "demo/timing.h"
#include "e2e/launch.h"
#include "image/pe_image.h"

namespace {

std::string Tail(const std::string& dir, const std::string& lib, int objects,
                 const std::string& subsystem) {
  std::string line = "\"" + dir + "\\Form1.OBJ\" \"" + dir + "\\Module1.OBJ\" ";
  for (int i = 1; i <= objects - 2; ++i) line += "\"" + dir + "\\m" + std::to_string(i) + ".obj\" ";
  return line + "\"" + lib + "\" /ENTRY:__vbaS /OUT:\"" + dir +
         "\\Project1.exe\" /BASE:0x400000 /SUBSYSTEM:" + subsystem +
         " /VERSION:1.0 /INCREMENTAL:NO /OPT:REF /MERGE:.rdata=.text /IGNORE:4078";
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    std::fclose(f);
  }
  return bytes;
}

// A link with [Image] against the same link without it, through Quillmere.
void ImageLinks(const std::string& dir, const std::string& lib, int runs) {
  const std::string with = dir + "\\Project image", without = dir + "\\Project 2";
  if (!Exists(with)) return;
  const std::string quillmere = dir + "\\LINK.EXE";
  const auto m = SideBySide(
      runs, {[&] { e2e::RunAndWait(quillmere, Tail(without, lib, 2, "WINDOWS,4.0"), without); },
             [&] { e2e::RunAndWait(quillmere, Tail(with, lib, 2, "WINDOWS,4.0"), with); }});
  std::printf(
      "\nThe demo project through Quillmere, medians in ms: without [Image] %.1f, with "
      "every key of [Image] %.1f: %.3f (at most 1.05)\n",
      m[0], m[1], m[1] / m[0]);
}

// The image step in process, every key of it but DynamicBase (these images
// have no relocations), on the images the links above made: linear when the
// milliseconds per MB stay put.
void ImageStep(const std::string& dir, int runs) {
  std::printf("\nThe image step in process, medians\n%8s %10s %10s %12s\n", "objects", "MB", "ms",
              "ms per MB");
  for (int objects : {2, 10, 100}) {
    const std::string image =
        ReadBytes(dir + "\\Project " + std::to_string(objects) + "\\Project1.exe");
    if (image.empty()) continue;
    quillmere::ImageEdit edit{{}, std::string("<assembly/>"), 0u, true};
    edit.flags.fill(true);
    edit.Set(quillmere::Key::kDynamicBase, false);
    bool edited = true;
    const auto m = SideBySide(runs, {[&] {
                                std::string copy = image;
                                edited = quillmere::EditImage(copy, edit).error ==
                                         quillmere::ImageError::kNone;
                              }});
    if (!edited) std::printf("%8d: the image step failed\n", objects);
    const double mb = static_cast<double>(image.size()) / (1024 * 1024);
    std::printf("%8d %10.2f %10.3f %12.2f\n", objects, mb, m[0], m[0] / mb);
  }
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// A DLL of `objects` objects (the standard DLL's module, a form and the rest
// with a function each), 20 of whose functions it exports (fewer when it
// has fewer), linked through Quillmere with the standard DLL's recipe: with
// [Exports], against the same link with a .def file written by hand. The
// median times in ms; none when a link fails (said).
std::optional<std::pair<double, double>> ExportsLink(const std::string& dir, const std::string& lib,
                                                     const std::string& recipe, int objects,
                                                     int runs) {
  const int names = std::min(20, objects - 2);
  const std::string size = std::to_string(objects);
  const std::string byHand = dir + "\\Exports def " + size, named = dir + "\\Exports " + size;
  std::string def = "EXPORTS\r\n", exports = "[Exports]\r\n";
  for (int k = 1; k <= names; ++k) {
    const std::string name = "Function" + std::to_string(k * (objects - 2) / names);
    def += name + " = _" + name + "@8\r\n";
    exports += std::to_string(k) + "=" + name + "\r\n";
  }
  std::string tail = "Form1.OBJ Module1.OBJ ";
  for (int i = 1; i <= objects - 2; ++i) tail += "m" + std::to_string(i) + ".obj ";
  tail += "\"" + lib +
          "\" /ENTRY:__vbaS /OUT:Project1.dll /BASE:0x400000 /SUBSYSTEM:WINDOWS,4.0 /VERSION:1.0 "
          "/INCREMENTAL:NO /OPT:REF /MERGE:.rdata=.text /IGNORE:4078";
  for (const std::string& project : {byHand, named}) {
    CreateDirectoryA(project.c_str(), nullptr);
    CopyFileA((dir + "\\Project 2\\Form1.OBJ").c_str(), (project + "\\Form1.OBJ").c_str(), FALSE);
    CopyFileA((dir + "\\DllModule1.OBJ").c_str(), (project + "\\Module1.OBJ").c_str(), FALSE);
    for (int i = 1; i <= objects - 2; ++i) {
      const std::string function = "_Function" + std::to_string(i) + "@8";
      WriteBytes(project + "\\m" + std::to_string(i) + ".obj",
                 quillmere::samples::SampleObject(quillmere::kMachineI386,
                                                  {{".text", quillmere::samples::kCode, 16}},
                                                  // safe for SEH, as clang marks its objects
                                                  {{"@feat.00", -1, 3, 0, 1}, {function, 1}}));
    }
  }
  WriteBytes(byHand + "\\Project1.def", def);
  WriteBytes(byHand + "\\Quillmere.inf", recipe + "2=/DEF:" + byHand + "\\Project1.def\r\n");
  WriteBytes(named + "\\Quillmere.inf", recipe + exports);
  Sleep(300);  // a Quillmere.inf written just now is waited for until it rests
  const std::string quillmere = dir + "\\LINK.EXE";
  for (const std::string& project : {byHand, named}) {
    if (const DWORD code = e2e::RunAndWait(quillmere, tail, project); code != 0) {
      std::printf("%8d: the link in %s failed (exit code %lu)\n", objects, project.c_str(),
                  static_cast<unsigned long>(code));
      return std::nullopt;
    }
  }
  const auto m = SideBySide(runs, {[&] { e2e::RunAndWait(quillmere, tail, byHand); },
                                   [&] { e2e::RunAndWait(quillmere, tail, named); }});
  return std::pair{m[0], m[1]};
}

// DLLs of 10, 100 and 1,000 objects with [Exports], each against the same
// link with a .def file written by hand. DIR holds the standard DLL recipe's
// Quillmere.inf as standard-dll.inf and its module as DllModule1.OBJ.
void ExportsLinks(const std::string& dir, const std::string& lib, int runs) {
  std::string recipe = ReadBytes(dir + "\\standard-dll.inf");
  if (!Exists(dir + "\\DllModule1.OBJ") || recipe.empty()) return;
  recipe = recipe.substr(0, recipe.find("\n[Exports]") + 1);  // ReplaceOpt, and Append /DLL
  std::printf(
      "\nA DLL exporting 20 functions (or as many as it has), through Quillmere, medians in ms\n"
      "%8s %16s %16s %8s\n",
      "objects", ".def by hand", "[Exports]", "ratio");
  for (int objects : {10, 100, 1000}) {
    if (const auto m = ExportsLink(dir, lib, recipe, objects, runs)) {
      std::printf("%8d %16.1f %16.1f %8.3f%s\n", objects, m->first, m->second, m->second / m->first,
                  objects == 1000 ? " (goal: at most 1.05)" : "");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: real_bench DIR [RUNS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 31;
  const std::string quillmere = dir + "\\LINK.EXE", bare = dir + "\\BARE.EXE",
                    linker = dir + "\\LINK0.EXE", lib = dir + "\\VBAEXE6.LIB";
  const bool hasBare = Exists(bare);

  std::printf("Real links (lld-link behind the Winelib bridge), %d runs each, medians in ms\n",
              runs);
  std::printf("%8s %14s %14s %14s %16s %18s\n", "objects", "linker direct", "bare wrapper",
              "Quillmere", "Quillmere/bare", "Quillmere/direct");
  for (int objects : {2, 10, 100}) {
    const std::string project = dir + "\\Project " + std::to_string(objects);
    const std::string received = Tail(project, lib, objects, "WINDOWS,4.0");
    const std::string rewritten = Tail(project, lib, objects, "CONSOLE");
    std::vector<std::function<void()>> work{[&] { e2e::RunAndWait(linker, rewritten, project); },
                                            [&] { e2e::RunAndWait(quillmere, received, project); }};
    if (hasBare) work.push_back([&] { e2e::RunAndWait(bare, rewritten, project); });
    const auto m = SideBySide(runs, work);
    const double direct = m[0], through = m[1];
    char bareColumn[32] = "-", bareRatio[32] = "-";
    if (hasBare) {
      std::snprintf(bareColumn, sizeof bareColumn, "%.1f", m[2]);
      std::snprintf(bareRatio, sizeof bareRatio, "%.2f", through / m[2]);
    }
    std::printf("%8d %14.1f %14s %14.1f %16s %18.2f\n", objects, direct, bareColumn, through,
                bareRatio, through / direct);
  }
  ImageLinks(dir, lib, runs);
  ImageStep(dir, runs);
  ExportsLinks(dir, lib, runs);
  return 0;
}

// bench DIR: the benchmark, run under Wine. DIR holds LINK.EXE (Quillmere),
// LINK0.EXE (the stand-in linker), BARE.EXE (the bare wrapper, which starts
// LINK0.EXE and does nothing else), BARE32.EXE (the same importing USER32),
// QuillmereTool.exe, and is where the projects are laid out.
// Every figure is a median of runs taken side by side, alternating, in one
// session, and is printed as a ratio against its base.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "coff/coff_samples.h"
#include "demo/timing.h"
#include "e2e/launch.h"
#include "image/image_samples.h"
#include "image/pe_image.h"
#include "platform/win32_platform.h"
#include "startup/link_plan.h"
#include "startup/link_record.h"
#include "tool/check/inf_check.h"

namespace {

// A link waits for a Quillmere.inf written in the last quarter of a second
// to rest; the figures are for a file saved before the build.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  if (path.size() >= 13 && path.compare(path.size() - 13, 13, "Quillmere.inf") == 0) Sleep(300);
}

std::string Objects(const std::string& dir, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) line += "\"" + dir + "\\m" + std::to_string(i) + ".obj\" ";
  return line;
}

// A configuration with `rules` entries in every section, of which a few match.
std::string Rules(int rules) {
  std::string ini = "[Options]\nRedirect=0\n[ReplaceObj]\n";
  for (int i = 0; i < rules; ++i) ini += "m" + std::to_string(i * 7) + ".o=r.o\n";
  ini += "[ReplaceOpt]\n";
  for (int i = 0; i < rules; ++i) ini += "OPT" + std::to_string(i) + "=v\n";
  ini += "[Remove]\n";
  for (int i = 0; i < rules; ++i)
    ini += std::to_string(i + 1) + "=/NONE" + std::to_string(i) + "\n";
  for (const char* section : {"Insert", "Append"}) {
    ini += std::string("[") + section + "]\n";
    for (int i = 0; i < rules; ++i)
      ini += std::to_string(i + 1) + "=/ADD" + std::to_string(i) + "\n";
  }
  return ini;
}

double StepMilliseconds(const std::string& tail, const std::string& dir) {
  auto os = quillmere::MakeWin32Platform();
  std::vector<double> times;
  for (int i = 0; i < 9; ++i) {
    times.push_back(Milliseconds([&] { quillmere::PlanLink(*os, tail, dir); }));
  }
  return Median(times);
}

// What the record of each link costs: a pass-through link with it on (the
// default) and with QUILLMERE_HISTORY=0, side by side with the bare wrapper.
void RecordCost(int runs, const std::string& link, const std::string& bare, const std::string& tail,
                const std::string& dir) {
  const auto withHistory = [&](const char* value) {
    SetEnvironmentVariableA("QUILLMERE_HISTORY", value);
    e2e::RunAndWait(link, tail, dir);
    SetEnvironmentVariableA("QUILLMERE_HISTORY", nullptr);
  };
  const std::vector<double> t =
      SideBySide(runs, {[&] { e2e::RunAndWait(bare, tail, dir); }, [&] { withHistory(nullptr); },
                        [&] { withHistory("0"); }});
  std::printf("%-44s %9.2f\n", "bare wrapper", t[0]);
  std::printf("%-44s %9.2f   ratio %.2f to the bare wrapper (at most 1.05)\n",
              "pass-through link, record on", t[1], t[1] / t[0]);
  std::printf("%-44s %9.2f   ratio %.2f to the bare wrapper\n", "pass-through link, record off",
              t[2], t[2] / t[0]);
  std::printf("%-44s %9s   ratio %.2f on against off\n", "", "", t[1] / t[2]);
  // The record's own work, in-process, in the folder the links above filled.
  auto os = quillmere::MakeWin32Platform();
  quillmere::LinkRecord record;
  record.received = record.commandLine = tail;
  std::vector<double> writes;
  for (int i = 0; i < runs; ++i)
    writes.push_back(Milliseconds([&] { quillmere::SaveRecord(*os, record); }));
  std::printf("%-44s %9.2f\n\n", "writing one record (in-process)", Median(writes));
}

// A bare name of at most three characters and ".o": 5,000 of them fit the
// system's limit of a command line.
std::string ShortName(int i) {
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name;
  do {
    name.insert(name.begin(), digits[i % 36]);
    i /= 36;
  } while (i > 0);
  return name + ".o";
}

// The 1,296 names of two characters, without extension: 10,000 objects fit
// the system's limit of a command line only as 10,000 of these, each name
// about eight times.
std::string TwoCharacterName(int i) {
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  return {digits[i / 36 % 36], digits[i % 36]};
}
constexpr int kTwoCharacterNames = 36 * 36;

// The i-th object of a link of `objects`.
std::string ObjectName(int i, int objects) {
  return objects <= 5000 ? ShortName(i) : TwoCharacterName(i % kTwoCharacterNames);
}

struct ScaleConfig {
  const char* name;
  std::string ini;  // empty: no Quillmere.inf (pass-through)
  double goalAt1000;
  double goalAt5000;
  double goalAt10000;
};

std::vector<ScaleConfig> ScaleConfigs(int objects) {
  const auto name = [objects](int i) { return ObjectName(i, objects); };
  std::string replace = "[Options]\nRedirect=0\n[ReplaceObj]\n";
  // Values and entries with a folder, taken as written: the line of 10,000
  // objects, rewritten, still fits the system's limit.
  for (int i = 0; i < 10; ++i) replace += name(i * 97) + "=.\\r" + std::to_string(i) + ".o\n";
  std::string entries = "[Options]\nRedirect=0\n[Remove]\n";
  for (int i = 1; i <= 50; ++i)
    entries +=
        std::to_string(i) + "=" + (i % 2 ? "/NONE" + std::to_string(i) : name(i * 31)) + "\n";
  for (const char* section : {"Insert", "Append"}) {
    entries += std::string("[") + section + "]\n";
    for (int i = 1; i <= 50; ++i)
      entries += std::to_string(i) + "=" + (i % 2 ? "/" + std::string(section, 1) : ".\\") + "X" +
                 std::to_string(i) + (i % 2 ? "" : ".o") + "\n";
  }
  return {{"pass-through", "", 1.1, 1.1, 1.07},
          {"ReplaceObj, 10 keys", replace, 1.3, 2.0, 1.07},
          {"Remove/Insert/Append, 50 each", entries, 1.3, 2.0, 2.0}};
}

// Links of 10 to 10,000 objects in one folder (each object a file there), each
// configuration against the bare wrapper, and how the configuration step on
// its own grows from 1,000 to 5,000 and to 10,000 objects.
void ScaleTable(const std::string& dir, int runs, const std::string& link,
                const std::string& bare) {
  const int sizes[] = {10, 100, 1000, 5000, 10000};
  const std::vector<ScaleConfig> configs = ScaleConfigs(0);
  std::printf("\nlinks of many objects in one folder, against the bare wrapper\n");
  std::printf("%8s  %-30s %10s %10s %7s %6s %10s\n", "objects", "configuration", "bare ms",
              "link ms", "ratio", "goal", "step ms");
  std::vector<std::vector<double>> steps(configs.size());
  for (int objects : sizes) {
    const std::string project = dir + "\\objects" + std::to_string(objects);
    CreateDirectoryA(project.c_str(), nullptr);
    std::string tail;
    for (int i = 0; i < objects; ++i) {
      if (i < kTwoCharacterNames || objects <= 5000)
        WriteFile(project + "\\" + ObjectName(i, objects), "");
      tail += ObjectName(i, objects) + " ";
    }
    tail += "/OUT:x.exe";
    SetCurrentDirectoryA(project.c_str());  // the in-process step resolves names here
    const std::vector<ScaleConfig> sized = ScaleConfigs(objects);
    for (size_t c = 0; c < sized.size(); ++c) {
      const ScaleConfig& config = sized[c];
      const std::string inf = project + "\\Quillmere.inf";
      if (config.ini.empty()) {
        DeleteFileA(inf.c_str());
      } else {
        WriteFile(inf, config.ini);
      }
      // A link refused (a line beyond the system's limit) would be timed as a fast one.
      if (const DWORD code = e2e::RunAndWait(link, tail, project); code != 0) {
        std::printf("%8d  %-30s the link ended with %lu: not measured\n", objects, config.name,
                    static_cast<unsigned long>(code));
        steps[c].push_back(0);
        continue;
      }
      // The large links, whose goals are tight, as many times as the others.
      const int times = objects >= 5000 ? runs : std::max(9, runs / 3);
      const std::vector<double> t =
          SideBySide(times, {[&] { e2e::RunAndWait(bare, tail, project); },
                             [&] { e2e::RunAndWait(link, tail, project); }});
      const double step = StepMilliseconds(tail, dir + "\\");
      steps[c].push_back(step);
      const double goal = objects == 1000    ? config.goalAt1000
                          : objects == 5000  ? config.goalAt5000
                          : objects == 10000 ? config.goalAt10000
                                             : 0;
      char goalText[16] = "-";
      if (goal > 0) std::snprintf(goalText, sizeof goalText, "%.2f", goal);
      std::printf("%8d  %-30s %10.2f %10.2f %7.2f %6s %10.3f\n", objects, config.name, t[0], t[1],
                  t[1] / t[0], goalText, step);
    }
  }
  std::printf(
      "\nconfiguration step from 1,000 to 5,000 objects (at most 5.5 times), and from "
      "5,000 to 10,000 (at most 2.2 times)\n");
  for (size_t c = 0; c < configs.size(); ++c)
    std::printf("  %-30s x%.2f x%.2f\n", configs[c].name, steps[c][3] / steps[c][2],
                steps[c][4] / steps[c][3]);
  std::printf(
      "  (the line of 10,000 objects names each of the 1,296 files of two characters "
      "about eight times)\n");
  // What the record of the largest link costs, in-process.
  auto os = quillmere::MakeWin32Platform();
  quillmere::LinkRecord record;
  for (int i = 0; i < 10000; ++i) record.received += ObjectName(i, 10000) + " ";
  record.commandLine = record.received;
  std::vector<double> writes;
  for (int i = 0; i < 9; ++i)
    writes.push_back(Milliseconds([&] { quillmere::SaveRecord(*os, record); }));
  std::printf("writing the record of a link of 10,000 objects (in-process): %.2f ms\n",
              Median(writes));
}

// Runs QuillmereTool `tail` in `dir`, its output (a line per finding) to NUL.
void RunToolQuietly(const std::string& tool, const std::string& tail, const std::string& dir) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  std::string line = "\"" + tool + "\" " + tail;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(tool.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(),
                      &si, &pi)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", tool.c_str(), GetLastError());
    std::exit(1);
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(nul);
}

// check on files of 10,000 and 100,000 sections, keys and repeated
// sections, side by side: in-process, its time grows as the file does; and
// the whole QuillmereTool check on the larger files.
void CheckScale(const std::string& dir, int runs) {
  struct Shape {
    const char* name;
    std::function<std::string(int)> line;  // the lines of the i-th item
  };
  const Shape shapes[] = {
      {"distinct sections", [](int i) { return "[S" + std::to_string(i) + "]\nk=v\n"; }},
      {"[Append] keys",
       [](int i) {
         return (i == 0 ? "[Append]\n" : "") + std::to_string(i + 1) + "=/X" + std::to_string(i) +
                "\n";
       }},
      {"repeated sections", [](int) { return std::string("[Options]\nRedirect=1\n"); }},
  };
  auto os = quillmere::MakeWin32Platform();
  const std::string tool = dir + "\\QuillmereTool.exe";
  std::vector<std::function<void()>> inProcess, whole;
  for (const Shape& shape : shapes) {
    for (int size : {10000, 100000}) {
      const std::string file = dir + "\\check" + std::to_string(inProcess.size()) + ".inf";
      std::string text;
      for (int i = 0; i < size; ++i) text += shape.line(i);
      WriteFile(file, text);
      inProcess.push_back([&os, file, text] { quillmere::CheckInf(*os, file, text, nullptr); });
      if (size == 100000)
        whole.push_back([=] { RunToolQuietly(tool, "check \"" + file + "\"", dir); });
    }
  }
  const std::vector<double> t = SideBySide(std::max(5, runs / 5), inProcess);
  const std::vector<double> w = SideBySide(std::max(3, runs / 10), whole);
  std::printf(
      "\ncheck as the file grows, in-process (linear: x10.0), and the whole QuillmereTool "
      "check\n");
  std::printf("%-20s %12s %12s %8s %16s\n", "", "10,000 ms", "100,000 ms", "growth",
              "tool 100,000 ms");
  for (size_t s = 0; s < std::size(shapes); ++s)
    std::printf("%-20s %12.1f %12.1f %7.1fx %16.1f\n", shapes[s].name, t[2 * s], t[2 * s + 1],
                t[2 * s + 1] / t[2 * s], w[s]);
}

// A DLL of 1,000 objects, 20 of whose functions [Exports] names, against the
// same link with a .def file written by hand, both through Quillmere, side by
// side; and the step of [Exports] on its own, in process. Each object is a
// file of the project's folder with a function of its own.
void ExportsCost(const std::string& dir, int runs, const std::string& link) {
  constexpr int kObjects = 1000, kNames = 20;
  const std::string byHand = dir + "\\exports-def", named = dir + "\\exports-named";
  std::string tail, def = "EXPORTS\n", exports = "[Exports]\n";
  for (int i = 0; i < kObjects; ++i) tail += "m" + std::to_string(i) + ".obj ";
  tail += "/OUT:Project1.dll";
  for (int k = 0; k < kNames; ++k) {
    const std::string name = "Function" + std::to_string(k * (kObjects / kNames));
    def += name + " = _" + name + "@8\n";
    exports += std::to_string(k + 1) + "=" + name + "\n";
  }
  for (const std::string& project : {byHand, named}) {
    CreateDirectoryA(project.c_str(), nullptr);
    for (int i = 0; i < kObjects; ++i) {
      const std::string function = "Function" + std::to_string(i);
      WriteFile(
          project + "\\m" + std::to_string(i) + ".obj",
          quillmere::samples::SampleObject(
              quillmere::kMachineI386, {{".text", quillmere::samples::kCode, 4096}},
              {{".text", 1, 3, 1}, {"_" + function + "@8", 1}, {"_" + function + "Helper", 1}}));
    }
  }
  WriteFile(byHand + "\\Project1.def", def);
  WriteFile(byHand + "\\Quillmere.inf",
            "[Options]\nRedirect=0\n[Append]\n1=/DLL\n2=/DEF:" + byHand + "\\Project1.def\n");
  WriteFile(named + "\\Quillmere.inf", "[Options]\nRedirect=0\n[Append]\n1=/DLL\n" + exports);
  const std::vector<double> t = SideBySide(runs, {[&] { e2e::RunAndWait(link, tail, byHand); },
                                                  [&] { e2e::RunAndWait(link, tail, named); }});
  SetCurrentDirectoryA(named.c_str());  // the in-process step resolves names here
  const double withExports = StepMilliseconds(tail, dir + "\\");
  SetCurrentDirectoryA(byHand.c_str());
  const double withDef = StepMilliseconds(tail, dir + "\\");
  std::printf("\na DLL of %d objects, %d functions exported, through Quillmere\n", kObjects,
              kNames);
  std::printf("%-44s %9.2f   step %.2f ms (in-process)\n", "with a .def file written by hand", t[0],
              withDef);
  std::printf("%-44s %9.2f   step %.2f ms (in-process)   ratio %.3f (at most 1.05)\n",
              "with [Exports]", t[1], withExports, t[1] / t[0]);
}

// What [Image] costs as the image grows: a link with every key but
// DynamicBase against the same link without the section, side by side, on
// images of 1, 10 and 50 MB that the stand-in linker leaves as written by it
// (QM_STUB_TOUCH). The step is one read, the edit in place, one write.
void ImageCost(const std::string& dir, int runs, const std::string& link) {
  std::printf("\n[Image] as the image grows (every key but DynamicBase), medians in ms\n");
  std::printf("%8s %14s %14s %8s %14s\n", "MB", "without", "with [Image]", "ratio", "ms per MB");
  for (const uint32_t mb : {1u, 10u, 50u}) {
    const std::string image = quillmere::samples::SampleImage({.codeSize = mb << 20});
    const std::string with = dir + "\\image" + std::to_string(mb);
    const std::string without = dir + "\\noimage" + std::to_string(mb);
    for (const std::string& project : {with, without}) {
      CreateDirectoryA(project.c_str(), nullptr);
      WriteFile(project + "\\app.exe", image);
    }
    WriteFile(with + "\\app.manifest", "<assembly xmlns='urn:schemas-microsoft-com:asm.v1'/>");
    WriteFile(with + "\\Quillmere.inf",
              "[Options]\nRedirect=0\n[Image]\nNxCompat=1\nLargeAddressAware=1\n"
              "TerminalServerAware=1\nManifest=app.manifest\nTimestamp=0\nChecksum=1\n");
    WriteFile(without + "\\Quillmere.inf", "[Options]\nRedirect=0\n");
    const auto linkIn = [&](const std::string& project) {
      SetEnvironmentVariableA("QM_STUB_TOUCH", (project + "\\app.exe").c_str());
      e2e::RunAndWait(link, "m0.obj /OUT:app.exe", project);
      SetEnvironmentVariableA("QM_STUB_TOUCH", nullptr);
    };
    const std::vector<double> t =
        SideBySide(runs, {[&] { linkIn(without); }, [&] { linkIn(with); }});
    std::printf("%8u %14.1f %14.1f %8.2f %14.2f%s\n", mb, t[0], t[1], t[1] / t[0],
                (t[1] - t[0]) / mb, mb == 50 ? "   (ratio at most 1.3)" : "");
  }
  // Where the time of the step goes, in-process, at 50 MB.
  auto os = quillmere::MakeWin32Platform();
  const std::string path = dir + "\\image50\\app.exe", copy = path + ".bench.tmp";
  quillmere::ImageEdit edit{{}, std::string("<assembly/>"), 0u, true};
  edit.Set(quillmere::Key::kNxCompat);
  std::vector<double> read, edited, written, moved;
  for (int i = 0; i < std::max(5, runs / 3); ++i) {
    std::string bytes;
    read.push_back(Milliseconds([&] { bytes = os->files.ReadWholeFile(path).bytes; }));
    edited.push_back(Milliseconds([&] { quillmere::EditImageInPlace(bytes, edit); }));
    written.push_back(Milliseconds([&] { os->files.WriteNewFile(copy, bytes); }));
    moved.push_back(Milliseconds([&] { os->files.MoveFileOver(copy, path); }));
  }
  std::printf("the step at 50 MB, in-process: read %.1f, edit %.1f, write %.1f, move %.1f\n",
              Median(read), Median(edited), Median(written), Median(moved));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench DIR [RUNS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 31;
  const std::string link = dir + "\\LINK.EXE", real = dir + "\\LINK0.EXE";
  const std::string bare = dir + "\\BARE.EXE", bareUser32 = dir + "\\BARE32.EXE";
  const std::string plain = dir + "\\plain", typical = dir + "\\typical";
  CreateDirectoryA(plain.c_str(), nullptr);
  CreateDirectoryA(typical.c_str(), nullptr);
  const std::string options = "/ENTRY:__vbaS /OUT:\"" + plain +
                              "\\Project1.exe\" /BASE:0x400000 "
                              "/SUBSYSTEM:WINDOWS,4.0 /VERSION:1.0 /INCREMENTAL:NO /OPT:REF";

  std::printf("Quillmere benchmark, %d runs each, medians in milliseconds\n\n", runs);
  const std::string passTail = Objects(plain, 3) + options;
  const std::vector<double> start =
      SideBySide(runs, {[&] { e2e::RunAndWait(real, passTail, plain); },
                        [&] { e2e::RunAndWait(bare, passTail, plain); },
                        [&] { e2e::RunAndWait(link, passTail, plain); }});
  const double direct = start[0], wrapper = start[1], through = start[2];
  std::printf("%-44s %9.2f\n", "stand-in linker started directly", direct);
  std::printf("%-44s %9.2f\n", "bare wrapper", wrapper);
  std::printf("%-44s %9.2f   ratio %.2f to the bare wrapper (at most 1.05)\n",
              "pass-through link through Quillmere", through, through / wrapper);
  std::printf("%-44s %9s   ratio %.2f to the direct start (at most 2.1)\n\n", "", "",
              through / direct);

  RecordCost(runs, link, bare, passTail, plain);

  const std::vector<double> user32 =
      SideBySide(runs, {[&] { e2e::RunAndWait(bare, passTail, plain); },
                        [&] { e2e::RunAndWait(bareUser32, passTail, plain); }});
  std::printf("%-44s %9.2f\n", "bare wrapper", user32[0]);
  std::printf("%-44s %9.2f   ratio %.2f\n\n", "bare wrapper importing USER32", user32[1],
              user32[1] / user32[0]);

  WriteFile(typical + "\\Quillmere.inf",
            "[Options]\nRedirect=0\n[ReplaceOpt]\nSUBSYSTEM=CONSOLE\nVERSION=2.0\n"
            "[ReplaceObj]\nm1.obj=patched.obj\n[Remove]\n1=/OPT\n2=/INCREMENTAL\n"
            "[Insert]\n1=first.obj\n2=/MAP\n[Append]\n1=extra.obj\n2=res.res\n3=/RELEASE\n");
  const std::string typicalTail = Objects(typical, 3) + options;
  const std::vector<double> typicalRun =
      SideBySide(runs, {[&] { e2e::RunAndWait(link, passTail, plain); },
                        [&] { e2e::RunAndWait(link, typicalTail, typical); }});
  const double base = typicalRun[0], configured = typicalRun[1];
  std::printf("%-44s %9.2f\n", "pass-through link", base);
  std::printf("%-44s %9.2f   ratio %.2f (at most 1.02)\n",
              "link with a typical configuration (10 rules)", configured, configured / base);
  // An untouched Quillmere.inf is read once: what taking its version costs.
  auto os = quillmere::MakeWin32Platform();
  std::vector<double> snapshots;
  for (int i = 0; i < runs; ++i) {
    quillmere::ConfigFile file(*os, typical + "\\Quillmere.inf");
    snapshots.push_back(Milliseconds([&] { file.TakeSnapshot(); }));
  }
  std::printf("%-44s %9.3f   %.1f %% of the typical link\n\n",
              "its untouched Quillmere.inf read (in-process)", Median(snapshots),
              100 * Median(snapshots) / configured);

  std::printf("configuration step as the line and the rules grow\n");
  std::printf("%8s %8s %12s %14s %10s\n", "tokens", "rules", "step ms", "link ms", "vs base");
  for (int rules : {10, 1000}) {
    const std::string project = dir + "\\rules" + std::to_string(rules);
    CreateDirectoryA(project.c_str(), nullptr);
    WriteFile(project + "\\Quillmere.inf", Rules(rules));
    double previous = 0;
    int previousTokens = 0;
    for (int tokens : {10, 100, 1000, 4000}) {
      // Bare names, resolved against the project folder, keep the line short.
      std::string tail;
      for (int i = 0; i < tokens - 1; ++i) tail += "m" + std::to_string(i) + ".o ";
      tail += "/OUT:x.exe";
      SetCurrentDirectoryA(project.c_str());  // the in-process step resolves names here
      const double step = StepMilliseconds(tail, project);
      std::string linkColumn = "-";
      if (tail.size() + link.size() + 20 * static_cast<size_t>(rules) < 32000) {
        std::vector<double> t;
        for (int i = 0; i < std::max(5, runs / 3); ++i)
          t.push_back(Milliseconds([&] { e2e::RunAndWait(link, tail, project); }));
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", Median(t));
        linkColumn = buffer;
        std::printf("%8d %8d %12.3f %14s %10.2f", tokens, rules, step, linkColumn.c_str(),
                    Median(t) / base);
      } else {
        std::printf("%8d %8d %12.3f %14s %10s", tokens, rules, step, "(line too long)", "-");
      }
      if (previous > 0) {
        // Growth of the step per tenfold growth of the line.
        double tenfold = std::log10(static_cast<double>(tokens) / previousTokens);
        std::printf("   x%.1f per tenfold", std::pow(step / previous, 1.0 / tenfold));
      }
      std::printf("\n");
      previous = step;
      previousTokens = tokens;
    }
  }
  ScaleTable(dir, runs, link, bare);
  ExportsCost(dir, runs, link);
  CheckScale(dir, runs);
  ImageCost(dir, runs, link);
  return 0;
}

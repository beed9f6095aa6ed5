// demo ROOT: the demonstration of real links through Quillmere. ROOT holds
// "VB98\LINK.EXE" (Quillmere), "VB98\LINK0.EXE" (lld-link behind the Winelib
// bridge, which records what it received), the runtime library
// "VB98\VBAEXE6.LIB", and "My Project" with the project's objects and the
// console recipe's Quillmere.inf as "console-program.inf". The project is
// linked twice with a byte-exact command line shaped like the development
// environment's: as received, and with the console recipe. The demo prints
// what the linker received and the facts of each produced file, runs the
// console program, and ends with what Quillmere recorded of the two links
// (ROOT\QuillmereTool.exe last 2).
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/launch.h"
#include "e2e/real_linker/pe_file.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void PrintFacts(const std::string& exe) {
  const auto facts = e2e::ReadPe(ReadFile(exe));
  if (!facts) {
    std::printf("No program was produced at %s\n\n", exe.c_str());
    return;
  }
  std::printf("The produced Project1.exe, from its PE header:\n");
  std::printf("  Subsystem:         %u (%s)\n", facts->subsystem,
              facts->subsystem == 3   ? "console"
              : facts->subsystem == 2 ? "Windows"
                                      : "other");
  std::printf("  Image base:        0x%llX\n", static_cast<unsigned long long>(facts->imageBase));
  std::printf("  Image version:     %u.%u\n", facts->imageVersionMajor, facts->imageVersionMinor);
  std::printf("  Subsystem version: %u.%u\n\n", facts->subsystemVersionMajor,
              facts->subsystemVersionMinor);
}

void Link(const std::string& title, const std::string& root, const std::string& recipe) {
  const std::string dir = root + "\\My Project";
  const std::string record = root + "\\bridge-record.txt";
  const std::string inf = dir + "\\Quillmere.inf";
  DeleteFileA(record.c_str());
  DeleteFileA((dir + "\\Link.log").c_str());
  DeleteFileA((dir + "\\Project1.exe").c_str());
  DeleteFileA(inf.c_str());
  if (!recipe.empty()) CopyFileA((dir + "\\" + recipe).c_str(), inf.c_str(), FALSE);
  SetEnvironmentVariableA("QM_BRIDGE_RECORD", record.c_str());
  const std::string tail = "\"" + dir + "\\Form1.OBJ\" \"" + dir + "\\Module1.OBJ\" \"" + root +
                           "\\VB98\\VBAEXE6.LIB\" /ENTRY:__vbaS /OUT:\"" + dir +
                           "\\Project1.exe\" /BASE:0x400000 /SUBSYSTEM:WINDOWS,4.0 /VERSION:1.0 "
                           "/INCREMENTAL:NO /OPT:REF /MERGE:.rdata=.text /IGNORE:4078";

  std::printf("=== %s ===\n\n", title.c_str());
  if (!recipe.empty())
    std::printf("Quillmere.inf beside the objects:\n%s\n", ReadFile(inf).c_str());
  std::printf("Command line received by LINK.EXE (Quillmere):\n  %s\n\n", tail.c_str());
  const DWORD code = e2e::RunAndWait(root + "\\VB98\\LINK.EXE", tail, dir, e2e::Output::kInherited);
  std::istringstream lines(ReadFile(record));
  std::string line;
  std::getline(lines, line);
  std::printf("Command line received by the real linker LINK0.EXE:\n  %s\n\n", line.c_str());
  std::printf("Arguments that lld-link got from the bridge (Windows paths mapped):\n");
  while (std::getline(lines, line)) std::printf("  %s\n", line.c_str());
  const std::string log = ReadFile(dir + "\\Link.log");
  if (!log.empty()) std::printf("\nLink.log (the linker's output):\n%s", log.c_str());
  std::printf("\nExit code of the link: %lu\n\n", code);
  PrintFacts(dir + "\\Project1.exe");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: demo ROOT\n");
    return 2;
  }
  const std::string root = argv[1];
  Link("The project linked as received", root, "");
  Link("The project linked with the console recipe", root, "console-program.inf");
  std::printf("=== The console program, run ===\n\n");
  std::fflush(stdout);
  const DWORD code = e2e::RunAndWait(root + "\\My Project\\Project1.exe", "", root + "\\My Project",
                                     e2e::Output::kInherited);
  std::printf("\nExit code of Project1.exe: %lu\n\n", code);
  // Newest first: the console recipe's link, then the one as received.
  std::printf("=== What Quillmere recorded of the two links: QuillmereTool last 2 ===\n\n");
  std::fflush(stdout);
  e2e::RunAndWait(root + "\\QuillmereTool.exe", "last 2", root, e2e::Output::kInherited);
  return 0;
}

// demo ROOT: the demonstration of a link through Quillmere. ROOT holds
// "VB98\LINK.EXE" (Quillmere), "VB98\LINK0.EXE" (the stand-in linker, which
// records what it received) and two projects: "Plain Project" without a
// configuration and "My Project" with a Quillmere.inf beside its objects.
// Each link is started with a byte-exact command line shaped like the
// development environment's; the demo prints what the linker received.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/launch.h"
#include "e2e/stub_record.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Show(const std::string& title, const std::string& root, const std::string& project) {
  const std::string linkExe = root + "\\VB98\\LINK.EXE";
  const std::string dir = root + "\\" + project;
  const std::string record = root + "\\record.txt";
  DeleteFileA(record.c_str());
  SetEnvironmentVariableA("QM_STUB_RECORD", record.c_str());
  const std::string tail =
      "\"" + dir + "\\Form1.OBJ\" \"" + dir +
      "\\Module1.OBJ\" "
      "\"C:\\Program Files\\Microsoft Visual Studio\\VB98\\VBAEXE6.LIB\" /ENTRY:__vbaS "
      "/OUT:\"" +
      dir +
      "\\Project1.exe\" /BASE:0x400000 /SUBSYSTEM:WINDOWS,4.0 /VERSION:1.0 "
      "/INCREMENTAL:NO /OPT:REF /MERGE:.rdata=.text /IGNORE:4078";

  std::printf("=== %s ===\n\n", title.c_str());
  const std::string inf = ReadFile(dir + "\\Quillmere.inf");
  if (!inf.empty()) std::printf("Quillmere.inf beside the objects:\n%s\n", inf.c_str());
  std::printf("Command line received by LINK.EXE (Quillmere):\n  %s\n\n", tail.c_str());
  const DWORD code = e2e::RunAndWait(linkExe, tail, dir);
  const std::vector<e2e::StubRecord> records = e2e::ParseStubRecords(ReadFile(record));
  const e2e::StubRecord stub = records.empty() ? e2e::StubRecord() : records.back();
  const std::string& received = stub.commandLine;
  const std::vector<std::string>& args = stub.argvW;
  std::printf("Command line received by the real linker LINK0.EXE:\n  %s\n\n", received.c_str());
  std::printf("Arguments as the linker's C runtime reads them:\n");
  for (size_t i = 1; i < args.size(); ++i) std::printf("  [%zu] %s\n", i, args[i].c_str());
  const std::string log = ReadFile(dir + "\\Link.log");
  if (!log.empty()) std::printf("\nLink.log (the linker's output):\n%s", log.c_str());
  std::printf("\nExit code of the link: %lu (0x%08lX)\n", code, code);
  std::printf("Unchanged pass-through: %s\n\n",
              received == "\"" + root + "\\VB98\\LINK0.EXE\" " + tail
                  ? "yes, byte for byte"
                  : "no, rewritten by Quillmere.inf");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: demo ROOT\n");
    return 2;
  }
  Show("A link without configuration", argv[1], "Plain Project");
  Show("A link with Quillmere.inf: console subsystem, an extra object, a log", argv[1],
       "My Project");
  return 0;
}

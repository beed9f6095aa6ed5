#include "paths/file_tool.h"
#include "runner/runner.h"
#include "startup/startup.h"

namespace quillmere {

std::string_view CommandLineTail(std::string_view line) {
  // A quoted program name ends at its closing quote, as the C runtime reads
  // it; an unquoted one at the first blank.
  size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    size_t close = line.find('"', 1);
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i);
}

std::string PrepareRun(Globals& g, Platform& os) {
  std::string cmdLine(CommandLineTail(os.RawCommandLine()));
  g.Linker = AddBackslash(ExecutableDirectory(os)) + "LINK0.EXE";
  g.Tokens = std::make_unique<CTokenizer>();
  g.Tokens->Tokenize(cmdLine);
  g.LinkerTimeout = 60000;
  return cmdLine;
}

uint32_t Main(Globals& g, Platform& os) {
  std::string cmdLine = PrepareRun(g, os);
  if (!RunConfigurationStep(g, os, cmdLine)) return 0;  // cancelled: nothing is linked
  if (g.OutFile.empty()) g.Redirect = false;
  RunLinker(g, os, cmdLine);
  return g.ExitCode;
}

}  // namespace quillmere

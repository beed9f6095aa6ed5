// What the stand-in linker received: it appends one record per run to the file
// named by QM_STUB_RECORD, as fields "<name> <byte count>\n<bytes>\n".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct StubRecord {
  int runs = 0;  // how many runs the file held up to this one
  uint32_t pid = 0;
  std::string commandLine;   // GetCommandLineA, byte for byte
  std::string commandLineW;  // GetCommandLineW, in UTF-8
  std::string module;        // its own executable's path
  std::string currentDirectory;
  std::string consoleTitle;
  uint32_t startFlags = 0;
  uint32_t showWindow = 0;
  std::vector<std::string> argv;   // as its C runtime split the line
  std::vector<std::string> argvW;  // as CommandLineToArgvW split it
  std::string quillmereOut;        // QUILLMERE_OUT, as a command after the link saw it, in UTF-8
  bool outExisted = false;         // and the file it names was there
};

// Appends one field of a record, as the stand-in and the command after the
// link write them.
inline void AppendStubField(std::string& out, const char* name, const std::string& value) {
  out += name;
  out += ' ';
  out += std::to_string(value.size());
  out += '\n';
  out += value;
  out += '\n';
}

// One record per run, in the order the runs wrote them.
std::vector<StubRecord> ParseStubRecords(const std::string& data);

// Byte `i` of what the stand-in prints with QM_STUB_PRINT_BYTES: every value
// a byte can take, each depending on where it lies, so that a block lost,
// doubled or moved shows.
inline char StubPrintedByte(uint64_t i) {
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(i >> 32);
  x ^= x >> 15;
  return static_cast<char>(x >> 8);
}

}  // namespace e2e

// The line as the linker reads it: the input is a line and three response
// files that may name each other (or themselves).
#include <cstddef>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/round_trip.h"
#include "platform/fake_platform.h"
#include "tokenizer/linker_line.h"

namespace quillmere::fuzz {

void FuzzLinkerLine(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  FakePlatform os;
  const std::string line = in.Text(64);
  for (const char* name : {"a.rsp", "b.rsp", "c.rsp"})
    os.AddFile(std::string("C:\\work\\") + name, in.Text(64));
  const LinkerLine read(os, os, os, line);
  const std::string shown = " for " + Printable(line);

  // Without a response file the arguments are the C runtime's.
  if (line.find('@') == std::string::npos) {
    std::vector<std::string> split;
    for (const ArgumentSpan& a : SplitArguments(os.AnsiCodePage(), line)) split.push_back(a.text);
    Check(read.Arguments() == split, "the arguments are not the C runtime's" + shown);
    Check(!read.Unread(), "a line without a response file has one unread" + shown);
  }
  // The last option of a name, and /FIXED, are judged from the arguments.
  std::optional<std::string> lastFixed;
  for (const std::string& argument : read.Arguments()) {
    const std::optional<LinkerOption> option = LinkerOptionOf(os.AnsiCodePage(), argument);
    if (option && option->name == "FIXED") lastFixed = argument;
  }
  const FixedOption fixed = read.Fixed();
  Check((fixed.relocations == Relocations::kUnsaid) == !lastFixed, "a /FIXED was missed" + shown);
  Check(!lastFixed || fixed.argument == *lastFixed, "not the last /FIXED" + shown);
  Check(read.Last("FIXED").has_value() == lastFixed.has_value(), "Last and Fixed disagree" + shown);
}

}  // namespace quillmere::fuzz

/*
 * Reads the words after `last` into a LastCall and describes the command to the tool; ReadAndRun
 * ties ReadLastCall to ShowLast.
 */
#include "tool/last/last_command.h"

#include <charconv>

namespace quillmere {

std::string ReadLastCall(const Words& w, LastCall& call) {
  call.json = w.Has("--json");
  call.clear = w.Has("--clear");
  if (call.clear && (call.json || !w.operands.empty())) return "last: --clear takes nothing else";
  if (w.operands.size() > 1)
    return "last: give one number of links, not '" + w.operands[1] + "' too";
  if (w.operands.size() == 1) {
    const std::string& a = w.operands[0];
    size_t number = 0;
    const auto [end, error] = std::from_chars(a.data(), a.data() + a.size(), number);
    // The whole word has to be used up: "12x" stops at the x, and "-1" does not parse as an
    // unsigned number. A number too large for size_t comes back as an error, and 0 is refused
    // since it would ask for no link.
    if (error != std::errc() || end != a.data() + a.size() || number == 0)
      return "last: '" + a + "' is no number of links (1 or more)";
    call.count = number;
  }
  return {};
}

const ToolCommand& LastCommand() {
  // Built once, on the first call, so the returned reference stays valid while the program runs.
  static const ToolCommand command{
      "last",
      {{"--json", nullptr}, {"--clear", nullptr}},
      false,
      FolderRule::kNone,
      "last [N] [--json] | last --clear\n",
      "The last links, as Quillmere recorded them.",
      "Shows the last link (or the last N, newest first) as Quillmere recorded it:\n"
      "when, where, the Quillmere.inf used and where it was looked for, what each\n"
      "rule changed, the line the linker received and the outcome.\n"
      "  N        how many links (default: 1)\n"
      "  --json   one JSON object per link, one a line\n"
      "  --clear  empties the record\n"
      "Exit codes: 0 done (also when no link is recorded), 1 what is shown may not\n"
      "be the last link (a newer record cannot be read, or links are not recorded\n"
      "now; it says why) or a record cannot be removed, 2 a wrong call.\n",
      ReadAndRun<LastCall, ReadLastCall, ShowLast>};
  return command;
}

}  // namespace quillmere

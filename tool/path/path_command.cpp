/*
 * Reads `path add` and `path remove` into a PathCall and carries them out. ReadPathCall checks the
 * form of the call, then RunPath makes the folder absolute and hands it to AddToPath or
 * RemoveFromPath, which do the edit.
 */
#include "tool/path/path_command.h"

#include <string_view>

#include "paths/paths.h"
#include "platform/code_page.h"
#include "tool/common/linker_folder.h"
#include "tool/path/path_entry.h"

namespace quillmere {
namespace {

// `typed` is `word` (in lower case) in any case.
bool SameWord(std::string_view typed, std::string_view word) {
  // Equal lengths are settled first, since the loop indexes both texts by the length of word.
  if (typed.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (CodePage::UpperAscii(typed[i]) != CodePage::UpperAscii(word[i])) return false;
  }
  return true;
}

// The folder made absolute; only a folder that is there is added, while an
// entry whose folder is gone can still be taken out.
ToolExit RunPath(ToolSystem& tool, Platform& os, const PathCall& call) {
  // A relative name depends on the current folder, which means nothing in a PATH shared by other
  // processes.
  const Result<std::string> full = os.places.FullPathName(call.dir);
  if (!full.ok) RaiseWin32Error(os, full.error);
  const std::string& folder = full.value;
  if (!call.add) return RemoveFromPath(tool, os, folder);
  if (!os.files.IsDirectory(folder)) return NotAFolder(tool, folder);
  return AddToPath(tool, os, folder, call.record);
}

}  // namespace

std::string ReadPathCall(const Words& w, PathCall& call) {
  // Without operands action is empty, which matches neither word, so the call ends in the message
  // below.
  const std::string action = w.operands.empty() ? std::string() : w.operands[0];
  const bool add = SameWord(action, "add");
  // The count is tested first, so operands[1] is read only when there are two. An empty folder is
  // refused here, before it could be made absolute.
  if (w.operands.size() != 2 || (!add && !SameWord(action, "remove")) || w.operands[1].empty())
    return "path: say add or remove, and the folder";
  call.add = add;
  call.dir = w.operands[1];
  call.record = w.Has("--record");
  // Removing records nothing, so the option is refused there instead of being ignored.
  if (call.record && !add) return "path: --record goes with add";
  return {};
}

const ToolCommand& PathCommand() {
  static const ToolCommand command{
      "path",
      {{"--record", nullptr}},
      false,
      FolderRule::kNone,
      "path add [--record] DIR\n"
      "path remove DIR\n",
      "Puts a folder on the system's PATH, or takes it off.",
      "Puts the folder DIR on the system's PATH, so that command prompts opened\n"
      "afterwards find QuillmereTool there, or takes that entry off it again, leaving\n"
      "the rest of the PATH as it was (the setup does both). An entry that names DIR\n"
      "in any spelling counts as DIR.\n"
      "  --record  (the setup's) writes DIR into Quillmere's entry of \"Programs and\n"
      "            Features\" (value PathEntry) before it adds it, and only when it\n"
      "            adds it, so that the uninstaller takes out exactly that entry\n"
      "Exit codes: 0 done (or nothing to do), 1 failed with nothing changed, 2 a wrong\n"
      "call or no folder.\n",
      ReadAndRun<PathCall, ReadPathCall, RunPath>};
  return command;
}

}  // namespace quillmere

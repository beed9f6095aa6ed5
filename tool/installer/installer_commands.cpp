/*
 * Describes the three folder commands, install, uninstall and status, to the command line and
 * connects them to the functions that do the work. Each command object pairs one shared reader,
 * which turns the words of the call into a FolderCall, with a runner that settles on a folder and
 * passes it to the command's function. The reader has to come first, because the runner
 * dereferences the command pointer that the reader stores.
 */
#include "tool/installer/installer_commands.h"

#include <optional>

#include "tool/common/linker_folder.h"
#include "tool/installer/installer.h"

namespace quillmere {
namespace {

// Runs `carry` on the folder named or found.
template <ToolExit (*Carry)(ToolSystem&, Platform&, const std::string&)>
ToolExit InFolder(ToolSystem& tool, Platform& os, const FolderCall& call) {
  const std::optional<std::string> dir = FolderFor(tool, os, *call.command, call.dir);
  // With no folder settled on, the run ends here as a wrong call, before anything in a linker
  // folder is looked at or moved.
  if (!dir) return ToolExit::kWrongCall;
  return Carry(tool, os, *dir);
}

// InFolder accepts only functions that take a folder and nothing else, so this adapter supplies
// the tool's own directory, from which Install takes Quillmere.exe.
ToolExit InstallHere(ToolSystem& tool, Platform& os, const std::string& dir) {
  return Install(tool, os, ExecutableDirectory(os), dir);
}

ToolExit UninstallHere(ToolSystem& tool, Platform& os, const std::string& dir) {
  return Uninstall(tool, os, ExecutableDirectory(os), dir);
}

}  // namespace

std::string ReadFolderCall(const Words& w, FolderCall& call) {
  call.command = w.command;
  // Two operands are refused, and so is a single empty one, as in install "", rather than being
  // treated like a call without DIR.
  if (w.operands.size() > 1 || (w.operands.size() == 1 && w.operands[0].empty()))
    return w.Name() + ": name one folder, or none for the one the tool finds";
  // Without an operand call.dir keeps its initial value, and the choice is left to FolderFor.
  if (w.operands.size() == 1) call.dir = w.operands[0];
  return {};
}

const ToolCommand& InstallCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const ToolCommand command{
      "install",
      {},
      false,
      FolderRule::kInstall,
      "install [DIR]\n",
      "Puts Quillmere in front of the real linker of a folder.",
      "Moves the real linker DIR\\LINK.EXE aside as DIR\\LINK0.EXE and puts the\n"
      "Quillmere.exe beside this tool in its place; over another version or build of\n"
      "Quillmere it puts this one in its place. It finishes what an interrupted\n"
      "install or uninstall left. Without DIR it takes the folder that Visual Basic's\n"
      "setup recorded in the registry, and says so.\n"
      "Exit codes: 0 installed (or installed already), 1 refused or failed with\n"
      "nothing changed, 2 a wrong call or no folder.\n",
      ReadAndRun<FolderCall, ReadFolderCall, InFolder<InstallHere>>};
  return command;
}

const ToolCommand& UninstallCommand() {
  static const ToolCommand command{
      "uninstall",
      {},
      false,
      FolderRule::kInstalled,
      "uninstall [DIR]\n",
      "Puts the real linker back and removes Quillmere.",
      "Puts the real linker back as DIR\\LINK.EXE and removes Quillmere. Where\n"
      "Quillmere is not installed, it says so and changes nothing. Without DIR it\n"
      "takes the folder as status does.\n"
      "Exit codes: 0 removed (or not installed), 1 refused or failed with nothing\n"
      "changed, 2 a wrong call or no folder.\n",
      ReadAndRun<FolderCall, ReadFolderCall, InFolder<UninstallHere>>};
  return command;
}

const ToolCommand& StatusCommand() {
  // Status already has the signature InFolder expects, so it needs no adapter.
  static const ToolCommand command{
      "status",
      {},
      false,
      FolderRule::kInstalled,
      "status [DIR]\n",
      "What is installed in a folder, and whether links there work.",
      "Says what LINK.EXE and LINK0.EXE in DIR are (32- or 64-bit), whether Quillmere\n"
      "is installed and links there work, what to run when they do not, whether a\n"
      "Quillmere.inf lies beside it, and whether links keep their record for this\n"
      "user. Without DIR it takes the folder where Quillmere\n"
      "is installed (see 'QuillmereTool help'), or else the one Visual Basic's setup\n"
      "recorded, and says which.\n"
      "Exit codes: 0 links in DIR work, 1 they fail, 2 a wrong call or no folder.\n",
      ReadAndRun<FolderCall, ReadFolderCall, InFolder<Status>>};
  return command;
}

}  // namespace quillmere

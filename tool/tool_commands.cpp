// The commands of QuillmereTool, in the order its help lists them: one row
// each, defined in the command's folder.
#include "tool/check/check_command.h"
#include "tool/common/tool_command_line.h"
#include "tool/exports/exports_command.h"
#include "tool/installer/installer_commands.h"
#include "tool/last/last_command.h"
#include "tool/path/path_command.h"
#include "tool/preview/preview_command.h"

namespace quillmere {

const std::vector<const ToolCommand*>& ToolCommands() {
  static const std::vector<const ToolCommand*> commands = {
      &PreviewCommand(), &CheckCommand(), &InstallCommand(), &UninstallCommand(),
      &StatusCommand(),  &LastCommand(),  &ExportsCommand(), &PathCommand(),
  };
  return commands;
}

}  // namespace quillmere

#include "tool/common/report.h"

namespace quillmere {

void ReportError(ToolSystem& tool, std::string_view text) {
  std::string line = "QuillmereTool: ";
  line += text;
  line += '\n';
  tool.console.WriteError(line);
}

ToolExit Fail(ToolSystem& tool, ToolExit code, std::string_view text) {
  ReportError(tool, text);
  return code;
}

std::string SystemError(Platform& os, uint32_t code) {
  const std::string words = SystemWords(os, code);
  return "error " + std::to_string(code) + (words.empty() ? "" : ": " + words);
}

}  // namespace quillmere

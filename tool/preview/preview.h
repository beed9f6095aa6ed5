// `preview`: what LINK.EXE would do with a command line up to the launch of
// the real linker, without a dialog, the clipboard or a linker run.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "runner/runner.h"
#include "startup/link_plan.h"
#include "startup/refusal.h"
#include "tool/common/tool_system.h"

namespace quillmere {

// The system as a link in another folder, or of the LINK.EXE of another
// folder, sees it: names without a folder lie in that folder, as do the
// programs named with a folder relative to it (a program named without one
// is never looked for there), and a program named without a folder is looked
// for beside that LINK.EXE first. (A name relative to a drive or its root is
// left to the system.)
class InFolder : public Places {
 public:
  // `folder` or `linkerDir` empty: as the system has it.
  InFolder(const Platform& os, std::string folder, std::string linkerDir);
  // `os` as a link in `folder` of the LINK.EXE in `linkerDir` sees it, with
  // `role` made for it; `os` itself when both are empty.
  static Platform Seen(const Platform& os, std::optional<InFolder>& role, std::string folder,
                       std::string linkerDir = {});

  std::string ExecutablePath() override { return places_.ExecutablePath(); }
  std::optional<std::string> CurrentDirectory() override {
    return folder_.empty() ? places_.CurrentDirectory() : folder_;
  }
  Result<std::string> FullPathName(const std::string& path) override;
  // The preview reads the line in the ANSI code page only.
  Result<std::string> FullPathNameUtf8(const std::string& path) override {
    return places_.FullPathNameUtf8(path);
  }
  std::optional<std::string> FindProgram(const std::string& name) override;
  std::string LongPathName(const std::string& path) override { return places_.LongPathName(path); }

 private:
  Places& places_;
  const CodePage cp_;
  std::string folder_;
  std::string linkerDir_;
};

struct PreviewReport {
  LinkPlan plan;                        // the link as LINK.EXE would plan it
  std::vector<std::string> arguments;   // what the linker's C runtime reads from its line
  std::optional<Refusal> refusal;       // set: the link would be refused, as this says
  std::vector<std::string> imageSteps;  // what [Image] would do after the link, one line each
  // The commands of [AfterLink] as a link that went well would run them, and
  // the image they are given in QUILLMERE_OUT.
  std::vector<Command> afterLink;
  std::string image;
};

// Plans the link of `line` as if LINK.EXE lived in `linkerDir` (absolute) and
// received `line` as its arguments, in `currentDirectory` (empty: the tool's
// own); every dialog is taken as answered with OK.
PreviewReport Preview(Platform& os, ToolSystem& tool, const std::string& linkerDir,
                      const std::string& line, const std::string& currentDirectory = {});

// The report as the tool prints it, one item per line.
std::string FormatPreview(const PreviewReport& report);

// Writes on standard error that the link is refused, then the lines the link
// would write unattended.
void ReportRefusal(ToolSystem& tool, const Refusal& refusal);

}  // namespace quillmere

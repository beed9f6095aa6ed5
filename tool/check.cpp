/*
 * Checks a configuration file and writes its findings and a summary to the console. Both entry
 * points settle on a path and end in Report, which reads the file, gathers the findings and turns
 * them into the exit code. CheckLine first has Preview plan the link, and stops early when the
 * plan names no file or one that cannot be read.
 */
#include "tool/check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "paths/paths.h"
#include "platform/forwarding_platform.h"
#include "platform/product.h"
#include "tool/inf_check.h"
#include "tool/last.h"
#include "tool/preview.h"

namespace quillmere {
namespace {

ToolExit CannotRead(ToolSystem& sys, const std::string& what) {
  return Fail(sys, ToolExit::kWrongCall, "cannot read " + what + ".");
}

// The error number is dropped: callers only need to know that there is no full path.
std::optional<std::string> FullPath(Platform& os, const std::string& path) {
  uint32_t error = 0;
  return os.FullPathName(path, error);
}

// The findings of the file at `path` (absolute), then the summary. With the
// preview of a line, a refusal of the link that no finding explains is one more.
ToolExit Report(ToolSystem& sys, Platform& os, const std::string& path,
                const PreviewReport* preview = nullptr) {
  if (!sys.Exists(path)) {
    return Fail(sys, ToolExit::kWrongCall, path + " was not found.");
  }
  // A folder is treated like an unreadable file, without trying to read it.
  const std::optional<std::string> bytes = sys.IsDirectory(path) ? std::nullopt : sys.ReadAll(path);
  if (!bytes) return CannotRead(sys, path);
  std::vector<Finding> findings =
      CheckInf(os, sys, path, *bytes, preview ? &preview->plan : nullptr);
  // Only errors explain a refusal; with warnings alone the refusal is still added, in front of
  // them.
  const bool explained =
      std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.error; });
  if (preview && preview->refusal && !explained) {
    findings.insert(findings.begin(), {0, true, FindingCode::kLinkRefused,
                                       "a link with this line is refused, and the linker does "
                                       "not run: " +
                                           preview->refusal->text});
  }
  std::string out;
  for (const Finding& f : findings) out += FormatFinding(path, f) + "\n";
  sys.Write(out + "Checked " + path + ": " + Summary(findings) + ".\n");
  // Warnings count as well: a single one gives kFailed.
  return findings.empty() ? ToolExit::kDone : ToolExit::kFailed;
}

}  // namespace

ToolExit CheckFile(ToolSystem& sys, Platform& os, const std::string& file) {
  const std::optional<std::string> cwd = os.CurrentDirectory();
  // The current folder matters only when no file is named.
  const std::string named =
      !file.empty() ? file : AddBackslash(os.AnsiCodePage(), cwd.value_or("")) + kConfigFileName;
  const std::optional<std::string> path = FullPath(os, named);
  if (!path) return CannotRead(sys, named);
  return Report(sys, os, *path);
}

ToolExit CheckLine(ToolSystem& sys, Platform& system, const std::string& linkerDir,
                   const std::string& line, const std::string& currentDirectory) {
  // Declared before `os`, which may refer to it, and must live until Report returns.
  std::optional<InFolder> elsewhere;
  if (!currentDirectory.empty()) elsewhere.emplace(system, currentDirectory);
  Platform& os = elsewhere ? static_cast<Platform&>(*elsewhere) : system;
  // Preview gets `system` together with the folder, while Report below works through `os`.
  const PreviewReport report = Preview(system, sys, linkerDir, line, currentDirectory);
  const LinkPlan& plan = report.plan;
  std::string out;
  for (const SearchedPlace& place : plan.searched) out += LookedInLine(place);
  // Having no configuration file is a normal result, not a failure.
  if (plan.configFile.empty()) {
    sys.Write(out + "No Quillmere.inf is found: the line goes to the linker unchanged.\n");
    return ToolExit::kDone;
  }
  sys.Write(out + "A link with this line uses " + plan.configFile + ".\n");
  if (plan.configUnreadable) return CannotRead(sys, plan.configFile);
  return Report(sys, os, plan.configFile, &report);
}

}  // namespace quillmere

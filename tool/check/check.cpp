#include "tool/check/check.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "paths/paths.h"
#include "platform/product.h"
#include "tokenizer/token_list.h"
#include "tool/check/inf_check.h"
#include "tool/last/last.h"
#include "tool/preview/preview.h"

namespace quillmere {
namespace {

ToolExit CannotRead(ToolSystem& tool, const std::string& what) {
  return Fail(tool, ToolExit::kWrongCall, "cannot read " + what + ".");
}

std::optional<std::string> FullPath(Platform& os, const std::string& path) {
  Result<std::string> full = os.places.FullPathName(path);
  if (!full.ok) return std::nullopt;
  return std::move(full.value);
}

bool IsConfigFileName(Platform& os, const std::string& path) {
  const CodePage cp = os.locale.AnsiCodePage();
  return cp.Upper(SplitIntoParts(os, path).fileName) == cp.Upper(kConfigFileName);
}

// One finding as a JSON object of one line, its texts in UTF-8.
std::string FindingAsJson(Platform& os, const std::string& file, const Finding& f) {
  const nlohmann::ordered_json json{
      {"file", os.locale.AnsiToUtf8(f.file.empty() ? file : f.file)},
      {"line", f.line > 0 ? nlohmann::ordered_json(f.line) : nlohmann::ordered_json(nullptr)},
      {"severity", f.error ? "error" : "warning"},
      {"code", "QM" + std::to_string(Number(f.code))},
      {"text", os.locale.AnsiToUtf8(f.text)}};
  return json.dump();
}

// The findings about `file`, as lines or JSON objects.
void WriteFindings(ToolSystem& tool, Platform& os, const std::string& file,
                   const std::vector<Finding>& findings, const CheckOptions& options) {
  std::string out;
  for (const Finding& f : findings)
    out += (options.json ? FindingAsJson(os, file, f) : FormatFinding(file, f)) + "\n";
  tool.console.Write(out);
}

// 1 when a link with the file fails, or, for a script that asks so, when
// anything was found.
ToolExit ExitCodeOf(const std::vector<Finding>& findings, const CheckOptions& options) {
  const bool failing =
      std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.error; }) ||
      (options.warningsAsErrors && !findings.empty());
  return failing ? ToolExit::kFailed : ToolExit::kDone;
}

// The findings, then the summary of what was checked.
ToolExit Conclude(ToolSystem& tool, Platform& os, const std::string& file,
                  const std::vector<Finding>& findings, const std::string& checked,
                  const CheckOptions& options) {
  WriteFindings(tool, os, file, findings, options);
  if (!options.json) tool.console.Write("Checked " + checked + ": " + Summary(findings) + ".\n");
  return ExitCodeOf(findings, options);
}

// The files where a link looks for Quillmere.inf and finds none that were
// meant to be it.
std::vector<Finding> NearMissesIn(Platform& os, const std::vector<SearchedPlace>& places) {
  std::vector<Finding> findings;
  for (const SearchedPlace& place : places) {
    if (place.found) continue;
    for (Finding& f : NearMisses(os, place.path)) findings.push_back(std::move(f));
  }
  return findings;
}

// The findings of the file at `path` (absolute), then the summary. With the
// preview of a line, a refusal of the link that no finding explains is one more.
ToolExit Report(ToolSystem& tool, Platform& os, const std::string& path,
                const CheckOptions& options, std::vector<Finding> findings,
                const PreviewReport* preview = nullptr) {
  const std::optional<std::string> bytes =
      os.files.IsDirectory(path) ? std::nullopt : ReadBytes(os.files, path);
  if (!bytes) return CannotRead(tool, path);
  std::vector<Finding> own = CheckInf(os, path, *bytes, preview ? &preview->plan : nullptr);
  const bool explained =
      std::any_of(own.begin(), own.end(), [](const Finding& f) { return f.error; });
  if (preview && preview->refusal && !explained) {
    own.insert(own.begin(), {0, true, FindingCode::kLinkRefused,
                             "a link with this line is refused, and the linker does not run: " +
                                 preview->refusal->text});
  }
  own.insert(own.end(), findings.begin(), findings.end());
  return Conclude(tool, os, path, own, path, options);
}

// Where the link looked, and behind the file it uses, each Quillmere.inf
// further on that it never reads.
std::string PlacesLookedIn(Platform& os, const LinkPlan& plan, const std::string& line,
                           const std::string& linkerDir) {
  std::string out;
  for (const SearchedPlace& place : plan.searched) out += LookedInLine(place);
  if (plan.configFile.empty()) return out;
  TokenList tokens;
  tokens.Tokenize(line);
  const std::vector<SearchedPlace> every = EveryConfigPlace(os, tokens, linkerDir);
  for (size_t i = plan.searched.size(); i < every.size(); ++i) {
    if (every[i].found)
      out += "Also there=" + every[i].path + " (not read: a link reads only the first found)\n";
  }
  return out;
}

// No Quillmere.inf where the link looks: the line goes through unchanged,
// and any file there that was meant to be one is a finding.
ToolExit NoneFound(ToolSystem& tool, Platform& os, const LinkPlan& plan, std::string out,
                   const CheckOptions& options) {
  const std::vector<Finding> nearMisses = NearMissesIn(os, plan.searched);
  out += "No Quillmere.inf is found: the line goes to the linker unchanged.\n";
  if (!options.json) tool.console.Write(out);
  if (nearMisses.empty()) return ToolExit::kDone;
  return Conclude(tool, os, {}, nearMisses, "the places looked in", options);
}

}  // namespace

ToolExit CheckFile(ToolSystem& tool, Platform& os, const std::string& file,
                   const CheckOptions& options) {
  const std::optional<std::string> cwd = os.places.CurrentDirectory();
  const std::string named =
      !file.empty() ? file
                    : AddBackslash(os.locale.AnsiCodePage(), cwd.value_or("")) + kConfigFileName;
  const std::optional<std::string> path = FullPath(os, named);
  if (!path) return CannotRead(tool, named);
  // A link sees only an ordinary file of that name: beside one that it does
  // not see, the files meant to be it are named.
  std::vector<Finding> nearMisses;
  if (IsConfigFileName(os, *path) && !os.files.OrdinaryFileExists(*path))
    nearMisses = NearMisses(os, *path);
  // Where the files meant to be it say why a link there finds none, they are
  // its findings, as in the line form (NoneFound); with nothing at all there
  // is nothing to check.
  if (!os.files.Exists(*path)) {
    if (nearMisses.empty()) return Fail(tool, ToolExit::kWrongCall, *path + " was not found.");
    if (!options.json)
      tool.console.Write(*path + " is not there: a link in its folder uses no Quillmere.inf.\n");
    return Conclude(tool, os, {}, nearMisses, "the folder of " + *path, options);
  }
  return Report(tool, os, *path, options, std::move(nearMisses));
}

ToolExit CheckLine(ToolSystem& tool, Platform& system, const std::string& linkerDir,
                   const std::string& line, const std::string& currentDirectory,
                   const CheckOptions& options) {
  std::optional<InFolder> elsewhere;
  Platform os = InFolder::Seen(system, elsewhere, currentDirectory, linkerDir);
  const PreviewReport report = Preview(system, tool, linkerDir, line, currentDirectory);
  const LinkPlan& plan = report.plan;
  std::string out = PlacesLookedIn(os, plan, line, linkerDir);
  if (plan.configFile.empty()) return NoneFound(tool, os, plan, std::move(out), options);
  if (!options.json)
    tool.console.Write(out + "A link with this line uses " + plan.configFile + ".\n");
  if (plan.configUnreadable) return CannotRead(tool, plan.configFile);
  return Report(tool, os, plan.configFile, options, NearMissesIn(os, plan.searched), &report);
}

}  // namespace quillmere

#include "startup/image_step.h"

#include <utility>

#include "image/pe_image.h"
#include "paths/paths.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "startup/after_link.h"
#include "startup/link_plan.h"
#include "startup/refusal.h"

namespace quillmere {
namespace {

constexpr uint32_t kWin32InvalidData = 13;
constexpr uint32_t kWin32BadExeFormat = 193;
constexpr const char* kFixedNo = "/FIXED:NO";

// The section, and the line of the key when it is known.
std::string Where(const LinkPlan& plan, int line = 0) {
  return "[Image] of " + plan.configFile + (line > 0 ? ", line " + std::to_string(line) : "");
}

LinkResult Report(Platform& os, const std::string& image, uint32_t code, const std::string& text) {
  ShowError(os, " applying [Image] to '" + image + "'", static_cast<int32_t>(code),
            text + " The image is left as the linker wrote it, and the link fails.");
  return {code != 0 ? code : 1, LinkOutcome::kFailed};
}

LinkResult ReportSystem(Platform& os, const std::string& image, uint32_t code,
                        const std::string& what) {
  return Report(os, image, code, what + ": " + TrimAtNul(os.locale.SystemMessage(code)));
}

// Why an image that DynamicBase asks of has no relocations: the option that
// stripped them.
std::string StrippedBy(const LinkerLine& line, const LinkPlan& plan) {
  const FixedOption fixed = line.Fixed();
  if (fixed.relocations != Relocations::kStripped)
    return " The linker stripped them of its own accord.";
  return " The option " + fixed.argument +
         " on the command line stripped them: remove it (Quillmere then adds /FIXED:NO), or "
         "take DynamicBase=1 out of " +
         Where(plan, plan.image.dynamicBaseLine) + ".";
}

ImageEdit EditOf(const ImageSettings& image) {
  ImageEdit edit;
  edit.nxCompat = image.nxCompat;
  edit.dynamicBase = image.dynamicBase;
  edit.largeAddressAware = image.largeAddressAware;
  edit.terminalServerAware = image.terminalServerAware;
  edit.checksum = image.checksum;
  if (!image.timestamp.empty()) edit.timestamp = ParseTimestamp(image.timestamp);
  return edit;
}

Changes ChangesOf(const std::vector<ImageChange>& made, const ImageSettings& image) {
  Changes changes;
  for (const ImageChange& c : made) {
    std::string after = c.after;
    if (c.key == "Manifest") after = image.manifest + " (" + c.after + ")";
    changes.push_back({Pass::kImage, c.key, c.before, std::move(after), 0});
  }
  return changes;
}

// The changed image is written whole beside the linker's and then put in its
// place, so that a failure at any point leaves the linker's image as it was.
std::optional<LinkResult> Replace(Platform& os, const std::string& path, const std::string& bytes) {
  const std::string temporary = path + "." + std::to_string(os.processes.ProcessId()) + "-" +
                                std::to_string(os.clock.TickCount()) + ".tmp";
  if (const CallResult written = os.files.WriteNewFile(temporary, bytes); !written.ok)
    return ReportSystem(os, path, written.error, "The changed image cannot be written beside it");
  if (const CallResult replaced = os.files.MoveFileOver(temporary, path); !replaced.ok) {
    os.files.RemoveFile(temporary);
    return ReportSystem(os, path, replaced.error,
                        "The image cannot be replaced by its changed copy");
  }
  return std::nullopt;
}

}  // namespace

Changes AddRelocations(TokenList& tokens, const LinkerLine& line, const ImageSettings& image) {
  if (!image.dynamicBase || line.Unread() || line.Fixed().relocations != Relocations::kUnsaid)
    return {};
  tokens.Insert(kFixedNo, tokens.Count());
  return {{Pass::kImage, "DynamicBase", std::nullopt, kFixedNo, tokens.Count() - 1}};
}

std::optional<Refusal> ImageRefusal(Platform& os, const LinkPlan& plan) {
  const ImageSettings& image = plan.image;
  if (!image.timestamp.empty() && !ParseTimestamp(image.timestamp)) {
    return Refusal{" reading " + Where(plan, image.timestampLine), kWin32InvalidData,
                   "Timestamp=" + image.timestamp +
                       " is not a number of seconds since 1970 (0 to 4294967295). Write one, "
                       "or set the variable it names (such as SOURCE_DATE_EPOCH)."};
  }
  if (!image.manifest.empty() && !os.files.OrdinaryFileExists(image.manifest)) {
    return Refusal{" reading " + Where(plan, image.manifestLine), kWin32FileNotFound,
                   "Manifest= names " + image.manifest +
                       ", which is not there. Put the manifest there, or name it with its "
                       "folder."};
  }
  return std::nullopt;
}

std::vector<std::string> ImagePlanLines(Platform& os, const LinkPlan& plan) {
  const ImageSettings& image = plan.image;
  if (!image.Any()) return {};
  std::vector<std::string> lines;
  const LinkerLine line(os.files, os.locale, plan.commandLine);
  if (line.Unread()) {
    lines.push_back("after the link: fails. " + UnreadText(os, *line.Unread()));
    return lines;
  }
  const std::string output = OutputImage(os, line);
  lines.push_back("after the link, on " +
                  (output.empty() ? std::string("(no output named)") : output));
  std::string flags;
  for (const auto& [on, key] : {std::pair{image.nxCompat, "NxCompat"},
                                {image.dynamicBase, "DynamicBase"},
                                {image.largeAddressAware, "LargeAddressAware"},
                                {image.terminalServerAware, "TerminalServerAware"}}) {
    if (on) flags += std::string(flags.empty() ? "" : ", ") + key;
  }
  if (!flags.empty()) lines.push_back("set " + flags);
  if (!image.manifest.empty()) lines.push_back("embed the manifest " + image.manifest);
  if (!image.timestamp.empty()) lines.push_back("set every timestamp to " + image.timestamp);
  lines.push_back(image.checksum ? "recompute the checksum"
                                 : "recompute the checksum if the image has one");
  return lines;
}

ImageStepResult ApplyImage(Platform& os, const LinkPlan& plan) {
  const ImageSettings& settings = plan.image;
  if (!settings.Any()) return {};
  const LinkerLine line(os.files, os.locale, plan.commandLine);
  if (line.Unread()) return {UnreadLineFailure(os, plan, *line.Unread(), "[Image]"), {}};
  const std::string path = OutputImage(os, line);
  if (path.empty()) {
    return {Report(os, plan.configFile, kWin32FileNotFound,
                   "The command line names no output (/OUT:) and no object file, so Quillmere "
                   "cannot tell which image the linker wrote."),
            {}};
  }
  FileContent image = os.files.ReadWholeFile(path);
  if (!image.result.ok)
    return {ReportSystem(os, path, image.result.error, "The linked image cannot be read"), {}};
  ImageEdit edit = EditOf(settings);
  if (!settings.manifest.empty()) {
    const FileContent manifest = os.files.ReadWholeFile(settings.manifest);
    if (!manifest.result.ok) {
      return {ReportSystem(os, path, manifest.result.error,
                           "The manifest " + settings.manifest + " cannot be read"),
              {}};
    }
    edit.manifest = manifest.bytes;
  }
  std::string bytes = std::move(image.bytes);
  const ImageEditResult edited = EditImage(bytes, edit);
  if (edited.error != ImageError::kNone) {
    const std::string why =
        edited.error == ImageError::kRelocationsStripped ? StrippedBy(line, plan) : std::string();
    return {Report(os, path, kWin32BadExeFormat,
                   "The keys of " + Where(plan) + " cannot be applied to it: " + edited.detail +
                       "." + why),
            {}};
  }
  if (std::optional<LinkResult> failed = Replace(os, path, bytes)) return {failed, {}};
  return {std::nullopt, ChangesOf(edited.changes, settings)};
}

}  // namespace quillmere

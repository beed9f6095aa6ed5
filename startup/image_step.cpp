#include "startup/image_step.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "image/manifest.h"
#include "image/pe_image.h"
#include "paths/paths.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "startup/after_link.h"
#include "startup/link_plan.h"
#include "startup/refusal.h"

namespace quillmere {
namespace {

constexpr const char* kFixedNo = "/FIXED:NO";

// The section, and the line of the key when it is known.
std::string Where(const LinkPlan& plan, int line = 0) {
  return "[Image] of " + plan.configFile + (line > 0 ? ", line " + std::to_string(line) : "");
}

LinkResult Report(Platform& os, const std::string& image, uint32_t code, const std::string& text) {
  ShowError(os, " applying [Image] to '" + image + "'", static_cast<int32_t>(code),
            text + " The image is left as the linker wrote it, and the link fails.");
  return {FailureExitCode(code), LinkOutcome::kFailed};
}

LinkResult ReportSystem(Platform& os, const std::string& image, uint32_t code,
                        const std::string& what) {
  return Report(os, image, code, what + ": " + SystemWords(os.locale, code));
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

Changes ChangesOf(const std::vector<ImageChange>& made, const ImageSettings& image) {
  Changes changes;
  for (const ImageChange& c : made) {
    std::string after = c.after;
    if (c.key == NameOf(Key::kManifest)) after = image.manifest + " (" + c.after + ")";
    changes.push_back({Pass::kImage, c.key, c.before, std::move(after), 0});
  }
  return changes;
}

// The manifest file's bytes, or why they are no manifest to embed, and the
// code a link fails with for it.
struct ManifestRead {
  std::string bytes;
  uint32_t code = 0;
  std::string why;  // empty: the bytes are a manifest
};

ManifestRead ReadManifest(Platform& os, const std::string& path) {
  FileContent file = os.files.ReadWholeFile(path);
  if (!file.result.ok) {
    return {{},
            file.result.error,
            "The manifest " + path +
                " cannot be read: " + TrimAtNul(os.locale.SystemMessage(file.result.error))};
  }
  if (const std::optional<std::string> problem = ManifestProblem(file.bytes)) {
    return {{},
            kWin32InvalidData,
            "The manifest " + path + " is none that Windows reads: " + *problem +
                ". A program that carries it does not start. Mend the file, or take Manifest= "
                "out of [Image]."};
  }
  return {std::move(file.bytes), 0, {}};
}

// When the image an earlier link left at `path` could not take a manifest,
// as the next one will most likely not: why, for the preview.
std::string NoPlaceForAManifest(Platform& os, const std::string& path) {
  if (path.empty() || !os.files.OrdinaryFileExists(path)) return {};
  FileContent image = os.files.ReadWholeFile(path);
  ImageEdit probe;
  probe.manifest = "<assembly/>";
  if (!image.result.ok) return {};
  const ImageEditResult result = EditImage(image.bytes, probe);
  if (result.error != ImageError::kNoPlaceForResources) return {};
  return ", which the image there now cannot take (" + result.detail +
         "): a link like the last one fails";
}

// The name of the changed copy of `path`: unique to this link, and telling
// a later link when it was made.
std::string CopyName(Platform& os, const std::string& path) {
  char stem[40];
  std::snprintf(stem, sizeof stem, ".%lu-%015llu.tmp",
                static_cast<unsigned long>(os.processes.ProcessId()),
                static_cast<unsigned long long>(os.clock.Now().utcMs));
  return path + stem;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The UTC milliseconds of a changed copy by its name ("<image>.<process
// id>-<15 digits>.tmp"); nullopt for any other file.
std::optional<uint64_t> CopyTime(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
    return std::nullopt;
  name.remove_suffix(kSuffix.size());
  const size_t dash = name.rfind('-');
  const size_t dot = name.rfind('.', dash);
  if (dash == std::string_view::npos || dot == std::string_view::npos || dot == 0)
    return std::nullopt;
  const std::string_view process = name.substr(dot + 1, dash - dot - 1);
  const std::string_view time = name.substr(dash + 1);
  if (process.size() > 10 || !AllDigits(process) || time.size() != 15 || !AllDigits(time))
    return std::nullopt;
  return std::stoull(std::string(time));
}

// Removes the changed copies that links ended while they wrote them left in
// the folder of `path`: those a minute old.
void RemoveLeftCopies(Platform& os, const std::string& path) {
  const std::string folder = AddBackslash(os.locale.AnsiCodePage(), DirectoryPart(os, path));
  const uint64_t now = os.clock.Now().utcMs;
  for (const FolderFile& file : os.files.FilesIn(folder)) {
    const std::optional<uint64_t> made = CopyTime(file.name);
    if (made && *made + kLeftCopyMs < now) os.files.RemoveFile(folder + file.name);
  }
}

// The changed image is written whole beside the linker's and then put in its
// place, so that a failure at any point leaves the linker's image as it was;
// the copy goes with the failure.
std::optional<LinkResult> Replace(Platform& os, const std::string& path, const std::string& bytes) {
  const std::string copy = CopyName(os, path);
  if (const CallResult written = os.files.WriteNewFile(copy, bytes); !written.ok)
    return ReportSystem(os, path, written.error, "The changed image cannot be written beside it");
  if (const CallResult replaced = os.files.MoveFileOver(copy, path); !replaced.ok) {
    const bool removed = os.files.RemoveFile(copy).ok;
    return ReportSystem(
        os, path, replaced.error,
        "The image cannot be replaced by its changed copy" +
            (removed ? std::string()
                     : " (the copy " + copy + " stays until the next link in its folder)"));
  }
  return std::nullopt;
}

// A time in the largest unit that gives at least 2 of it: "3 s", "5
// minutes", "2 hours", "40 days".
std::string Duration(int64_t ms) {
  const struct {
    int64_t ms;
    const char* unit;
  } units[] = {{86400000, " days"}, {3600000, " hours"}, {60000, " minutes"}};
  for (const auto& u : units) {
    if (ms >= 2 * u.ms) return std::to_string(ms / u.ms) + u.unit;
  }
  return std::to_string(ms / 1000) + " s";
}

// The image was there before the link and has not been written since it
// started: the linker wrote another file (named where Quillmere does not
// look, such as the LINK variable), and this one is not the link's.
std::optional<LinkResult> NotWrittenByTheLink(Platform& os, const LinkPlan& plan,
                                              const std::string& path, const FileContent& image) {
  const uint32_t sinceStart = os.clock.TickCount() - plan.imageBefore.tick;
  if (!plan.imageBefore.existed || image.sinceWriteMs <= int64_t{sinceStart} + kWriteTimeSlackMs)
    return std::nullopt;
  return Report(os, path, kWin32FileNotFound,
                "The linker did not write it during this link: it was last written " +
                    Duration(image.sinceWriteMs - sinceStart) +
                    " before the link started, so it is an older "
                    "file, and Quillmere changes only the image the linker wrote. See where the "
                    "linker put its output (an /OUT: in the LINK environment variable, for "
                    "instance), and name it with /OUT: on the command line.");
}

}  // namespace

Changes AddRelocations(TokenList& tokens, const LinkerLine& line, const ImageSettings& image) {
  if (!image.edit.Has(Key::kDynamicBase) || line.Unread() ||
      line.Fixed().relocations != Relocations::kUnsaid)
    return {};
  tokens.Insert(kFixedNo, tokens.Count());
  return {{Pass::kImage, "DynamicBase", std::nullopt, kFixedNo, tokens.Count() - 1}};
}

ImageBefore NoteImageBefore(Platform& os, const LinkPlan& plan) {
  if (!plan.image.Any()) return {};
  const LinkerLine line(os.files, os.places, os.locale, plan.commandLine);
  const std::string path = line.Unread() ? std::string() : ImagePath(os, line);
  return {!path.empty() && os.files.Exists(path), os.clock.TickCount()};
}

std::optional<Refusal> ImageRefusal(Platform& os, const LinkPlan& plan) {
  const ImageSettings& image = plan.image;
  if (const std::string fault = TimestampFault(image.timestamp);
      !image.timestamp.empty() && !fault.empty()) {
    return Refusal{" reading " + Where(plan, image.timestampLine), kWin32InvalidData,
                   "Timestamp=" + image.timestamp + " " + fault +
                       ". Write a number of seconds since 1970 (0 to 4294967295), or set the "
                       "variable it names (such as SOURCE_DATE_EPOCH)."};
  }
  if (image.manifest.empty()) return std::nullopt;
  const std::string where = " reading " + Where(plan, image.manifestLine);
  if (os.files.IsDirectory(image.manifest)) {
    return Refusal{where, kWin32FileNotFound,
                   "Manifest= names the folder " + image.manifest +
                       ", not a file. Name the manifest file itself."};
  }
  if (!os.files.OrdinaryFileExists(image.manifest)) {
    return Refusal{where, kWin32FileNotFound,
                   "Manifest= names " + image.manifest +
                       ", which is not there. Put the manifest there, or name it with its "
                       "folder."};
  }
  const ManifestRead manifest = ReadManifest(os, image.manifest);
  if (!manifest.why.empty()) return Refusal{where, manifest.code, manifest.why};
  return std::nullopt;
}

std::vector<std::string> ImagePlanLines(Platform& os, const LinkPlan& plan) {
  const ImageSettings& image = plan.image;
  if (!image.Any()) return {};
  std::vector<std::string> lines;
  const LinkerLine line(os.files, os.places, os.locale, plan.commandLine);
  if (line.Unread()) {
    lines.push_back("after the link: fails. " + UnreadText(os, *line.Unread()));
    return lines;
  }
  const std::string output = OutputImage(os, line);
  lines.push_back("after the link, on " +
                  (output.empty() ? std::string("(no output named)") : output));
  std::string flags;
  for (const ImageFlag& flag : kImageFlags) {
    if (image.edit.Has(flag.key)) flags += (flags.empty() ? "" : ", ") + NameOf(flag.key);
  }
  if (!flags.empty()) lines.push_back("set " + flags);
  if (!image.manifest.empty())
    lines.push_back("embed the manifest " + image.manifest + NoPlaceForAManifest(os, output));
  if (!image.timestamp.empty()) lines.push_back("set every timestamp to " + image.timestamp);
  lines.push_back(image.edit.checksum ? "recompute the checksum"
                                      : "recompute the checksum if the image has one");
  return lines;
}

ImageStepResult ApplyImage(Platform& os, const LinkPlan& plan) {
  const ImageSettings& settings = plan.image;
  if (!settings.Any()) return {};
  const LinkerLine line(os.files, os.places, os.locale, plan.commandLine);
  if (line.Unread()) return {UnreadLineFailure(os, plan, *line.Unread(), "[Image]"), {}};
  const std::string path = ImagePath(os, line);
  if (path.empty()) {
    return {Report(os, plan.configFile, kWin32FileNotFound,
                   "The command line names no output (/OUT:) and no object file, so Quillmere "
                   "cannot tell which image the linker wrote."),
            {}};
  }
  RemoveLeftCopies(os, path);
  FileContent image = os.files.ReadWholeFile(path);
  if (!image.result.ok)
    return {ReportSystem(os, path, image.result.error, "The linked image cannot be read"), {}};
  if (std::optional<LinkResult> old = NotWrittenByTheLink(os, plan, path, image)) return {old, {}};
  ImageEdit edit = settings.edit;
  if (!settings.manifest.empty()) {
    ManifestRead manifest = ReadManifest(os, settings.manifest);
    if (!manifest.why.empty()) return {Report(os, path, manifest.code, manifest.why), {}};
    edit.manifest = std::move(manifest.bytes);
  }
  std::string bytes = std::move(image.bytes);
  // The file stays as the linker wrote it until the edit has worked: no copy
  // of its bytes is needed.
  const ImageEditResult edited = EditImageInPlace(bytes, edit);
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

// The steps after a successful link, in the order they run: the section
// [Image] on the linked image (startup/image_step.h), then the commands of
// [AfterLink]. Each step runs only when every one before it went well, and
// the first that fails fails the link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "rewrite/passes.h"
#include "runner/runner.h"
#include "startup/link_plan.h"
#include "tokenizer/linker_line.h"

namespace quillmere {

// The environment variable that gives each command the image's full path.
inline constexpr const char* kOutputVariable = "QUILLMERE_OUT";

// The full path of the image the linker makes of `line`: its last /OUT:,
// else the base name of its first object file with .exe (.dll with /DLL), in
// the current folder; empty when the line names neither. A line with a
// response file that cannot be read (line.Unread()) tells nothing for sure.
std::string OutputImage(Platform& os, const LinkerLine& line);

// What the report of an unread response file says of it: which file, and the
// system's reason.
std::string UnreadText(Platform& os, const UnreadFile& unread);
// The steps after the link need the options of the line: one that names a
// response file that cannot be read fails the link after it, reported
// (`step` is the section that could not run).
LinkResult UnreadLineFailure(Platform& os, const LinkPlan& plan, const UnreadFile& unread,
                             std::string_view step);

// The image as the system's functions in the ANSI code page reach it: the
// OutputImage of the line, or, for a line whose characters the code page
// cannot hold, the short name of the file that the caller's own line names,
// when it is there and has one (the look-alike path otherwise).
std::string ImagePath(Platform& os, const LinkerLine& line);

// The program that the command line `line` starts, found as a command's
// program is found (Platform::FindProgram of its first word, quoted or up to
// a blank); nullopt when it is found nowhere.
std::optional<std::string> CommandProgram(Platform& os, std::string_view line);

// The commands of the plan's [AfterLink] as they run: QUILLMERE_OUT is set to
// the image (OutputImage) in this program's environment, then each line
// has its environment references expanded, and its program is looked for.
std::vector<Command> AfterLinkCommands(Platform& os, const LinkPlan& plan);

// A command that ran (or was tried) after the link.
struct RanCommand {
  std::string commandLine;
  uint32_t exitCode = 0;
  uint32_t milliseconds = 0;  // how long it ran
  uint32_t reportMs = 0;      // how long its report was open after that
  bool operator==(const RanCommand&) const = default;
};

// What the steps after the link did, for the record.
struct AfterLinkReport {
  Changes changes;  // of the image, one per key of [Image] set
  std::vector<RanCommand> commands;
};

// Runs the steps after the link that `linked` reports; the link's result
// afterwards. A link that did not succeed has no steps after it.
LinkResult RunAfterLink(Platform& os, const LinkPlan& plan, const LinkResult& linked,
                        AfterLinkReport& report);

}  // namespace quillmere

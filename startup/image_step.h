// The section Image of a link: the option it adds to the line, what keeps a
// link from running, what the preview shows, and what it does to the linked
// image once the linker has ended with 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"
#include "rewrite/passes.h"
#include "runner/runner.h"
#include "tokenizer/linker_line.h"
#include "tokenizer/token_list.h"

namespace quillmere {

struct LinkPlan;
struct Refusal;

// DynamicBase needs relocations, which the environment's linker strips from a
// program unless told otherwise: when `line` (the tokens' line as the linker
// reads it) says nothing of /FIXED, /FIXED:NO is added at the end of the
// tokens. A line whose response file cannot be read is left as it is: the
// steps after the link report it.
Changes AddRelocations(TokenList& tokens, const LinkerLine& line, const ImageSettings& image);

// The refusal of a link whose Image section cannot be applied: a Timestamp
// that is no number of seconds, a Manifest file that is not there.
std::optional<Refusal> ImageRefusal(Platform& os, const LinkPlan& plan);

// What the section will do, one line each, for the preview.
std::vector<std::string> ImagePlanLines(Platform& os, const LinkPlan& plan);

// What the step knows from just before the linker ran: whether the image
// was there, and the millisecond counter then. It edits only an image that
// the linker wrote during the link.
struct ImageBefore {
  bool existed = false;
  uint32_t tick = 0;
};
ImageBefore NoteImageBefore(Platform& os, const LinkPlan& plan);

// An image last written more than this before the link started was not
// written by its linker. The slack covers file systems that keep write
// times in steps of two seconds (FAT).
inline constexpr uint32_t kWriteTimeSlackMs = 2000;

// A changed copy left beside an image by a link that was ended while it
// wrote it is removed by the next image step in that folder once it is this
// old.
inline constexpr uint64_t kLeftCopyMs = 60000;

struct ImageStepResult {
  std::optional<LinkResult> failure;  // set: the step failed, was reported, and the link fails
  Changes changes;                    // one per key set, its value before and after
};

// Applies the section to the linked image, when the linker wrote it during
// this link (plan.imageBefore): the changed image is written beside it as
// "<image>.<process id>-<UTC milliseconds>.tmp" and put in its place in one
// step, so that on any failure the linker's image stays as it was and the
// copy is gone.
ImageStepResult ApplyImage(Platform& os, const LinkPlan& plan);

}  // namespace quillmere

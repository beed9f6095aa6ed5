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

struct ImageStepResult {
  std::optional<LinkResult> failure;  // set: the step failed, was reported, and the link fails
  Changes changes;                    // one per key set, its value before and after
};

// Applies the section to the linked image: the changed image is written
// beside it and put in its place in one step, so that on any failure the
// linker's image stays as it was.
ImageStepResult ApplyImage(Platform& os, const LinkPlan& plan);

}  // namespace quillmere

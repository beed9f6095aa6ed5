// What runs after the linker has ended with 0, in this order: the section
// Image on the linked image. A step runs only when every step before it
// worked; the first that fails fails the link.
#pragma once

#include "platform/platform.h"
#include "rewrite/passes.h"
#include "runner/runner.h"
#include "startup/link_plan.h"

namespace quillmere {

// What the steps did, for the record of the link.
struct AfterLinkReport {
  Changes changes;  // of the image, one per key of Image set
};

// `linked` is the result of a linker run that ended with 0; returns the
// result the link ends with: `linked`, or the first failure.
LinkResult RunAfterLink(Platform& os, const LinkPlan& plan, const LinkResult& linked,
                        AfterLinkReport& report);

}  // namespace quillmere

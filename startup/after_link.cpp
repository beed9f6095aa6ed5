#include "startup/after_link.h"

#include <utility>

#include "startup/image_step.h"

namespace quillmere {

LinkResult RunAfterLink(Platform& os, const LinkPlan& plan, const LinkResult& linked,
                        AfterLinkReport& report) {
  ImageStepResult image = ApplyImage(os, plan);
  report.changes = std::move(image.changes);
  if (image.failure) return *image.failure;
  return linked;
}

}  // namespace quillmere

// The five rewriting passes over Globals::Tokens. Each returns True when it
// changed (or, by its own rule, claims to have changed) the list.
#pragma once

#include "platform/platform.h"
#include "startup/globals.h"

namespace quillmere {

bool ReplaceObjects(Globals& g, Platform& os);
bool ReplaceOptions(Globals& g, Platform& os);
bool RemoveEntries(Globals& g, Platform& os);
bool AddEntries(Globals& g, Platform& os, bool bInsert);

}  // namespace quillmere

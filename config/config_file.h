// The configuration file Quillmere.inf: its search and its two readers.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "startup/globals.h"

namespace quillmere {

bool FindConfigFile(Globals& g, Platform& os);
std::string ReadConfigString(const Globals& g, Platform& os, const std::string& section,
                             const std::string& key, const std::string& sDefault);
bool ReadConfigBool(const Globals& g, Platform& os, const std::string& section,
                    const std::string& key, bool bDefault);
std::string TrimAtNul(std::string_view text);

// The number rule of the flags and the time limit: an optional sign and decimal
// digits, blanks around allowed; false when the text is no 32-bit number.
bool ParseWholeNumber(std::string_view text, int32_t& value);

}  // namespace quillmere

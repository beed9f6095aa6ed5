#include "config/config_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "paths/file_tool.h"

namespace quillmere {
namespace {

// The profile reader fills a buffer of 1024 characters, NUL included.
constexpr size_t kValueLimit = 1023;

std::string ConfigFileName() { return std::string(kAppTitle) + ".inf"; }

// Sets `g.InfFile` to `candidate` when it exists, else empties it.
bool TryCandidate(Globals& g, Platform& os, const std::string& candidate) {
  g.InfFile = candidate;
  if (os.OrdinaryFileExists(candidate)) return true;
  g.InfFile.clear();
  return false;
}

// Beside each input file in command-line order; options are passed over.
bool SearchBesideInputFiles(Globals& g, Platform& os) {
  if (!g.Tokens) return false;
  const CTokenizer& tokens = *g.Tokens;
  const int32_t count = tokens.TokenCount();
  for (int32_t i = 0; i < count; ++i) {
    try {
      if (!tokens.OptionName(i).empty()) continue;
      const std::string dir = AddBackslash(DirectoryPart(os, tokens.Token(i)));
      if (TryCandidate(g, os, dir + ConfigFileName())) return true;
    } catch (const AppException&) {
      // A token that gives no path is no candidate; the search goes on.
      g.InfFile.clear();
    }
  }
  return false;
}

bool SearchCurrentDirectory(Globals& g, Platform& os) {
  const std::optional<std::string> cwd = os.CurrentDirectory();
  return cwd && TryCandidate(g, os, AddBackslash(*cwd) + ConfigFileName());
}

bool SearchExecutableDirectory(Globals& g, Platform& os) {
  try {
    return TryCandidate(g, os, AddBackslash(ExecutableDirectory(os)) + ConfigFileName());
  } catch (const AppException&) {
    g.InfFile.clear();
    return false;
  }
}

enum class NumberKind { kNone, kInRange, kOutOfRange };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Optional blanks, an optional sign, decimal digits, optional blanks.
NumberKind ScanWholeNumber(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digitsStart = i;
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;  // the magnitude of INT32_MIN
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Saturate just above the limit so that long digit runs cannot overflow.
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), kLimit + 1);
  }
  if (i == digitsStart) return NumberKind::kNone;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return NumberKind::kNone;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return NumberKind::kOutOfRange;
  value = static_cast<int32_t>(signedValue);
  return NumberKind::kInRange;
}

}  // namespace

bool FindConfigFile(Globals& g, Platform& os) {
  g.InfFile.clear();
  return SearchBesideInputFiles(g, os) || SearchCurrentDirectory(g, os) ||
         SearchExecutableDirectory(g, os);
}

std::string ReadConfigString(const Globals& g, Platform& os, const std::string& section,
                             const std::string& key, const std::string& sDefault) {
  std::string value = os.ProfileString(section, key, g.InfFile);
  if (value.size() > kValueLimit) value.resize(kValueLimit);
  value = TrimAtNul(value);
  return value.empty() ? sDefault : value;
}

bool ReadConfigBool(const Globals& g, Platform& os, const std::string& section,
                    const std::string& key, bool bDefault) {
  int32_t number = 0;
  switch (ScanWholeNumber(ReadConfigString(g, os, section, key, ""), number)) {
    case NumberKind::kInRange:
      return number != 0;
    // A number beyond 32 bits is still a number, and never zero: it reads as True.
    case NumberKind::kOutOfRange:
      return true;
    case NumberKind::kNone:
      break;
  }
  return bDefault;
}

std::string TrimAtNul(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

bool ParseWholeNumber(std::string_view text, int32_t& value) {
  return ScanWholeNumber(text, value) == NumberKind::kInRange;
}

}  // namespace quillmere

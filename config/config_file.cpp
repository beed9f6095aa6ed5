#include "config/config_file.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "paths/paths.h"
#include "platform/errors.h"
#include "platform/product.h"
#include "platform/text.h"

namespace quillmere {
namespace {

// The profile reader fills a buffer of 1024 characters, NUL included.
constexpr size_t kValueLimit = 1023;

// The search's places, each asked about once.
class Search {
 public:
  explicit Search(Platform& os) : os_(os) {}

  // True when Quillmere.inf lies in `directory`; the search is then done.
  bool TryDirectory(const std::string& directory) {
    std::string path = AddBackslash(os_.AnsiCodePage(), directory) + kConfigFileName;
    if (!asked_.insert(path).second) return false;
    const bool found = os_.OrdinaryFileExists(path);
    result_.searched.push_back({path, found});
    if (found) result_.file.emplace(os_, std::move(path));
    return found;
  }

  // Beside each input file in command-line order; options are passed over.
  bool TryInputFiles(const TokenList& tokens) {
    for (int32_t i = 0; i < tokens.Count(); ++i) {
      if (!tokens.OptionName(i).empty()) continue;
      try {
        if (TryDirectory(DirectoryPart(os_, tokens.Token(i)))) return true;
      } catch (const AppException&) {
        // A token that gives no path is no candidate; the search goes on.
      }
    }
    return false;
  }

  bool TryCurrentDirectory() {
    const std::optional<std::string> cwd = os_.CurrentDirectory();
    return cwd && TryDirectory(*cwd);
  }

  ConfigSearch Result() && { return std::move(result_); }

 private:
  Platform& os_;
  std::unordered_set<std::string> asked_;
  ConfigSearch result_;
};

enum class NumberKind { kNone, kInRange, kOutOfRange };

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

ConfigSearch FindConfigFile(Platform& os, const TokenList& tokens,
                            const std::string& programDirectory) {
  Search search(os);
  if (!search.TryInputFiles(tokens) && !search.TryCurrentDirectory()) {
    search.TryDirectory(programDirectory);
  }
  return std::move(search).Result();
}

std::string ConfigFile::ReadString(const std::string& section, const std::string& key,
                                   const std::string& fallback) const {
  std::string value = os_->ProfileString(section, key, path_);
  if (value.size() > kValueLimit) value.resize(kValueLimit);
  value = TrimAtNul(value);
  return value.empty() ? fallback : value;
}

bool ConfigFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
  int32_t number = 0;
  switch (ScanWholeNumber(ReadString(section, key, ""), number)) {
    case NumberKind::kInRange:
      return number != 0;
    // A number beyond 32 bits is still a number, and never zero: it reads as True.
    case NumberKind::kOutOfRange:
      return true;
    case NumberKind::kNone:
      break;
  }
  return fallback;
}

std::string TrimAtNul(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

bool ParseWholeNumber(std::string_view text, int32_t& value) {
  return ScanWholeNumber(text, value) == NumberKind::kInRange;
}

}  // namespace quillmere

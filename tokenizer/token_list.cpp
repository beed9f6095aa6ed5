#include "tokenizer/token_list.h"

#include <cstddef>
#include <utility>

#include "platform/errors.h"

namespace quillmere {

namespace {

enum class CharClass { kSeparator, kQuote, kTokenChar };

// Characters are classified as bytes of the ANSI code page.
CharClass ClassOf(char c) {
  switch (static_cast<unsigned char>(c)) {
    case 9:
    case 10:
    case 13:
    case 32:
      return CharClass::kSeparator;
    case 34:
      return CharClass::kQuote;
    default:
      return CharClass::kTokenChar;
  }
}

enum class ScanState { kBetween, kPlain, kQuoted, kInnerQuote };

[[noreturn]] void RaiseSubscriptOutOfRange() {
  throw AppException(AppError{kErrSubscriptOutOfRange, "Subscript out of range"});
}

}  // namespace

std::string OptionNameOf(std::string_view token) {
  const std::size_t colon = token.find(':');
  const std::size_t end = colon == std::string_view::npos ? token.size() : colon;
  // A name needs at least one character between the slash and the colon.
  if (token.empty() || token.front() != '/' || end < 2) return std::string();
  return std::string(token.substr(1, end - 1));
}

std::string QuoteToken(std::string_view token) {
  // An empty token is an argument too: written as nothing, it would vanish.
  if (token.empty()) return "\"\"";
  // A C runtime splits at spaces and tabs outside quotes; only those need
  // the token wrapped. Quotes already in the token keep their stretches.
  bool inside = false;
  bool needsQuotes = false;
  for (char c : token) {
    if (c == '"') {
      inside = !inside;
    } else if ((c == ' ' || c == '\t') && !inside) {
      needsQuotes = true;
    }
  }
  if (!needsQuotes) return std::string(token);

  // Backslashes right before the closing quote would escape it: double them.
  const std::size_t lastOther = token.find_last_not_of('\\');
  const std::size_t trailing =
      lastOther == std::string_view::npos ? token.size() : token.size() - lastOther - 1;
  std::string quoted;
  quoted.reserve(token.size() + trailing + 2);
  quoted += '"';
  quoted += token;
  quoted.append(trailing, '\\');
  quoted += '"';
  return quoted;
}

void TokenList::Tokenize(std::string_view line) {
  tokens_.clear();

  ScanState state = ScanState::kBetween;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const CharClass cls = ClassOf(line[i]);
    switch (state) {
      case ScanState::kBetween:
        if (cls == CharClass::kQuote) {
          start = i + 1;
          state = ScanState::kQuoted;
        } else if (cls == CharClass::kTokenChar) {
          start = i;
          state = ScanState::kPlain;
        }
        break;
      case ScanState::kPlain:
        if (cls == CharClass::kSeparator) {
          tokens_.emplace_back(line.substr(start, i - start));
          state = ScanState::kBetween;
        } else if (cls == CharClass::kQuote) {
          state = ScanState::kInnerQuote;
        }
        break;
      case ScanState::kQuoted:
        // The closing quote ends the token even when a token character follows.
        if (cls == CharClass::kQuote) {
          tokens_.emplace_back(line.substr(start, i - start));
          state = ScanState::kBetween;
        }
        break;
      case ScanState::kInnerQuote:
        if (cls == CharClass::kQuote) state = ScanState::kPlain;
        break;
    }
  }
  // A token under way at the end, an open quote included, takes the rest.
  if (state != ScanState::kBetween) tokens_.emplace_back(line.substr(start));
}

const std::string& TokenList::Token(int32_t index) const { return tokens_[Checked(index)]; }

void TokenList::SetToken(int32_t index, std::string text) {
  tokens_[Checked(index)] = std::move(text);
}

std::string TokenList::OptionName(int32_t index) const { return OptionNameOf(Token(index)); }

std::string TokenList::Rebuild() const {
  std::string result;
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    if (i > 0) result += ' ';
    result += QuoteToken(tokens_[i]);
  }
  return result;
}

void TokenList::Insert(std::string text, int32_t before) {
  if (before < 0 || before > Count()) before = Count();
  tokens_.insert(tokens_.begin() + before, std::move(text));
}

void TokenList::Remove(int32_t index) {
  if (index >= 0 && index < Count()) tokens_.erase(tokens_.begin() + index);
}

std::size_t TokenList::Checked(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseSubscriptOutOfRange();
  return static_cast<std::size_t>(index);
}

}  // namespace quillmere

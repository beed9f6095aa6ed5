#include "tokenizer/tokenizer.h"

#include <cstddef>
#include <utility>

#include "platform/errors.h"

namespace quillmere {

namespace {

// The storage size that Tokenize and a first Insert start from.
constexpr std::size_t kFirstSlotCount = 4;
// How far the last slot index runs past the count when the storage grows.
constexpr int32_t kGrowth = 8;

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
  throw AppException(AppError{kErrSubscriptOutOfRange, "Quillmere", "Subscript out of range"});
}

}  // namespace

std::string OptionNameOf(std::string_view t) {
  const std::size_t colon = t.find(':');
  const std::size_t end = colon == std::string_view::npos ? t.size() : colon;
  // A name needs at least one character between the slash and the colon.
  if (t.empty() || t.front() != '/' || end < 2) return std::string();
  return std::string(t.substr(1, end - 1));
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

void CTokenizer::Tokenize(std::string_view sQuery) {
  Clear();
  slots_.assign(kFirstSlotCount, std::string());

  ScanState state = ScanState::kBetween;
  std::size_t start = 0;
  for (std::size_t i = 0; i < sQuery.size(); ++i) {
    const CharClass cls = ClassOf(sQuery[i]);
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
          Append(std::string(sQuery.substr(start, i - start)));
          state = ScanState::kBetween;
        } else if (cls == CharClass::kQuote) {
          state = ScanState::kInnerQuote;
        }
        break;
      case ScanState::kQuoted:
        // The closing quote ends the token even when a token character follows.
        if (cls == CharClass::kQuote) {
          Append(std::string(sQuery.substr(start, i - start)));
          state = ScanState::kBetween;
        }
        break;
      case ScanState::kInnerQuote:
        if (cls == CharClass::kQuote) state = ScanState::kPlain;
        break;
    }
  }
  // A token under way at the end, an open quote included, takes the rest.
  if (state != ScanState::kBetween) Append(std::string(sQuery.substr(start)));
}

const std::string& CTokenizer::Token(int32_t Index) const { return Slot(Index); }

void CTokenizer::SetToken(int32_t Index, std::string sData) {
  Slot(Index);  // fails before anything changes
  slots_[static_cast<std::size_t>(Index)] = std::move(sData);
}

std::string CTokenizer::OptionName(int32_t Index) const { return OptionNameOf(Slot(Index)); }

std::string CTokenizer::Rebuild() const {
  std::string result;
  for (int32_t i = 0; i < count_; ++i) {
    if (i > 0) result += ' ';
    result += QuoteToken(slots_[static_cast<std::size_t>(i)]);
  }
  return result;
}

void CTokenizer::Insert(std::string sData, int32_t lBefore) {
  if (count_ == 0) slots_.assign(kFirstSlotCount, std::string());
  GrowIfFull();
  if (lBefore < 0 || lBefore > count_) lBefore = count_;
  for (int32_t j = count_ - 1; j >= lBefore; --j) {
    slots_[static_cast<std::size_t>(j) + 1] = slots_[static_cast<std::size_t>(j)];
  }
  slots_[static_cast<std::size_t>(lBefore)] = std::move(sData);
  ++count_;
}

void CTokenizer::Remove(int32_t lIndex) {
  if (lIndex < 0 || lIndex >= count_) return;
  for (int32_t j = lIndex + 1; j < count_; ++j) {
    slots_[static_cast<std::size_t>(j) - 1] = slots_[static_cast<std::size_t>(j)];
  }
  slots_[static_cast<std::size_t>(count_) - 1].clear();
  --count_;
}

void CTokenizer::Clear() {
  count_ = 0;
  slots_.clear();
  slots_.shrink_to_fit();
}

void CTokenizer::Append(std::string token) {
  GrowIfFull();
  slots_[static_cast<std::size_t>(count_)] = std::move(token);
  ++count_;
}

// Keeps at least one spare slot behind the last token.
void CTokenizer::GrowIfFull() {
  if (count_ >= SlotCount() - 1) {
    slots_.resize(static_cast<std::size_t>(count_ + kGrowth) + 1);
  }
}

const std::string& CTokenizer::Slot(int32_t index) const {
  if (index < 0 || index >= SlotCount()) RaiseSubscriptOutOfRange();
  return slots_[static_cast<std::size_t>(index)];
}

}  // namespace quillmere

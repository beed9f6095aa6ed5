// CTokenizer: a linker command line as an ordered list of tokens, with the
// option syntax, insertion, removal and re-joining.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// The option name of a token text: the text between a leading "/" and the
// first ":" (or the end), or empty when the text is no option.
std::string OptionNameOf(std::string_view t);

// One token written so that a C runtime reads it back as one argument.
std::string QuoteToken(std::string_view token);

class CTokenizer {
 public:
  void Tokenize(std::string_view sQuery);

  // Slot access; any index from 0 to the last slot index, spare slots
  // included. Other indexes throw AppException (subscript out of range).
  const std::string& Token(int32_t Index) const;
  void SetToken(int32_t Index, std::string sData);
  std::string OptionName(int32_t Index) const;

  int32_t TokenCount() const { return count_; }
  std::string Rebuild() const;
  void Insert(std::string sData, int32_t lBefore);
  void Remove(int32_t lIndex);

  // Number of slots of the storage, 0 when there is none.
  int32_t SlotCount() const { return static_cast<int32_t>(slots_.size()); }

 private:
  void Clear();
  void Append(std::string token);
  void GrowIfFull();
  const std::string& Slot(int32_t index) const;

  std::vector<std::string> slots_;  // empty: no storage
  int32_t count_ = 0;
};

}  // namespace quillmere

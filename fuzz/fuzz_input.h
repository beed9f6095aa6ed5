// Reads a fuzzer's bytes as a sequence of small choices and texts. Running out
// of bytes is no error: every read then gives zero or the empty text, so any
// input, even an empty one, describes one complete case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillmere::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return pos_ >= size_; }

  uint8_t Byte() { return Empty() ? 0 : data_[pos_++]; }

  bool Flag() { return (Byte() & 1) != 0; }

  // A number from 0 to n - 1 (n is at most 256).
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : Byte() % n; }

  int32_t Int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }

  // A length byte, then that many bytes (fewer when the input ends first).
  std::string Text(std::size_t maxLength) {
    std::size_t length = Below(maxLength + 1);
    if (length > size_ - pos_) length = Empty() ? 0 : size_ - pos_;
    std::string text(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return text;
  }

  std::string Rest() {
    std::string text = Empty()
                           ? std::string()
                           : std::string(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return text;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace quillmere::fuzz

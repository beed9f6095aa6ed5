// The joined line hands the linker the arguments of the line received:
// checked against the system's own command-line splitter, which reads a
// command line as the C runtime does, on many generated lines.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "fuzz/round_trip.h"
#include "platform/win32_platform.h"
#include "tokenizer/token_list.h"

namespace quillmere::fuzz {
namespace {

// Lines whose quotes are balanced and never preceded by a backslash, in the
// shapes a development environment writes: plain tokens, tokens with quoted
// stretches inside, tokens that are quoted whole, empty quotes, /OPT:"...".
// What the generator leaves out, and why:
// - Line feeds and carriage returns between tokens: our splitter separates
//   at them, a C runtime does not.
// - A character right behind the closing quote of a token quoted whole
//   ("a b"c): our splitter ends the token at that quote, a C runtime goes on.
// - Quoted stretches that touch ("a""b"): a C runtime reads the doubled quote
//   as a literal quote (and C runtimes differ in what follows), our splitter
//   as a closing and an opening quote.
class LineGenerator {
 public:
  explicit LineGenerator(unsigned start) : random_(start) {}

  std::string Line() {
    std::string line = Blanks(0);
    const std::size_t tokens = Below(7);
    for (std::size_t i = 0; i < tokens; ++i) {
      line += Token();
      line += Blanks(i + 1 == tokens ? 0 : 1);
    }
    return line;
  }

 private:
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  std::string From(const std::string& alphabet, std::size_t minLength, std::size_t maxLength) {
    std::string text;
    const std::size_t length = minLength + Below(maxLength - minLength + 1);
    for (std::size_t i = 0; i < length; ++i) text += alphabet[Below(alphabet.size())];
    return text;
  }

  std::string Blanks(std::size_t minLength) { return From(" \t", minLength, 3); }

  // Text that may stand in front of a quote: it does not end in a backslash.
  std::string BeforeQuote(const std::string& alphabet, std::size_t minLength,
                          std::size_t maxLength) {
    std::string text = From(alphabet, minLength, maxLength);
    if (!text.empty() && text.back() == '\\') text.back() = 'x';
    return text;
  }

  std::string Stretch() { return "\"" + BeforeQuote(kInside, 0, 6) + "\""; }

  std::string Token() {
    switch (Below(5)) {
      case 0:  // quoted whole; an empty pair is an empty argument
        return "\"" + BeforeQuote(kInside, 0, 8) + "\"";
      case 1:
        return "/OPT:" + Stretch() + From(kWord, 0, 3);
      case 2:
        return "\"C:\\" + BeforeQuote("ab \\.", 1, 8) + ".obj\"";
      default: {
        std::string token = From(kWord, 1, 6);
        while (Below(2) == 0) {
          if (token.back() == '\\') token.back() = 'x';
          token += Stretch() + From(kWord, 1, 4);
        }
        return token;
      }
    }
  }

  static constexpr const char* kWord = "ab\\/:.x";
  static constexpr const char* kInside = "ab\\ \t:.x";
  std::mt19937 random_;
};

TEST(RebuildOnWindows, GeneratedLinesKeepTheirArguments) {
  LineGenerator gen(20240611);
  for (int n = 0; n < 20000; ++n) {
    const std::string line = gen.Line();
    TokenList list;
    list.Tokenize(line);
    const std::string rebuilt = list.Rebuild();
    ASSERT_EQ(CRuntimeTailArguments(rebuilt), CRuntimeTailArguments(line))
        << "line:    " << Printable(line) << "\nrebuilt: " << Printable(rebuilt);
  }
}

}  // namespace
}  // namespace quillmere::fuzz

#endif  // _WIN32

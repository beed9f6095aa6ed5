// Splitting and joining a command line: the input is taken once as a whole
// command line and once as a token list, its pieces between NUL bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "fuzz/round_trip.h"
#include "tokenizer/token_list.h"

namespace quillmere::fuzz {
namespace {

void CheckSplit(std::string_view line) {
  TokenList list;
  list.Tokenize(line);
  // Every token takes at least one character of its own: its first
  // character, or the quote that opens it.
  Check(static_cast<std::size_t>(list.Count()) <= line.size(), "more tokens than characters");

  std::size_t characters = 0;
  for (int32_t i = 0; i < list.Count(); ++i) characters += list.Token(i).size();
  Check(characters <= line.size(), "tokens hold more characters than the line");

  const std::vector<std::string> tokens = TokensOf(list);
  const std::string rebuilt = list.Rebuild();
  const std::vector<std::string> again = Split(rebuilt);
  const bool expected = RoundTrips(tokens);
  Check((again == tokens) == expected,
        std::string(expected ? "tokens lost" : "the round-trip rule is too strict") +
            " on the line " + Printable(line) + ": " + Printable(tokens) + " -> " +
            Printable(rebuilt) + " -> " + Printable(again));
  if (expected) Check(Joined(again) == rebuilt, "the rebuilt line is no fixed point");
}

void CheckJoin(std::string_view input) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    tokens.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  const std::string rebuilt = Joined(tokens);
  const std::vector<std::string> again = Split(rebuilt);
  const bool expected = RoundTrips(tokens);
  Check((again == tokens) == expected,
        std::string(expected ? "tokens lost" : "the round-trip rule is too strict") + ": " +
            Printable(tokens) + " -> " + Printable(rebuilt) + " -> " + Printable(again));
}

}  // namespace

void FuzzCommandLine(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckSplit(input);
  CheckJoin(input);
}

}  // namespace quillmere::fuzz

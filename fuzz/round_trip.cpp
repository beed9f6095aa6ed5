/*
 * Carries tokens to a command line and back through TokenList, and foretells from the tokens alone
 * whether the trip loses nothing. RoundTrips puts the per-token rules and the odd-quote rule
 * together; it never joins or splits, so its answer can be held against what Joined and Split
 * really give. The Printable pair makes raw bytes readable in messages.
 */
#include "fuzz/round_trip.h"

#include <cstddef>
#include <cstdio>

namespace quillmere::fuzz {
namespace {

// Asks QuoteToken itself, so the forecast follows any change in when quotes are added.
bool Wrapped(std::string_view token) { return QuoteToken(token) != token; }

bool QuoteCountIsOdd(std::string_view token) {
  std::size_t quotes = 0;
  for (char c : token) quotes += c == '"';
  return quotes % 2 == 1;
}

bool LineBreakOutsideQuotes(std::string_view token) {
  bool inside = false;
  for (char c : token) {
    if (c == '"') {
      inside = !inside;
    } else if ((c == '\n' || c == '\r') && !inside) {
      return true;
    }
  }
  return false;
}

bool TokenRoundTrips(std::string_view token) {
  if (token.empty()) return true;
  if (Wrapped(token)) return token.find('"') == std::string_view::npos && token.back() != '\\';
  return token.front() != '"' && !LineBreakOutsideQuotes(token);
}

}  // namespace

std::vector<std::string> TokensOf(const TokenList& list) {
  std::vector<std::string> tokens;
  for (int32_t i = 0; i < list.Count(); ++i) tokens.push_back(list.Token(i));
  return tokens;
}

std::vector<std::string> Split(std::string_view line) {
  TokenList list;
  list.Tokenize(line);
  return TokensOf(list);
}

std::string Joined(const std::vector<std::string>& tokens) {
  TokenList list;
  for (const std::string& token : tokens) list.Insert(token, list.Count());
  return list.Rebuild();
}

// An odd token may only come last: a" followed by b is written as a" b, and the open quote
// swallows the b.
bool RoundTrips(const std::vector<std::string>& tokens) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!TokenRoundTrips(tokens[i])) return false;
    if (i + 1 < tokens.size() && QuoteCountIsOdd(tokens[i])) return false;
  }
  return true;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Without the cast a negative char would print as eight hex digits.
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127) {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      out += escaped;
    }
  }
  return out;
}

std::string Printable(const std::vector<std::string>& tokens) {
  std::string out = "[";
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    out += (i ? ", " : "") + std::string("\xC2\xAB") + Printable(tokens[i]) + "\xC2\xBB";
  }
  return out + "]";
}

}  // namespace quillmere::fuzz

// When splitting a joined command line gives back the tokens it was joined
// from. Rebuild writes a token for a C runtime (wrapping it in quotes only
// when a space or tab lies outside its quoted stretches, and doubling the
// backslashes in front of the closing quote it adds), while our own splitter
// knows no escapes and also separates at line feeds and carriage returns.
// Tokenize(Rebuild(list)) equals the list exactly when all of these hold:
//
// 1. A token that Rebuild wraps holds no quote and does not end in a
//    backslash, which Rebuild would double. (An empty token is written as a
//    pair of quotes and comes back.)
// 2. A token that Rebuild writes as it is does not begin with a quote, and
//    every line feed and carriage return in it lies inside one of its quoted
//    stretches.
// 3. Only the last token may hold an odd number of quotes: the quote left
//    open takes the rest of the line.
//
// For the tokens of Tokenize(line) these reduce to one rule about the tokens
// that the line opens with a quote (the others come back as they were
// written): if the text between the quotes holds a space or tab, it must not
// end in a backslash, and if it holds none, it must hold no line feed or
// carriage return. A backslash in front of any other quote does no harm.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tokenizer/token_list.h"

namespace quillmere::fuzz {

std::vector<std::string> TokensOf(const TokenList& list);
std::vector<std::string> Split(std::string_view line);
std::string Joined(const std::vector<std::string>& tokens);

bool RoundTrips(const std::vector<std::string>& tokens);

// Text for failure messages: every byte outside the printable ASCII range as \xNN.
std::string Printable(std::string_view text);
std::string Printable(const std::vector<std::string>& tokens);

}  // namespace quillmere::fuzz

// TokenList: a linker command line as an ordered list of tokens, with the
// option syntax, insertion, removal and re-joining.
//
// Four splitters of command lines live in this code base, and their rules
// differ on purpose:
// - TokenList::Tokenize (here) splits at blanks, tabs, CR and LF; a quoted
//   stretch at the start of a token ends the token at its closing quote, and
//   a backslash means nothing. The rewriting passes see these tokens, and a
//   configuration written for them relies on these rules.
// - CommandLineTail (startup) drops only the program's own name: a quoted name
//   ends at its closing quote, an unquoted one at the first blank. The rest
//   reaches the linker byte for byte.
// - The C runtime's rules (backslashes before a quote, "" inside quotes) are
//   what the linker itself reads: SplitArguments and LinkerLine
//   (linker_line.h) read the line so, response files included, for whatever
//   asks what the link does; the tool reads its own arguments by them too,
//   and CRuntimeArguments (platform, over the system's splitter) shows them
//   in tests. QuoteToken writes a token so that the C runtime reads it back
//   as one argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace quillmere {

// The option name of a token text as the passes see it: the text between a
// leading "/" and the first ":" (or the end), in its case, or empty when the
// text is no option. A "-" starts none here, though the linker takes one for
// an option (LinkerOptionOf): the passes' rules, the option boundary and the
// entries of the configurations written for them rely on the slash alone.
std::string OptionNameOf(std::string_view token);

// One token written so that a C runtime reads it back as one argument. The C
// runtime reads ANSI text by characters of `cp`: a second byte 0x5C is no
// backslash.
std::string QuoteToken(const CodePage& cp, std::string_view token);

class TokenList {
 public:
  void Tokenize(std::string_view line);

  // Indexes run from 0 to Count() - 1; others raise AppException (subscript
  // out of range) and change nothing.
  const std::string& Token(int32_t index) const;
  void SetToken(int32_t index, std::string text);
  std::string OptionName(int32_t index) const;

  int32_t Count() const { return static_cast<int32_t>(tokens_.size()); }
  // The tokens joined by single blanks, each written by QuoteToken.
  std::string Rebuild(const CodePage& cp) const;
  // Puts `text` in front of the token at `before`; outside 0..Count() it is
  // appended.
  void Insert(std::string text, int32_t before);
  // Takes out the token at `index`; outside the list nothing happens.
  void Remove(int32_t index);

 private:
  std::size_t Checked(int32_t index) const;

  std::vector<std::string> tokens_;
};

}  // namespace quillmere

// LinkerLine: the linker's own reading of its command line. Whatever asks
// what a link does (the image it writes, /DLL, /FIXED, the files it reads and
// writes) asks here, so that the steps after the link, the preview and check
// read one line the same way. The rewriting passes work on the tokens as
// written instead (token_list.h), as the configurations written for them rely
// on.
//
// The linker's reading:
// - its C runtime splits the line into arguments (SplitArguments);
// - an argument "@file" is replaced, in its place, by the arguments of that
//   response file: ANSI text, UTF-8 or UTF-16LE with a byte-order mark, line
//   ends separating too; a response file may name further ones;
// - an argument that starts with "/" or "-" is an option, its name up to the
//   first ":" in any case, its value behind it;
// - of an option given more than once, the last counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/platform.h"

namespace quillmere {

// One argument as a C runtime reads it, and the characters it came from.
struct ArgumentSpan {
  std::string text;
  std::string_view raw;  // quotes included
};

// Splits `line` as a C runtime does: blanks and tabs separate (with
// `lineEnds`, CR and LF too, as in a response file), a backslash escapes
// only before a quote, "" inside quotes is a quote. Characters are of `cp`:
// a second byte 0x5C is no backslash.
std::vector<ArgumentSpan> SplitArguments(const CodePage& cp, std::string_view line,
                                         bool lineEnds = false);

// An argument the linker takes for an option.
struct LinkerOption {
  std::string name;                  // upper case
  std::optional<std::string> value;  // behind the first ":"; none without one
};
std::optional<LinkerOption> LinkerOptionOf(const CodePage& cp, std::string_view argument);

// What the linker does with the file an option's value names.
enum class FileUse { kNone, kRead, kWritten };
FileUse FileUseOf(const CodePage& cp, std::string_view optionName);

// A response file the line names that cannot be read.
struct UnreadFile {
  std::string file;    // as the line names it, without the "@"
  uint32_t error = 0;  // the system's code
  std::string why;     // the reason, in words
};

// What the line's /FIXED options do to the image's relocations.
enum class Relocations { kUnsaid, kKept, kStripped };
struct FixedOption {
  Relocations relocations = Relocations::kUnsaid;
  std::string argument;  // the last /FIXED as the linker reads it; empty when unsaid
};

class LinkerLine {
 public:
  // Reads `line`, and every response file it names, through `files`, a
  // name without a folder taken from the current one of `places`; `locale`
  // gives the code page and turns UTF-8 into it.
  LinkerLine(FileSystem& files, Places& places, Locale& locale, std::string_view line);

  // The arguments in the order the linker reads them, response files read
  // in their place.
  const std::vector<std::string>& Arguments() const { return arguments_; }
  // The first response file that could not be read; the arguments then
  // end where it stood, and nothing of the line can be told for sure.
  const std::optional<UnreadFile>& Unread() const { return unread_; }

  // The last option named `upperName`.
  std::optional<LinkerOption> Last(std::string_view upperName) const;
  // The last /FIXED: no value or any but NO strips the relocations.
  FixedOption Fixed() const;
  const CodePage& Cp() const { return cp_; }

 private:
  void Read(std::string_view text, bool lineEnds, int depth);
  void ReadResponseFile(const std::string& name, int depth);

  FileSystem& files_;
  Places& places_;
  Locale& locale_;
  CodePage cp_;
  std::vector<std::string> arguments_;
  std::optional<UnreadFile> unread_;
};

// The text of a response file in the ANSI code page: UTF-8 and UTF-16LE
// with a byte-order mark are turned into it, other bytes are ANSI already.
std::string ResponseFileText(Locale& locale, std::string_view bytes);

}  // namespace quillmere

/*
 * Says why some bytes are no manifest, or nothing when they are well-formed XML whose root element
 * is an assembly. ManifestProblem checks the length, turns the bytes into UTF-8 by their
 * byte-order mark and hands the text to a Reader, which builds no tree. The Reader's methods share
 * one cursor, each starting where the one before stopped, so a Reader serves for a single call of
 * Document. The first fault is thrown as NotWellFormed and caught in ManifestProblem, which adds
 * the line and column.
 */
#include "image/manifest.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quillmere {
namespace {

// A fault of the document at a byte offset of its text.
struct NotWellFormed {
  std::string what;
  // Counts in the text the Reader got, after the byte-order mark is gone and UTF-16 is converted,
  // not in the caller's bytes.
  size_t at;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Leaves out the surrogates, U+FFFE, U+FFFF and every control character but tab, line feed and
// carriage return. FromUtf16 relies on U+FFFF being refused here.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Names: ASCII letters, '_' and ':' to start, digits, '.' and '-' besides;
// every letter beyond ASCII is taken as a name character.
bool IsNameStart(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool IsNameChar(uint32_t c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 0xB7;
}

// Takes values up to 0x10FFFF and does not check them. U+00E9, for one, becomes C3 A9: 0xE9 >> 6
// is 3, and its low six bits are 0x29.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 behind its byte-order mark, as UTF-8; an unpaired surrogate becomes
// U+FFFF, which no document may hold.
std::string FromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  const auto unit = [&](size_t i) -> uint32_t {
    const auto b = [&](size_t k) {
      return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    return bigEndian ? b(i) << 8 | b(i + 1) : b(i) | b(i + 1) << 8;
  };
  // Begins at 2 to step over the byte-order mark; the bound keeps unit() from reading past an odd
  // last byte.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) <= 0xDFFF) {
      // Each half gives ten bits: D83D DE00 is 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
      // below skips the second half, which would otherwise be taken for an unpaired one.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFF;
    }
    AppendUtf8(out, c);
  }
  if (bytes.size() % 2 != 0) AppendUtf8(out, 0xFFFF);  // half a character at the end
  return out;
}

// A reader of one document, by the productions of XML 1.0, without
// recursion: the open elements are a list.
class Reader {
 public:
  // Keeps only a view: the text must outlive the Reader and every name it returns, since those are
  // slices of it.
  explicit Reader(std::string_view text) : s_(text) {}

  // The root element's name; throws NotWellFormed.
  std::string_view Document() {
    // The blank matters: <?xml-stylesheet begins with the same five characters but is an ordinary
    // instruction, which Misc reads.
    if (At("<?xml") && i_ + 5 < s_.size() && IsSpace(s_[i_ + 5])) Declaration();
    Misc();
    if (At("<!DOCTYPE"))
      Fail("a document type declaration (<!DOCTYPE), which a manifest does not have");
    if (i_ == s_.size()) Fail(i_ == 0 ? "the file is empty" : "there is no element");
    if (!At("<")) {
      size_t length = 0;
      Peek(length);  // a character no document may hold, if it is one
      Fail("text before the root element");
    }
    // With these ruled out, and <? consumed by Misc, Elements is sure to begin at a start tag. Its
    // use of open.back() depends on that.
    if (At("</") || At("<!")) Fail("markup before the root element");
    const std::string_view root = Elements();
    Misc();
    if (i_ != s_.size()) Fail("text or markup after the root element <" + std::string(root) + ">");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { throw NotWellFormed{what, i_}; }
  [[noreturn]] void Fail(const std::string& what, size_t at) const {
    throw NotWellFormed{what, at};
  }

  // Needs i_ to be no greater than the size, or substr throws std::out_of_range; at the very end
  // it compares an empty view and gives false.
  bool At(std::string_view text) const { return s_.substr(i_, text.size()) == text; }
  void Expect(std::string_view text, const std::string& what) {
    if (!At(text)) Fail(what);
    i_ += text.size();
  }

  // The character at i_ and its length in bytes; throws on bytes that are
  // no character of a document.
  uint32_t Peek(size_t& length) const {
    const auto b = [&](size_t k) -> uint32_t {
      // Bytes past the end read as 0, which is no continuation byte, so a character cut off by the
      // end of the text fails instead of being read beyond it.
      return i_ + k < s_.size() ? static_cast<unsigned char>(s_[i_ + k]) : 0;
    };
    uint32_t c = b(0);
    length = 1;
    if (c >= 0x80 && utf8_) {
      const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      if (n == 0 || c >= 0xF8) Fail("bytes that are no UTF-8");
      // Keeps the payload of the first byte: five bits for two bytes, four for three, three for
      // four. E2 82 AC gives 2, then 0x82, then 0x20AC.
      c &= 0x3F >> (n - 1);
      for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) Fail("bytes that are no UTF-8");
        c = c << 6 | (b(k) & 0x3F);
      }
      // Refuses a character written longer than it need be, such as C0 80 for 0. Surrogates
      // written as three bytes pass here and are stopped by IsXmlChar.
      const uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
      if (c < least) Fail("bytes that are no UTF-8");
      length = n;
    }
    if (!IsXmlChar(c) && (utf8_ || c < 0x80)) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(c));
      Fail(std::string("a character that XML does not allow (") + code + ")");
    }
    return c;
  }
  // Callers mostly drop the result: stepping with Next is how text, comments and values get each
  // character checked. It must not be called at the end of the text, where Peek would report a
  // character 0x0.
  uint32_t Next() {
    size_t length = 0;
    const uint32_t c = Peek(length);
    i_ += length;
    return c;
  }

  // Tells whether there was any blank, for the places where one is required; elsewhere the result
  // is ignored.
  bool Space() {
    const size_t from = i_;
    while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
    return i_ != from;
  }

  // Peek both tests the character and sets the length that the cursor then moves by. Malformed
  // bytes throw from within Peek instead of ending the name.
  std::string_view Name(const std::string& what) {
    const size_t from = i_;
    size_t length = 0;
    if (i_ >= s_.size() || !IsNameStart(Peek(length))) Fail(what);
    i_ += length;
    while (i_ < s_.size() && IsNameChar(Peek(length))) i_ += length;
    return s_.substr(from, i_ - from);
  }

  void Eq() {
    Space();
    Expect("=", "an attribute without '=' and its value");
    Space();
  }

  // A quoted value of the declaration, and what it holds.
  std::string_view Quoted(const std::string& what) {
    if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) Fail(what);
    const char quote = s_[i_++];
    const size_t from = i_;
    while (i_ < s_.size() && s_[i_] != quote) ++i_;
    if (i_ == s_.size()) Fail("a quoted value that does not end", from - 1);
    // The old value of i_ gives the length and the increment passes the closing quote: for "1.0"
    // the slice is 1.0 and the cursor stands behind the second quote.
    return s_.substr(from, i_++ - from);
  }

  void Declaration() {
    i_ += 5;
    Space();
    Expect("version", "an XML declaration without its version");
    Eq();
    const std::string_view version = Quoted("a version that is not quoted");
    // Asks for at least one digit after the point: 1.0 and 1.1 pass, while 1. is too short and 2.0
    // has the wrong start.
    if (version.size() < 3 || version.substr(0, 2) != "1." ||
        !std::all_of(version.begin() + 2, version.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
      Fail("an XML version other than 1.x");
    const bool spaced = Space();
    if (spaced && At("encoding")) {
      i_ += 8;
      Eq();
      std::string name(Quoted("an encoding that is not quoted"));
      if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        Fail("an encoding name that is none");
      std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      });
      // UTF-16 counts as well, because FromUtf16 has already made UTF-8 of such text. After any
      // other name, such as windows-1252, Peek takes each byte as one character.
      utf8_ = name == "utf-8" || name == "utf-16" || name == "utf8";
      Space();
    }
    if (At("standalone")) {
      i_ += 10;
      Eq();
      const std::string_view value = Quoted("a standalone value that is not quoted");
      if (value != "yes" && value != "no") Fail("standalone other than yes or no");
      Space();
    }
    Expect("?>", "an XML declaration that does not end with ?>");
  }

  // Comments, processing instructions and blanks, outside the root element.
  void Misc() {
    for (;;) {
      Space();
      if (At("<!--")) {
        Comment();
      } else if (At("<?")) {
        Instruction();
      } else {
        return;
      }
    }
  }

  void Comment() {
    const size_t from = i_;
    // Passes the whole opening first, so that the hyphens of <!--> cannot also serve as its end.
    i_ += 4;
    for (;;) {
      if (i_ >= s_.size()) Fail("a comment that does not end with -->", from);
      if (At("--")) {
        // A comment may not end in a hyphen either: in <!--a---> the first two hyphens are
        // followed by a third, not by >, and it fails.
        if (!At("-->")) Fail("-- inside a comment");
        i_ += 3;
        return;
      }
      Next();
    }
  }

  void Instruction() {
    const size_t from = i_;
    i_ += 2;
    const std::string_view target = Name("a processing instruction without its name");
    std::string lower(target);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
      return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    // Compared in lower case, since the name is reserved in every spelling. A real declaration at
    // the start was consumed by Declaration before Misc ran.
    if (lower == "xml") Fail("an XML declaration that is not at the very start", from);
    if (!Space() && !At("?>")) Fail("a processing instruction whose name runs into its text");
    while (!At("?>")) {
      if (i_ >= s_.size()) Fail("a processing instruction that does not end with ?>", from);
      Next();
    }
    i_ += 2;
  }

  void CData() {
    const size_t from = i_;
    i_ += 9;
    // Markup means nothing in here, so < and & pass as text; Next still refuses characters no
    // document may hold.
    while (!At("]]>")) {
      if (i_ >= s_.size()) Fail("a CDATA section that does not end with ]]>", from);
      Next();
    }
    i_ += 3;
  }

  // After '&': a character's number or one of the five entities XML knows.
  void Reference() {
    // Remembers the place of the &, so that most faults below point at the start of the reference.
    const size_t from = i_++;
    if (At("#")) {
      ++i_;
      const bool hex = At("x");
      if (hex) ++i_;
      uint64_t value = 0;
      const size_t digits = i_;
      while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_])) &&
             (hex || std::isdigit(static_cast<unsigned char>(s_[i_])))) {
        const char c = s_[i_++];
        // Setting bit 0x20 turns A to F into lower case: F becomes f, which gives 15.
        const uint64_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        // Held at 0x110000, one above the last character, so a long number can't wrap round.
        // Without it &#x100000041; would be cut to 0x41 by the cast below and pass as an A.
        value = std::min<uint64_t>(value * (hex ? 16 : 10) + digit, 0x110000);
      }
      if (i_ == digits || !At(";")) Fail("a character reference without its number and ;", from);
      if (!IsXmlChar(static_cast<uint32_t>(value)))
        Fail("a character reference to a character that XML does not allow", from);
      ++i_;
      return;
    }
    const std::string_view name = Name("a lone & (write &amp;)");
    if (!At(";")) Fail("an entity reference without its ;", from);
    ++i_;
    // No other entity can exist, as Document refuses the document type declaration that would
    // define it.
    if (name != "amp" && name != "lt" && name != "gt" && name != "apos" && name != "quot")
      Fail("the entity &" + std::string(name) + "; that no declaration gives", from);
  }

  void AttributeValue() {
    if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\''))
      Fail("an attribute value that is not quoted");
    const size_t from = i_;
    const char quote = s_[i_++];
    for (;;) {
      if (i_ >= s_.size()) Fail("an attribute value that does not end", from);
      // Only the quote that opened the value ends it; the other kind is plain text and goes
      // through Next.
      if (s_[i_] == quote) break;
      if (s_[i_] == '<') Fail("a < inside an attribute value");
      if (s_[i_] == '&') {
        Reference();
      } else {
        Next();
      }
    }
    ++i_;
  }

  // After '<': the element's name and attributes; true when it was an empty
  // element (<name/>).
  bool StartTag(std::string_view& name) {
    ++i_;
    name = Name("a < that starts no element");
    std::vector<std::string_view> attributes;
    for (;;) {
      // A blank is demanded only when another attribute follows, so both <a> and <a > are
      // accepted.
      const bool spaced = Space();
      if (At("/>") || At(">")) break;
      if (!spaced) Fail("an attribute that does not stand apart from what is before it");
      attributes.push_back(Name("a character that begins no attribute's name"));
      Eq();
      AttributeValue();
    }
    // Sorting brings equal names side by side, so a tag with very many attributes needs no
    // comparison of each pair. Names are compared as written, prefix included.
    std::sort(attributes.begin(), attributes.end());
    const auto twice = std::adjacent_find(attributes.begin(), attributes.end());
    if (twice != attributes.end())
      Fail("the attribute " + std::string(*twice) + " twice in <" + std::string(name) + ">");
    const bool empty = At("/>");
    i_ += empty ? 2 : 1;
    return empty;
  }

  // The root element and all inside it; its name.
  std::string_view Elements() {
    // Grows on the heap, so deep nesting cannot use up the call stack. The offset lets an element
    // that is never closed be reported where it began.
    std::vector<std::pair<std::string_view, size_t>> open;  // name, where it began
    std::string_view root;
    do {
      const size_t at = i_;
      // The order of the tests counts: comments and CDATA must come before the general <!, and all
      // of these before the plain <, which would match them too.
      if (At("</")) {
        i_ += 2;
        const std::string_view name = Name("an end tag without its name");
        Space();
        Expect(">", "an end tag that does not end with >");
        // open cannot be empty here: the first pass reads a start tag, and the loop stops as soon
        // as the last element closes.
        if (name != open.back().first)
          Fail("</" + std::string(name) + "> where <" + std::string(open.back().first) +
                   "> is to end",
               at);
        open.pop_back();
      } else if (At("<!--")) {
        Comment();
      } else if (At("<![CDATA[")) {
        CData();
      } else if (At("<?")) {
        Instruction();
      } else if (At("<!")) {
        Fail("a declaration inside an element");
      } else if (At("<")) {
        std::string_view name;
        // An empty element has no end tag to wait for and is not added. A root such as <assembly/>
        // thus leaves the list empty and ends the loop after one pass.
        if (!StartTag(name)) open.push_back({name, at});
        if (root.empty()) root = name;
      } else if (At("&")) {
        Reference();
      } else if (i_ < s_.size()) {
        if (At("]]>")) Fail("]]> in the text of an element");
        Next();
      }
      // Checked after each step, so no later pass starts at the end of the text with an element
      // still open.
      if (i_ >= s_.size() && !open.empty())
        Fail("the element <" + std::string(open.back().first) + "> is not closed",
             open.back().second);
    } while (!open.empty());
    return root;
  }

  std::string_view s_;
  size_t i_ = 0;
  bool utf8_ = true;  // false: an encoding of one byte per character was declared
};

// "line L, column C" of a byte offset of `text`.
std::string Position(std::string_view text, size_t at) {
  at = std::min(at, text.size());
  const size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n'));
  const size_t start = lineStart == std::string_view::npos || at == 0 ? 0 : lineStart + 1;
  size_t column = 1;
  // Skips UTF-8 continuation bytes, so a letter of several bytes counts as one column.
  for (size_t i = start; i < at; ++i)
    column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// The result is worded to continue a sentence about the file ("it is ...", "its root element is
// ..."); nullopt means no problem was found.
std::optional<std::string> ManifestProblem(std::string_view bytes) {
  // Done before any conversion, which bounds the work for everything below. A file of exactly the
  // limit is still read.
  if (bytes.size() > kManifestMaxBytes) {
    return "it is " + std::to_string(bytes.size()) + " bytes long, more than a manifest can be (" +
           std::to_string(kManifestMaxBytes) + ")";
  }
  // Declared outside the try block because the Reader and the root's name are views of it, and the
  // handler counts lines in it.
  std::string text;
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    text = FromUtf16(bytes, bytes[0] == '\xFE');
  } else {
    text = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
  }
  try {
    Reader reader(text);
    const std::string_view root = reader.Document();
    // Drops a namespace prefix: asmv1:assembly counts as assembly. The namespace itself is not
    // looked at, and upper and lower case differ.
    const size_t colon = root.find(':');
    const std::string_view local = colon == std::string_view::npos ? root : root.substr(colon + 1);
    if (local != "assembly")
      return "its root element is <" + std::string(root) + ">, where a manifest's is <assembly>";
  } catch (const NotWellFormed& e) {
    return "it is not well-formed XML: " + e.what + " (" + Position(text, e.at) + ")";
  }
  return std::nullopt;
}

}  // namespace quillmere

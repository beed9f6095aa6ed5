// The joined line hands the linker the arguments of the line received:
// checked against the system's own command-line splitter, which reads a
// command line as the C runtime does, on many generated lines.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include "config/config_file.h"
#include "fuzz/link_generator.h"
#include "fuzz/round_trip.h"
#include "platform/fake_platform.h"
#include "platform/profile_text.h"
#include "platform/win32_platform.h"
#include "startup/link_plan.h"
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
    const std::string rebuilt = list.Rebuild(CodePage());
    ASSERT_EQ(CRuntimeTailArguments(rebuilt), CRuntimeTailArguments(line))
        << "line:    " << Printable(line) << "\nrebuilt: " << Printable(rebuilt);
  }
}

// A folder of its own in the temporary folder, removed with what it holds.
class ScratchFolder {
 public:
  ScratchFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    path_ =
        std::string(temp) + "Quillmere properties " + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~ScratchFolder() {
    for (const std::string& file : files_) DeleteFileA(file.c_str());
    RemoveDirectoryA(path_.c_str());
  }
  // Writes a new file, under a name of its own: the profile reader keeps
  // files it has read by name and write time.
  std::string Write(const std::string& bytes) {
    const std::string file = path_ + std::to_string(files_.size()) + ".inf";
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    files_.push_back(file);
    return file;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// The text in one of the forms the profile reader takes: as it is (ANSI),
// behind a UTF-8 byte-order mark, or as UTF-16 in either byte order with its
// mark (each byte one character).
std::string Encoded(const std::string& text, std::size_t form) {
  if (form == 1) return "\xEF\xBB\xBF" + text;
  if (form < 2) return text;
  std::string wide = form == 2 ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : text) {
    const char high = 0;
    wide += form == 2 ? std::string{c, high} : std::string{high, c};
  }
  return wide;
}

// Every read from the version a link takes gives what the profile reader
// gives on the file itself, and every key it finds passes the key filter.
TEST(SnapshotOnWindows, ReadsAsTheProfileReaderReadsTheFile) {
  auto os = MakeWin32Platform();
  ScratchFolder folder;
  LinkGenerator gen(17);
  for (int n = 0; n < 200; ++n) {
    const std::string ini = gen.Ini();
    const std::size_t form = gen.Below(6);
    const std::string path = folder.Write(Encoded(ini, form));
    const ConfigFile direct(*os, path);
    ConfigFile snapshot(*os, path);
    ASSERT_TRUE(snapshot.TakeSnapshot().result.ok);
    for (const std::string& section : LinkGenerator::kSections) {
      const KeyFilter keys = snapshot.Keys(section);
      for (int k = 0; k < 4; ++k) {
        const std::string key = gen.Key();
        const std::string value = direct.ReadString(section, key, "");
        const std::string shown = std::string(section) + " " + Printable(key) + " in form " +
                                  std::to_string(form) + " of\n" + Printable(ini);
        ASSERT_EQ(snapshot.ReadString(section, key, ""), value) << shown;
        if (!value.empty()) {
          ASSERT_TRUE(keys.MayHold(key)) << shown;
        }
      }
    }
  }
}

// The model of the reader, as the fake platform answers the profile calls of
// every native test by it, gives what GetPrivateProfileStringA gives on the
// same bytes, beyond plain ASCII too: names in any case, blanks, comments,
// duplicates, values around the 1023-character cut, bytes of code page 932
// (each a character of the ANSI code page here), byte-order marks. UTF-16
// texts keep to ASCII: the model reads the characters beyond it as "?".
TEST(FakeReaderOnWindows, ReadsAsTheProfileReader) {
  auto os = MakeWin32Platform();
  ScratchFolder folder;
  LinkGenerator gen(23);
  int values = 0;
  for (int n = 0; n < 200; ++n) {
    const std::string ini = gen.Ini();
    const std::size_t form = ProfileText::PlainText(ini) ? gen.Below(4) : gen.Below(2);
    const std::string bytes = Encoded(ini, form);
    const std::string path = folder.Write(bytes);
    FakePlatform fake;
    fake.codePage = GetACP();
    fake.AddFile(path, bytes);
    for (const std::string& section : LinkGenerator::kSections) {
      const std::string shown =
          section + " in form " + std::to_string(form) + " of\n" + Printable(ini);
      ASSERT_EQ(Printable(fake.ProfileKeyNames(section, path, 1 << 16)),
                Printable(os->reader.ProfileKeyNames(section, path, 1 << 16)))
          << "the keys of " << shown;
      for (int k = 0; k < 6; ++k) {
        const std::string key = gen.Key();
        const std::string value = os->reader.ProfileString(section, key, path);
        ASSERT_EQ(Printable(fake.ProfileString(section, key, path)), Printable(value))
            << Printable(key) << " in " << shown;
        values += value.empty() ? 0 : 1;
      }
    }
  }
  EXPECT_GT(values, 150);
}

// Through the real profile reader: a link planned with the key filter is the
// link planned when every name is looked up.
TEST(KeyFilterOnWindows, PlansTheLinksOfLookingUpEveryName) {
  auto os = MakeWin32Platform();
  ScratchFolder folder;
  const std::string config = folder.Path() + "Quillmere.inf";
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  SetCurrentDirectoryA(folder.Path().c_str());  // where the line's bare names lie
  LinkGenerator gen(18);
  int changed = 0;
  for (int n = 0; n < 200; ++n) {
    const std::string ini = gen.Ini(), line = gen.Line();
    // Each link reads its own private copy, so the one name may be rewritten.
    HANDLE h = CreateFileA(config.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(h, ini.data(), static_cast<DWORD>(ini.size()), &written, nullptr);
    CloseHandle(h);
    LinkPlan plans[2];
    for (const bool filter : {false, true}) {
      PlanningPlatform planning(*os, filter);
      plans[filter] = PlanLink(planning, line, "C:\\nowhere\\");
    }
    const std::string shown = Printable(line) + " with\n" + Printable(ini);
    ASSERT_EQ(plans[1].configFile, config) << shown;
    ASSERT_EQ(plans[1].commandLine, plans[0].commandLine) << shown;
    ASSERT_EQ(plans[1].changes, plans[0].changes) << shown;
    changed += plans[1].changes.empty() ? 0 : 1;
  }
  DeleteFileA(config.c_str());
  SetCurrentDirectoryA(saved);
  EXPECT_GT(changed, 20);
}

}  // namespace
}  // namespace quillmere::fuzz

#endif  // _WIN32

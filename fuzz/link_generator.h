// Random configuration files and command lines for the properties of the
// key filter, of the one version read per link and of the one model of the
// reader: names that match and nearly match (case, blanks, quotes, ";", "#",
// non-ASCII, characters of code page 932, "?"), the keys of the table,
// duplicate keys and sections, lines without "=", comments, the three line
// ends, values around the 1023-character cut.
// The generator starts from a fixed number, so a failure repeats.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "config/keys.h"
#include "platform/platform.h"

namespace quillmere::fuzz {

class LinkGenerator {
 public:
  explicit LinkGenerator(unsigned start) : random_(start) {}

  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  bool OneIn(std::size_t n) { return Below(n) == 0; }

  // A command-line tail of bare file names and options from the pools.
  std::string Line() {
    std::string line;
    const std::size_t count = 1 + Below(12);
    for (std::size_t i = 0; i < count; ++i) {
      std::string token = OneIn(2) ? Pick(kFiles) : "/" + Pick(kOptions) + Value(":");
      if (token.find(' ') != std::string::npos) token = "\"" + token + "\"";
      line += (i ? " " : "") + token;
    }
    return line;
  }

  // The text of a Quillmere.inf, its lines ended by LF, CR LF or CR; half
  // of them in plain ASCII.
  std::string Ini() {
    ascii_ = OneIn(2);
    std::string ini;
    const std::size_t sections = 1 + Below(6);
    for (std::size_t s = 0; s < sections; ++s) {
      ini += Line(SectionHead());
      const std::size_t keys = Below(8);
      for (std::size_t k = 0; k < keys; ++k) ini += Line(KeyLine(k + 1));
    }
    return ini;
  }

  // A key to ask a reader for: the pools' names in any case, and some that
  // are nowhere.
  std::string Key() {
    std::string key = OneIn(5) ? "none" + std::to_string(Below(9)) : AnyName();
    if (OneIn(4)) key = OneIn(2) ? Pick(TableKeys()) : std::to_string(1 + Below(4));
    if (OneIn(10)) key = " " + key;
    if (OneIn(10)) key += "\t";
    return OneIn(3) ? FlipCase(key) : key;
  }

  // The sections Quillmere reads.
  inline static const std::vector<std::string> kSections = SectionNames();

 private:
  // Names beyond ASCII: in code page 932 "\x83\x5C" is one character whose
  // second byte is "\", and "\x83\x61" and "\x83\x41" differ in case only in
  // a second byte.
  inline static const std::vector<std::string> kFiles = {
      "a.obj", "Main.OBJ", "x y.obj", "caf\xe9.obj", "m1.o", "lib.lib", "?.obj", "\x83\x5C.obj"};
  inline static const std::vector<std::string> kOptions = {
      "OUT", "map", "SubSystem", "OPT", "caf\xe9", "DEBUG", "\x83\x61", "\x83\x41"};

  // The named keys of the table.
  static const std::vector<std::string>& TableKeys() {
    static const std::vector<std::string> keys = [] {
      std::vector<std::string> names;
      for (const KeyRow& row : kKeys) {
        if (!row.name.empty()) names.emplace_back(row.name);
      }
      return names;
    }();
    return keys;
  }

  // A name of the pool; in plain ASCII while the text is to be.
  std::string Pick(const std::vector<std::string>& pool) {
    const auto ascii = [](const std::string& name) {
      for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
      }
      return true;
    };
    std::string name = pool[Below(pool.size())];
    while (ascii_ && !ascii(name)) name = pool[Below(pool.size())];
    return name;
  }
  std::string AnyName() { return OneIn(2) ? Pick(kFiles) : Pick(kOptions); }

  std::string FlipCase(std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z' && OneIn(2))
        c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z' && OneIn(2))
        c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }

  std::string Blanks() { return std::string(Below(3), OneIn(3) ? '\t' : ' '); }

  std::string Line(const std::string& text) {
    static const char* const kEnds[] = {"\n", "\r\n", "\r"};
    return text + kEnds[Below(3)];
  }

  std::string Section() { return kSections[Below(kSections.size())]; }

  std::string SectionHead() {
    if (OneIn(8)) return "[" + Blanks() + Section() + Blanks() + "]";
    if (OneIn(8)) return "[Other]";
    if (OneIn(12)) return "[" + Section() + "]x]";
    if (OneIn(12)) return "[" + Section();  // no closing bracket
    return "[" + FlipCase(Section()) + "]";
  }

  std::string Value(const std::string& lead) {
    switch (Below(12)) {
      case 11:
        return lead + std::string(1022 + Below(3), 'w');
      case 8:
        return lead + "\"" + std::string(1022 + Below(3), 'q') + "\"";
      case 9:
        return lead + (OneIn(2) ? "\"" : "\"x'");
      case 10:
        return lead + "a\tb  c";
      case 0:
        return "";
      case 1:
        return lead;
      case 2:
        return lead + "\"quoted value\"";
      case 3:
        return lead + "'x'";
      case 4:
        return lead + std::string(1500, 'v');
      default:
        return lead + Pick(kFiles);
    }
  }

  std::string KeyLine(std::size_t number) {
    switch (Below(12)) {
      case 0:
        return ";" + AnyName() + "=c";  // a comment, which a lookup still finds
      case 10:
        return "#" + (OneIn(2) ? AnyName() : Pick(TableKeys())) + (OneIn(2) ? "=c" : "");
      case 11:
        return Blanks() + FlipCase(Pick(TableKeys())) + "=" + Blanks() + Value("");
      case 1:
        return AnyName();  // no "="
      case 2:
        return OneIn(2) ? "" : "=" + Value("");  // an empty name
      case 3:
        return std::to_string(number) + "=" + (OneIn(2) ? "/" + Pick(kOptions) : Pick(kFiles));
      default:
        return Blanks() + FlipCase(AnyName()) + Blanks() + "=" + Blanks() + Value("");
    }
  }

  std::mt19937 random_;
  bool ascii_ = false;
};

// The platform of a planned link whose boxes are answered with OK unseen;
// without `keyLists` its reader lists in every section a name outside ASCII,
// so that every name is looked up, as without the key filter.
class PlanningPlatform {
 public:
  PlanningPlatform(Platform& os, bool keyLists)
      : reader_(os.reader, keyLists), os_(os.With(reader_).With(unseen_)) {}
  operator Platform&() { return os_; }

 private:
  class Reader : public ProfileReader {
   public:
    Reader(ProfileReader& inner, bool keyLists) : inner_(inner), listKeys_(keyLists) {}
    std::string ProfileString(const std::string& section, const std::string& key,
                              const std::string& file) override {
      return inner_.ProfileString(section, key, file);
    }
    std::string ProfileKeyNames(const std::string& section, const std::string& file,
                                uint32_t capacity) override {
      if (listKeys_) return inner_.ProfileKeyNames(section, file, capacity);
      return std::string("\xff\0", 2);
    }

   private:
    ProfileReader& inner_;
    bool listKeys_;
  };
  Reader reader_;
  UnseenInterface unseen_;
  Platform os_;
};

}  // namespace quillmere::fuzz

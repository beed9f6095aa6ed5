// The settings of one link: what the section Options of Quillmere.inf makes
// of the defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/image_flags.h"
#include "config/keys.h"
#include "platform/platform.h"

namespace quillmere {

// The default of a key read as a whole number, from the table of keys.
constexpr int32_t DefaultNumber(Key key) {
  int32_t number = 0;
  for (char c : RowOf(key).fallback) number = number * 10 + (c - '0');
  return number;
}

inline constexpr int32_t kDefaultLinkerTimeout = DefaultNumber(Key::kLinkerTimeout);  // ms

// A command of [AfterLink] as written, and the line of Quillmere.inf that
// holds it (0 where it cannot be told).
struct AfterLinkEntry {
  std::string command;
  int line = 0;
  bool operator==(const AfterLinkEntry&) const = default;
};

struct Settings {
  std::string linker;  // the real linker's path
  bool verbose = false;
  bool showCmd = false;  // show the received line, and put it on the clipboard
  bool redirect = false;
  std::string outFile;  // the log; empty without a configuration file
  int32_t linkerTimeout = kDefaultLinkerTimeout;
  // The commands of [AfterLink], by their numbers 1, 2, ... (the first at
  // index 0), as written: environment references are expanded when they run.
  std::vector<AfterLinkEntry> afterLink;
};

// The settings without a configuration file: the default linker, no log.
Settings DefaultSettings(const std::string& defaultLinker);

// The section Image: what is done to the linked image once the linker has
// ended with 0. Without the section nothing is.
struct ImageSettings {
  // The flags and Checksum; the timestamp when Timestamp reads as one. The
  // manifest's bytes are read when it is applied.
  ImageEdit edit;
  std::string manifest;   // the manifest file's path; empty: none
  std::string timestamp;  // as written, %NAME% expanded; empty: none
  // The lines of the keys that reports name; 0: not known.
  int dynamicBaseLine = 0;
  int manifestLine = 0;
  int timestampLine = 0;

  bool Any() const { return edit.Any() || !manifest.empty() || !timestamp.empty(); }
  bool operator==(const ImageSettings&) const = default;
};

// Reads Image of `file`: the flags of kImageFlags and Checksum (default off), Manifest (a name
// without
// "\" lies in the configuration file's directory) and Timestamp (environment
// references expanded).
ImageSettings ReadImageSettings(Platform& os, const ConfigFile& file);

// The seconds since 1970 of a Timestamp value (decimal digits, blanks
// around allowed); nullopt when the text is no such number of 32 bits.
std::optional<uint32_t> ParseTimestamp(std::string_view text);

// What is wrong with a Timestamp value as a link has it (%NAME% expanded),
// behind "Timestamp=VALUE ": a reference to a variable that is not set
// (which the expansion leaves as it is), or no such number; empty when it
// is one.
std::string TimestampFault(std::string_view timestamp);

// An entry of [Exports], as written: `Name`, `Name @Ordinal`, or
// `ExportedAs=Name` (with an ordinal too). The name is looked for among the
// functions of the line's object files, by the caller's name or the object's
// own.
struct ExportEntry {
  std::string number;  // its key: 1, 2, ...
  int line = 0;        // of Quillmere.inf; 0 where it cannot be told
  std::string text;    // as written
  std::string name;    // the function looked for
  // The name the DLL exports it by; empty: the caller's name of the function.
  std::string exportedAs;
  std::optional<uint16_t> ordinal;
  std::string problem;  // what is wrong with how it is written; empty: nothing
  bool operator==(const ExportEntry&) const = default;
};

// Reads the text of an entry.
ExportEntry ParseExportEntry(std::string number, std::string text, int line = 0);

// The entries of [Exports] of `file`, read from 1 upward up to the first
// number that is missing or empty.
std::vector<ExportEntry> ReadExports(const ConfigFile& file);

// LinkerTimeout of `file`: a whole number of milliseconds, or the default.
int32_t ReadLinkerTimeout(const ConfigFile& file);

// Reads the keys of Options of `file` over their defaults (keys.h): Linker
// (environment references expanded), Verbose, ShowCmd, Redirect,
// LinkerTimeout and OutFile (a name without "\" lies in the configuration
// file's directory); and the commands of [AfterLink], read from 1 upward up
// to the first number that is missing or empty.
Settings ReadSettings(Platform& os, const ConfigFile& file, const std::string& defaultLinker);

}  // namespace quillmere

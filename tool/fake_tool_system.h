// An in-memory ToolSystem for the tests: files with their version resource,
// the console as two texts, and failures injected into chosen changes.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tool/tool_system.h"

namespace quillmere {

class FakeToolSystem : public ToolSystem {
 public:
  struct Entry {
    std::string content;
    bool directory = false;
    bool locked = false;  // held by another program: cannot be read
    std::string productName;
    std::string internalName;
    std::string productVersion;
    unsigned bits = 32;
    bool operator==(const Entry&) const = default;
  };
  static Entry StandIn(std::string content, std::string version = "1.0.0");
  static Entry Plain(std::string content);  // a program without a version resource
  static Entry Folder();

  // Paths compare without regard to case of the ASCII letters under it.
  CodePage codePage;
  std::map<std::string, Entry> files;  // key: Key(path)
  std::string Key(const std::string& path) const { return codePage.Upper(path); }
  void Add(const std::string& path, Entry entry);
  const Entry* Find(const std::string& path) const;

  std::optional<std::string> environmentFolder;  // what the registry says

  std::string out;
  std::string err;
  // Changes (copy, rename, replace, delete, write probe) are counted from 1; those
  // whose number is in `failing` fail with `failError` and change nothing.
  std::set<int> failing;
  uint32_t failError = 5;
  int changes = 0;

  void Write(std::string_view text) override { out += text; }
  void WriteError(std::string_view text) override { err += text; }
  bool IsDirectory(const std::string& path) override;
  bool Exists(const std::string& path) override { return Find(path) != nullptr; }
  VersionInfo ReadVersion(const std::string& path) override;
  std::optional<std::string> ReadAll(const std::string& path) override;
  CallResult CopyNew(const std::string& from, const std::string& to) override;
  CallResult Rename(const std::string& from, const std::string& to) override;
  CallResult Replace(const std::string& from, const std::string& to) override;
  CallResult Delete(const std::string& path) override;
  CallResult ProbeWritable(const std::string& dir) override;
  std::optional<std::string> EnvironmentFolder() override { return environmentFolder; }
  std::vector<std::string> SplitCommandLine(const std::string& commandLine) override;

 private:
  bool NextChangeFails() { return failing.count(++changes) != 0; }
};

}  // namespace quillmere

// The one in-memory system of the tool's tests: the platform's fake, with a
// console of two texts and a registry of a few values besides. Its files are
// the platform fake's, so that a test sets up each file once, and failures
// can be injected into chosen changes.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "tool/common/tool_system.h"

namespace quillmere {

class FakeToolSystem : public FakePlatform, public Console, public Registry, public ToolSystem {
 public:
  FakeToolSystem() : ToolSystem(*this) {}

  using Entry = FakePlatform::File;
  static Entry StandIn(std::string content, std::string version = "1.0.0");  // Quillmere, 32-bit
  static Entry Plain(std::string content);  // a 32-bit program without a version resource
  static Entry Folder();

  // Paths compare without regard to case of the ASCII letters, as in the
  // platform's fake; a trailing backslash names the same folder.
  void Add(const std::string& path, Entry entry) { disk[Key(path)] = std::move(entry); }
  const Entry* Find(const std::string& path) { return FindFile(path); }

  std::optional<std::string> environmentFolder;  // what the registry says
  std::optional<std::string> setupFolder;        // what Quillmere's setup recorded
  SystemPath systemPath;                         // the PATH in the registry
  uint32_t systemPathError = 0;                  // non-zero: reading and writing it fail

  // What was done with the PATH, in order: "lock", "read", "write",
  // "unlock", "announce"; a lock not had fails with lockError.
  std::vector<std::string> pathCalls;
  uint32_t lockError = 0;

  std::string out;
  std::string err;
  // A change of the PATH counts among the platform's changes (`failing`).

  void Write(std::string_view text) override { out += text; }
  void WriteError(std::string_view text) override { err += text; }
  std::optional<std::string> EnvironmentFolder() override { return environmentFolder; }
  std::optional<std::string> SetupFolder() override { return setupFolder; }
  Result<SystemPath> ReadSystemPath() override;
  CallResult WriteSystemPath(const SystemPath& path) override;
  Result<std::shared_ptr<void>> HoldSystemPathLock(uint32_t timeoutMs) override;
  void AnnounceEnvironmentChange() override { pathCalls.push_back("announce"); }
  std::optional<std::string> recordedPathEntry;  // the value PathEntry of the setup's entry
  CallResult RecordPathEntry(const std::string& folder) override;
  std::vector<std::string> SplitCommandLine(const std::string& line) override;
};

}  // namespace quillmere

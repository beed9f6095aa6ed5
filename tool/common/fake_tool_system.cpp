#include "tool/common/fake_tool_system.h"

#include "platform/errors.h"
#include "tool/common/tool_command_line.h"

namespace quillmere {
FakeToolSystem::Entry FakeToolSystem::StandIn(std::string content, std::string version) {
  Entry e = Plain(std::move(content));
  e.version = {"Quillmere", "Quillmere", std::move(version)};
  return e;
}

FakeToolSystem::Entry FakeToolSystem::Plain(std::string content) {
  Entry e;
  e.content = std::move(content);
  e.bits = 32;
  return e;
}

FakeToolSystem::Entry FakeToolSystem::Folder() {
  Entry e;
  e.directory = true;
  return e;
}

std::vector<std::string> FakeToolSystem::SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  for (const ArgumentSpan& a : SplitArguments(AnsiCodePage(), line)) args.push_back(a.text);
  return args;
}

Result<SystemPath> FakeToolSystem::ReadSystemPath() {
  pathCalls.push_back("read");
  if (systemPathError != 0) return Failed(systemPathError);
  return Succeeded(systemPath);
}

CallResult FakeToolSystem::WriteSystemPath(const SystemPath& path) {
  pathCalls.push_back("write");
  if (systemPathError != 0 || NextChangeFails())
    return {false, systemPathError != 0 ? systemPathError : failError};
  systemPath = path;
  return {true, 0};
}

CallResult FakeToolSystem::RecordPathEntry(const std::string& folder) {
  pathCalls.push_back("record");
  if (NextChangeFails()) return {false, failError};
  recordedPathEntry = folder;
  return {true, 0};
}

Result<std::shared_ptr<void>> FakeToolSystem::HoldSystemPathLock(uint32_t) {
  if (lockError != 0) return Failed(lockError);
  pathCalls.push_back("lock");
  return Succeeded(std::shared_ptr<void>(
      this, [](void* self) { static_cast<FakeToolSystem*>(self)->pathCalls.push_back("unlock"); }));
}

}  // namespace quillmere

/*
 * Plays the file system, the console's argument splitting and the registry's PATH from memory, so
 * that a test can set up a machine and look at it afterwards. Files and folders are entries of one
 * map, and the file operations find them through Find, whatever the case of the path. A changing
 * call asks NextChangeFails before it looks anything up, so an injected failure leaves the map as
 * it was.
 */
#include "tool/fake_tool_system.h"

#include "platform/errors.h"
#include "tool/tool_command_line.h"

namespace quillmere {
namespace {

constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kAlreadyExists = 183;

}  // namespace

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

const FakeToolSystem::Entry* FakeToolSystem::Find(const std::string& path) {
  std::string key = Key(path);
  if (key.size() > 3 && AnsiCodePage().EndsWith(key, '\\')) key.pop_back();
  auto it = files.find(key);
  return it == files.end() ? nullptr : &it->second;
}

bool FakeToolSystem::IsDirectory(const std::string& path) {
  const Entry* e = Find(path);
  return e && e->directory;
}

VersionInfo FakeToolSystem::ReadVersion(const std::string& path) {
  VersionInfo info;
  const Entry* e = Find(path);
  // A folder counts as no file here. An unreadable file exists, but comes back with its error and
  // without version strings.
  info.exists = e && !e->directory;
  if (!info.exists) return info;
  if (e->readError != 0) {
    info.error = e->readError;
    return info;
  }
  info.readable = true;
  // Assigns the base part alone, so the flags set above stay.
  static_cast<VersionStrings&>(info) = e->version;
  info.bits = e->bits;
  return info;
}

std::optional<std::string> FakeToolSystem::ReadAll(const std::string& path) {
  const Entry* e = Find(path);
  if (!e || e->directory || e->readError != 0) return std::nullopt;
  return e->content;
}

CallResult FakeToolSystem::CopyNew(const std::string& from, const std::string& to) {
  if (NextChangeFails()) return {false, failError};
  const Entry* source = Find(from);
  if (!source) return {false, kFileNotFound};
  if (Find(to)) return {false, kAlreadyExists};
  Add(to, *source);
  return {true, 0};
}

CallResult FakeToolSystem::Rename(const std::string& from, const std::string& to) {
  if (NextChangeFails()) return {false, failError};
  const Entry* source = Find(from);
  if (!source) return {false, kFileNotFound};
  if (source->readError != 0) return {false, kWin32SharingViolation};
  if (Find(to)) return {false, kAlreadyExists};
  // Copied before the erase, which would leave `source` pointing at a destroyed entry.
  Entry moved = *source;
  files.erase(Key(from));
  Add(to, std::move(moved));
  return {true, 0};
}

CallResult FakeToolSystem::Replace(const std::string& from, const std::string& to) {
  if (NextChangeFails()) return {false, failError};
  const Entry* source = Find(from);
  if (!source) return {false, kFileNotFound};
  // A missing target is no failure: the call then acts as a rename. An unreadable file on either
  // side refuses it.
  const Entry* target = Find(to);
  if (source->readError != 0 || (target && target->readError != 0))
    return {false, kWin32SharingViolation};
  Entry moved = *source;
  files.erase(Key(from));
  files.erase(Key(to));
  Add(to, std::move(moved));
  return {true, 0};
}

CallResult FakeToolSystem::Delete(const std::string& path) {
  if (NextChangeFails()) return {false, failError};
  if (!Find(path)) return {false, kFileNotFound};
  files.erase(Key(path));
  return {true, 0};
}

CallResult FakeToolSystem::ProbeWritable(const std::string& dir) {
  // The probe takes a number in the count of changes although it alters nothing.
  if (NextChangeFails()) return {false, failError};
  return IsDirectory(dir) ? CallResult{true, 0} : CallResult{false, kFileNotFound};
}

std::vector<std::string> FakeToolSystem::SplitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  for (const ArgumentSpan& a : SplitArguments(AnsiCodePage(), line)) args.push_back(a.text);
  return args;
}

std::optional<SystemPath> FakeToolSystem::ReadSystemPath(uint32_t& error) {
  error = systemPathError;
  if (systemPathError != 0) return std::nullopt;
  return systemPath;
}

CallResult FakeToolSystem::WriteSystemPath(const SystemPath& path) {
  // A set systemPathError is tested first, so such a write takes no number in the count of
  // changes.
  if (systemPathError != 0 || NextChangeFails())
    return {false, systemPathError != 0 ? systemPathError : failError};
  systemPath = path;
  return {true, 0};
}

}  // namespace quillmere

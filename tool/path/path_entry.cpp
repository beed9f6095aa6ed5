#include "tool/path/path_entry.h"

#include <vector>

#include "platform/code_page.h"

namespace quillmere {
namespace {

constexpr char kSeparator = ';';
// Longer than any edit takes, short enough that a tool stuck on it is seen.
constexpr uint32_t kLockTimeoutMs = 60000;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Without blanks around it and the quotes that enclose it.
std::string_view Bare(std::string_view text) {
  text = Trimmed(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = Trimmed(text.substr(1, text.size() - 2));
  return text;
}

// The folder in one spelling, case kept: "\" for "/", the root (drive or
// \\server\share) and then the names between single separators, with "."
// and ".." resolved and no separator at the end but the root's. UTF-8, so
// that no "\" is the second byte of a character.
std::string Normal(std::string_view text) {
  std::string path(text);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  std::string root;
  size_t at = 0;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server\share: both names belong to the root.
    at = 2;
    for (int name = 0; name < 2; ++name) {
      while (at < path.size() && path[at] == '\\') ++at;
      const size_t end = std::min(path.find('\\', at), path.size());
      root += "\\" + path.substr(at, end - at);
      at = end;
    }
    root = "\\" + root;
  } else if (path.size() >= 2 && path[1] == ':') {
    root = path.substr(0, 2);
    at = 2;
  }
  const bool unc = !root.empty() && root[0] == '\\';
  const bool rooted = unc || (at < path.size() && path[at] == '\\');
  std::vector<std::string> names;
  while (at <= path.size()) {
    const size_t end = std::min(path.find('\\', at), path.size());
    const std::string name = path.substr(at, end - at);
    if (name == "..") {
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (!rooted) {
        names.push_back(name);
      }
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    at = end + 1;
  }
  std::string result = root;
  if (unc) {
    for (const std::string& name : names) result += "\\" + name;
    return result;
  }
  if (rooted) result += '\\';
  for (size_t i = 0; i < names.size(); ++i) result += (i == 0 ? "" : "\\") + names[i];
  return result;
}

std::string UpperAscii(std::string text) {
  for (char& c : text) c = CodePage::UpperAscii(c);
  return text;
}

struct Entry {
  size_t begin;
  size_t end;
};

std::vector<Entry> Entries(std::string_view path) {
  std::vector<Entry> entries;
  size_t begin = 0;
  // Runs one step past the last character so that the end closes the last entry: "A;;B" gives
  // {0,1}, {2,2}, {3,4}, and an empty path gives {0,0}.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == kSeparator) {
      entries.push_back({begin, i});
      begin = i + 1;
    }
  }
  return entries;
}

bool SameFolder(std::string_view entry, const std::string& folderKey, const FolderKey& key) {
  return !folderKey.empty() && key(entry) == folderKey;
}

}  // namespace

std::string TextFolderKey(std::string_view entry) { return UpperAscii(Normal(Bare(entry))); }

std::string SystemFolderKey(Platform& os, std::string_view entry) {
  const std::string bare(Bare(entry));
  // The system's calls take the ANSI code page: a name it cannot hold is
  // compared by its text alone.
  const std::string ansi = os.locale.Utf8ToAnsi(bare);
  if (os.locale.AnsiToUtf8(ansi) != bare) return TextFolderKey(bare);
  const std::string normal = Normal(os.locale.AnsiToUtf8(os.processes.ExpandEnvironment(ansi)));
  return TextFolderKey(os.locale.AnsiToUtf8(os.places.LongPathName(os.locale.Utf8ToAnsi(normal))));
}

std::optional<std::string> PathWithFolder(std::string_view path, std::string_view folder,
                                          const FolderKey& key) {
  const std::string folderKey = key(folder);
  for (const Entry& e : Entries(path)) {
    if (SameFolder(path.substr(e.begin, e.end - e.begin), folderKey, key)) return std::nullopt;
  }
  std::string result(path);
  // After a ";" that ends the value the entry needs one of its own behind
  // it, so that taking it out again leaves that ";" as it was.
  if (result.empty()) return result.append(folder);
  if (result.back() == kSeparator) return result.append(folder).append(1, kSeparator);
  return result.append(1, kSeparator).append(folder);
}

std::optional<std::string> PathWithoutFolder(std::string_view path, std::string_view folder,
                                             const FolderKey& key) {
  const std::string folderKey = key(folder);
  const std::vector<Entry> entries = Entries(path);
  for (size_t i = entries.size(); i-- > 0;) {
    const Entry& e = entries[i];
    if (!SameFolder(path.substr(e.begin, e.end - e.begin), folderKey, key)) continue;
    size_t begin = e.begin;
    size_t end = e.end;
    if (begin > 0) {
      --begin;  // the ";" before it
    } else if (end < path.size()) {
      ++end;  // the first entry: the ";" after it
    }
    std::string result(path.substr(0, begin));
    return result.append(path.substr(end));
  }
  return std::nullopt;
}

namespace {

constexpr const char* kWhere =
    "the PATH of the system (HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\"
    "Environment, value Path)";

ToolExit CannotEdit(ToolSystem& tool, Platform& os, const std::string& what, uint32_t error) {
  return Fail(tool, ToolExit::kFailed,
              "cannot " + what + " " + kWhere + " (" + SystemError(os, error) +
                  "). Nothing was changed. Run the command as administrator.");
}

ToolExit LockNotHad(ToolSystem& tool, Platform& os, uint32_t error) {
  if (error != kLockTimeout) return CannotEdit(tool, os, "lock", error);
  return Fail(tool, ToolExit::kFailed,
              std::string("another QuillmereTool or setup has been changing ") + kWhere + " for " +
                  std::to_string(kLockTimeoutMs / 1000) +
                  " seconds. Nothing was changed. Let it end (or end it), then run the command "
                  "again.");
}

template <typename Edit>
ToolExit EditPath(ToolSystem& tool, Platform& os, const std::string& folder, Edit edit,
                  const std::string& done, const std::string& nothingToDo, bool record = false) {
  // `done` and `nothingToDo` follow the folder's name. The value is read
  // under the lock, so that an edit of another process that ended just
  // before is in it and stays.
  bool changed = false;
  {
    const Result<std::shared_ptr<void>> lock = tool.registry.HoldSystemPathLock(kLockTimeoutMs);
    if (!lock.ok) return LockNotHad(tool, os, lock.error);
    Result<SystemPath> read = tool.registry.ReadSystemPath();
    if (!read.ok) return CannotEdit(tool, os, "read", read.error);
    SystemPath& path = read.value;
    const FolderKey key = [&os](std::string_view entry) { return SystemFolderKey(os, entry); };
    std::optional<std::string> edited = edit(path.text, os.locale.AnsiToUtf8(folder), key);
    if (edited) {
      if (record) {
        if (const CallResult recorded = tool.registry.RecordPathEntry(folder); !recorded.ok) {
          return Fail(tool, ToolExit::kFailed,
                      "cannot record the PATH entry in Quillmere's entry of \"Programs and "
                      "Features\" (HKLM\\" +
                          std::string(kSetupKey) +
                          ", value PathEntry: " + SystemError(os, recorded.error) +
                          "). Nothing was changed. Run the command as administrator.");
        }
      }
      path.text = std::move(*edited);
      if (const CallResult written = tool.registry.WriteSystemPath(path); !written.ok)
        return CannotEdit(tool, os, "change", written.error);
      changed = true;
    }
  }
  if (!changed) {
    tool.console.Write(folder + " " + nothingToDo + "\n");
    return ToolExit::kDone;
  }
  tool.registry.AnnounceEnvironmentChange();
  tool.console.Write(folder + " " + done + "\n");
  return ToolExit::kDone;
}

}  // namespace

ToolExit AddToPath(ToolSystem& tool, Platform& os, const std::string& folder, bool record) {
  return EditPath(tool, os, folder, PathWithFolder,
                  "is on the system's PATH now: command prompts opened from now on find "
                  "QuillmereTool.",
                  "is on the system's PATH already.", record);
}

ToolExit RemoveFromPath(ToolSystem& tool, Platform& os, const std::string& folder) {
  return EditPath(tool, os, folder, PathWithoutFolder,
                  "is off the system's PATH now (the entry was taken out; the rest is as it was).",
                  "is not on the system's PATH.");
}

}  // namespace quillmere

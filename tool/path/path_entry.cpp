/*
 * Edits a ";"-separated PATH by byte offsets, so that an edit splices the original text and leaves
 * the rest alone. AddToPath and RemoveFromPath pass one of the two pure edits to EditPath, which
 * reads the value, applies the edit and writes only when it returned a string. A nullopt from an
 * edit means nothing to do, and the command still succeeds. Both edits compare through
 * NamesFolder, so they agree on which entries count as the folder.
 */
#include "tool/path/path_entry.h"

#include <vector>

#include "platform/code_page.h"

namespace quillmere {
namespace {

constexpr char kSeparator = ';';

std::string_view Unquoted(std::string_view text) {
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

std::string_view WithoutTrailingBackslashes(std::string_view text) {
  while (text.size() > 1 && text.back() == '\\') text.remove_suffix(1);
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

}  // namespace

bool NamesFolder(std::string_view entry, std::string_view folder) {
  // Quotes go first, since a backslash inside them ends the text only once they are off.
  const std::string_view a = WithoutTrailingBackslashes(Unquoted(entry));
  const std::string_view b = WithoutTrailingBackslashes(Unquoted(folder));
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (CodePage::UpperAscii(a[i]) != CodePage::UpperAscii(b[i])) return false;
  }
  return true;
}

std::optional<std::string> PathWithFolder(std::string_view path, std::string_view folder) {
  for (const Entry& e : Entries(path)) {
    if (NamesFolder(path.substr(e.begin, e.end - e.begin), folder)) return std::nullopt;
  }
  std::string result(path);
  // After a ";" that ends the value the entry needs one of its own behind
  // it, so that taking it out again leaves that ";" as it was.
  if (result.empty()) return result.append(folder);
  // "A;" becomes "A;F;". From a plain "A;F", PathWithoutFolder would take the ";" before F and
  // leave "A".
  if (result.back() == kSeparator) return result.append(folder).append(1, kSeparator);
  return result.append(1, kSeparator).append(folder);
}

std::optional<std::string> PathWithoutFolder(std::string_view path, std::string_view folder) {
  const std::vector<Entry> entries = Entries(path);
  // Searches from the end, where PathWithFolder appends; earlier duplicates stay.
  for (size_t i = entries.size(); i-- > 0;) {
    const Entry& e = entries[i];
    if (!NamesFolder(path.substr(e.begin, e.end - e.begin), folder)) continue;
    size_t begin = e.begin;
    size_t end = e.end;
    // One separator goes with the entry: "A;F;B" gives "A;B" and "F;B" gives "B". A lone "F" has
    // none and leaves an empty string.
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

template <typename Edit>
ToolExit EditPath(ToolSystem& tool, Platform& os, const std::string& folder, Edit edit,
                  const std::string& done, const std::string& nothingToDo) {
  // `done` and `nothingToDo` follow the folder's name.
  Result<SystemPath> read = tool.registry.ReadSystemPath();
  if (!read.ok) return CannotEdit(tool, os, "read", read.error);
  SystemPath& path = read.value;
  // The value is UTF-8, so the folder is converted before the comparison; the messages print it as
  // it was passed in.
  std::optional<std::string> changed = edit(path.text, os.locale.AnsiToUtf8(folder));
  if (!changed) {
    tool.console.Write(folder + " " + nothingToDo + "\n");
    return ToolExit::kDone;
  }
  // Only the text is replaced; what else the read returned is written back as it came.
  path.text = std::move(*changed);
  if (const CallResult written = tool.registry.WriteSystemPath(path); !written.ok)
    return CannotEdit(tool, os, "change", written.error);
  tool.console.Write(folder + " " + done + "\n");
  return ToolExit::kDone;
}

}  // namespace

ToolExit AddToPath(ToolSystem& tool, Platform& os, const std::string& folder) {
  return EditPath(tool, os, folder, PathWithFolder,
                  "is on the system's PATH now: command prompts opened from now on find "
                  "QuillmereTool.",
                  "is on the system's PATH already.");
}

ToolExit RemoveFromPath(ToolSystem& tool, Platform& os, const std::string& folder) {
  return EditPath(tool, os, folder, PathWithoutFolder,
                  "is off the system's PATH now (the entry was taken out; the rest is as it was).",
                  "is not on the system's PATH.");
}

}  // namespace quillmere

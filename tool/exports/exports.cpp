#include "tool/exports/exports.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "startup/exports_step.h"
#include "tool/last/last.h"
#include "tool/preview/preview.h"

namespace quillmere {
namespace {

// One function as the command lists it.
struct Listed {
  const ObjectFunction* function;
  const ObjectFile* object;
};

std::string Arguments(const ObjectFunction& f) {
  return f.argumentBytes ? std::to_string(*f.argumentBytes) + " bytes" : std::string("-");
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Table(const std::vector<Listed>& listed) {
  const std::vector<std::string> heads{"Name", "Object's name", "Arguments", "Object file"};
  std::vector<std::vector<std::string>> rows;
  for (const Listed& l : listed)
    rows.push_back(
        {l.function->callerName, l.function->symbol, Arguments(*l.function), l.object->path});
  std::vector<size_t> widths;
  for (size_t c = 0; c + 1 < heads.size(); ++c) {
    size_t width = heads[c].size();
    for (const auto& row : rows) width = std::max(width, row[c].size());
    widths.push_back(width + 2);
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (size_t c = 0; c + 1 < cells.size(); ++c) out += Padded(cells[c], widths[c]);
    return out + cells.back() + "\n";
  };
  std::string out = line(heads);
  for (const auto& row : rows) out += line(row);
  return out;
}

std::string Def(const std::vector<Listed>& listed) {
  std::string out =
      "; The functions of the objects, as 'QuillmereTool exports --def' lists them\nEXPORTS\n";
  for (const Listed& l : listed)
    out += "  " + DefExportLine(*l.function, l.function->callerName, std::nullopt) + "\n";
  return out;
}

std::string Json(Platform& os, const Listed& l) {
  const ObjectFunction& f = *l.function;
  const nlohmann::ordered_json json{
      {"name", os.locale.AnsiToUtf8(f.callerName)},
      {"symbol", os.locale.AnsiToUtf8(f.symbol)},
      {"argumentBytes", f.argumentBytes ? nlohmann::ordered_json(*f.argumentBytes)
                                        : nlohmann::ordered_json(nullptr)},
      {"object", os.locale.AnsiToUtf8(l.object->path)},
      {"bits", l.object->read.bits}};
  return json.dump();
}

// The object files of the last link, as its folder sees them; nothing when
// no link is recorded (reported).
std::optional<std::vector<ObjectFile>> LastLinkObjects(ToolSystem& tool, Platform& os) {
  const std::optional<LinkRecord> last = LastRecord(tool, os);
  if (!last) return std::nullopt;
  std::optional<InFolder> there;
  Platform seen = InFolder::Seen(os, there, os.locale.Utf8ToAnsi(last->directory));
  std::vector<ObjectFile> objects;
  const std::string line = os.locale.Utf8ToAnsi(last->commandLine);
  const LinkerLine read(seen.files, seen.places, seen.locale, line);
  if (const std::optional<UnreadFile>& unread = read.Unread())
    ReportError(tool, "the response file " + unread->file + " of the last link cannot be read (" +
                          unread->why + "); the object files behind it are not listed.");
  for (const std::string& path : LineObjectFiles(read))
    objects.push_back(ReadObjectFile(seen, path));
  return objects;
}

}  // namespace

ToolExit ShowExports(ToolSystem& tool, Platform& os, const ExportsCall& call) {
  std::vector<ObjectFile> objects;
  const bool last = call.last;
  if (last) {
    std::optional<std::vector<ObjectFile>> found = LastLinkObjects(tool, os);
    if (!found) return ToolExit::kFailed;
    objects = std::move(*found);
  } else {
    for (const std::string& file : call.files) objects.push_back(ReadObjectFile(os, file));
  }
  ToolExit exit = ToolExit::kDone;
  std::vector<Listed> listed;
  for (const ObjectFile& object : objects) {
    const ObjectKind kind = object.read.kind;
    if (kind == ObjectKind::kObject) {
      for (const ObjectFunction& f : object.read.functions) listed.push_back({&f, &object});
      continue;
    }
    // Of the last link's line only the objects count: a resource file is
    // passed over without a word.
    if (last && kind != ObjectKind::kBroken && kind != ObjectKind::kUnreadable) continue;
    const std::string why = kind == ObjectKind::kUnreadable && object.error != 0
                                ? object.read.problem + " (" + SystemError(os, object.error) + ")"
                                : object.read.problem;
    ReportError(tool, object.path + " is skipped: " + why + ".");
    if (kind != ObjectKind::kLibrary) exit = ToolExit::kFailed;
  }
  if (call.json) {
    std::string out;
    for (const Listed& l : listed) out += Json(os, l) + "\n";
    tool.console.Write(out);
  } else if (call.def) {
    tool.console.Write(Def(listed));
  } else if (listed.empty()) {
    tool.console.Write("The object files define no functions for others to use.\n");
  } else {
    tool.console.Write(Table(listed) + std::to_string(listed.size()) +
                       " function(s). [Exports] of Quillmere.inf takes the names of the first "
                       "column, or of the second.\n");
  }
  return exit;
}

}  // namespace quillmere

#include "startup/exports_step.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "config/keys.h"
#include "platform/errors.h"
#include "platform/nearest.h"
#include "startup/after_link.h"
#include "startup/link_plan.h"
#include "startup/refusal.h"

namespace quillmere {
namespace {

// How many of the functions found a refusal lists when none is near the name.
constexpr size_t kNamesListed = 12;

bool EndsWith(const std::string& upper, std::string_view suffix) {
  return upper.size() >= suffix.size() &&
         std::string_view(upper).substr(upper.size() - suffix.size()) == suffix;
}

// The .def file beside the output, named after it: Project1.dll gives
// Project1.exports.def, so that a .def file of the user's own beside it is
// never written over.
std::string DefFileOf(const CodePage& cp, const std::string& output) {
  const size_t slash = cp.FindLast(output, '\\');
  const size_t dot = output.rfind('.');
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (extension ? output.substr(0, dot) : output) + ".exports.def";
}

std::string EntryText(const ExportEntry& entry) { return entry.number + "=" + entry.text; }

// The functions of the line's objects, each under its caller's name and
// under its own.
class FunctionIndex {
 public:
  struct At {
    size_t object;
    size_t function;
    bool operator==(const At&) const = default;
  };

  explicit FunctionIndex(const std::vector<ObjectFile>& objects) : objects_(objects) {
    for (size_t o = 0; o < objects.size(); ++o) {
      const std::vector<ObjectFunction>& functions = objects[o].read.functions;
      for (size_t f = 0; f < functions.size(); ++f) {
        Add(functions[f].callerName, {o, f});
        if (functions[f].symbol != functions[f].callerName) Add(functions[f].symbol, {o, f});
      }
    }
  }

  const std::vector<At>& Find(const std::string& name) const {
    static const std::vector<At> none;
    const auto it = byName_.find(name);
    return it == byName_.end() ? none : it->second;
  }
  const ObjectFunction& Function(At at) const {
    return objects_[at.object].read.functions[at.function];
  }
  const std::string& Object(At at) const { return objects_[at.object].path; }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  void Add(const std::string& name, At at) {
    std::vector<At>& ats = byName_[name];
    if (ats.empty()) names_.push_back(name);
    if (std::find(ats.begin(), ats.end(), at) == ats.end()) ats.push_back(at);
  }

  const std::vector<ObjectFile>& objects_;
  std::unordered_map<std::string, std::vector<At>> byName_;
  std::vector<std::string> names_;
};

std::string NotFoundText(const CodePage& cp, const ExportEntry& entry, const FunctionIndex& index) {
  std::string text = "The entry " + EntryText(entry) +
                     ": no object file of the line defines a function " + entry.name + ".";
  const std::string nearest = Nearest(cp, entry.name, index.Names());
  if (!nearest.empty()) {
    const FunctionIndex::At at = index.Find(nearest).front();
    text += " Did you mean " + nearest + " (" + index.Function(at).symbol + " in " +
            index.Object(at) + ")?";
  } else if (index.Names().empty()) {
    text += " The line's object files define no functions at all.";
  } else {
    std::string names;
    const size_t listed = std::min(index.Names().size(), kNamesListed);
    for (size_t i = 0; i < listed; ++i) names += (i == 0 ? "" : ", ") + index.Names()[i];
    text += " The names found: " + names + (listed < index.Names().size() ? ", ..." : "") + ".";
  }
  return text +
         " Correct the name, or add the object that defines it; 'QuillmereTool exports --last' "
         "lists the functions of the last link's objects.";
}

std::string TwiceText(const ExportEntry& entry, const FunctionIndex& index,
                      const std::vector<FunctionIndex::At>& ats) {
  std::string text =
      "The entry " + EntryText(entry) + ": more than one function answers to " + entry.name + ":";
  for (size_t i = 0; i < ats.size(); ++i)
    text += std::string(i == 0 ? " " : ", ") + index.Function(ats[i]).symbol + " in " +
            index.Object(ats[i]);
  return text + ". Write the object's own name of the one meant (such as " + entry.number + "=" +
         index.Function(ats[0]).symbol + "), or take the other out of the line.";
}

// The section's problems of how each entry is written, and of entries that
// export one name or ordinal twice.
void CheckWritten(ExportsPlan& plan) {
  for (const ExportEntry& entry : plan.entries) {
    if (entry.problem.empty()) continue;
    plan.problems.push_back({FindingCode::kExportWrittenWrong, entry.number, entry.line,
                             "The entry " + EntryText(entry) + " is not written as Name, Name " +
                                 "@Ordinal or ExportedAs=Name: " + entry.problem + "."});
  }
}

void CheckTwiceExported(ExportsPlan& plan) {
  std::unordered_map<std::string, std::string> names;
  std::unordered_map<uint16_t, std::string> ordinals;
  for (const ExportedFunction& f : plan.functions) {
    const ExportEntry& e = f.entry;
    const auto name = names.emplace(f.exportName, e.number);
    const auto ordinal =
        e.ordinal ? ordinals.emplace(*e.ordinal, e.number) : std::pair{ordinals.end(), true};
    if (!name.second || !ordinal.second) {
      const std::string& first = !name.second ? name.first->second : ordinal.first->second;
      const std::string what =
          !name.second ? "the name " + f.exportName : "the ordinal @" + std::to_string(*e.ordinal);
      plan.problems.push_back({FindingCode::kExportWrittenWrong, e.number, e.line,
                               "The entry " + EntryText(e) + " exports " + what + ", which entry " +
                                   first + " exports already. Give each " +
                                   "function its own name and ordinal."});
    }
  }
}

std::string DefText(const ExportsPlan& plan, const std::string& output) {
  std::string text = "; The exports of " + output + ", written by Quillmere before each link\r\n" +
                     "; from [Exports] of " + plan.configFile +
                     ": change them there.\r\nEXPORTS\r\n";
  for (const ExportedFunction& f : plan.functions)
    text += "  " + DefExportLine(f.function, f.exportName, f.entry.ordinal) + "\r\n";
  return text;
}

// The first entry's line: where the section's own problems are told.
int FirstLine(const ExportsPlan& plan) {
  return plan.entries.empty() ? 0 : plan.entries.front().line;
}

void FindEntries(const CodePage& cp, const std::vector<ObjectFile>& objects, ExportsPlan& plan) {
  const FunctionIndex index(objects);
  for (const ExportEntry& entry : plan.entries) {
    if (!entry.problem.empty()) continue;
    const std::vector<FunctionIndex::At>& ats = index.Find(entry.name);
    if (ats.empty()) {
      plan.problems.push_back(
          {FindingCode::kExportNotFound, entry.number, entry.line, NotFoundText(cp, entry, index)});
    } else if (ats.size() > 1) {
      plan.problems.push_back({FindingCode::kExportDefinedTwice, entry.number, entry.line,
                               TwiceText(entry, index, ats)});
    } else {
      const ObjectFunction& function = index.Function(ats[0]);
      plan.functions.push_back({entry, function, index.Object(ats[0]),
                                entry.exportedAs.empty() ? function.callerName : entry.exportedAs});
    }
  }
}

}  // namespace

std::vector<std::string> LineObjectFiles(const LinkerLine& line) {
  std::vector<std::string> files;
  for (const std::string& argument : line.Arguments()) {
    if (argument.empty() || LinkerOptionOf(line.Cp(), argument) ||
        EndsWith(line.Cp().Upper(argument), ".LIB"))
      continue;
    files.push_back(argument);
  }
  return files;
}

ObjectFile ReadObjectFile(Platform& os, const std::string& path) {
  ObjectFile object;
  const Result<std::string> full = os.places.FullPathName(path);
  object.path = full.ok ? full.value : path;
  Result<std::unique_ptr<FileReader>> opened = os.files.OpenForReading(object.path);
  if (!opened.ok) {
    object.error = opened.error;
    object.read.kind = ObjectKind::kUnreadable;
    object.read.problem = "cannot be read";
    return object;
  }
  object.read = ReadObjectFunctions(*opened.value);
  return object;
}

std::string DefExportLine(const ObjectFunction& function, const std::string& name,
                          std::optional<uint16_t> ordinal) {
  // The linkers put "_" in front of an x86 name that shows no decoration of
  // its own, and take a stdcall, fastcall or C++ name as it is.
  const std::string& own =
      function.decoration == Decoration::kCdecl ? function.callerName : function.symbol;
  return name + " = " + own + (ordinal ? " @" + std::to_string(*ordinal) : std::string());
}

Changes PlanExports(Platform& os, const ConfigFile& file, TokenList& tokens, ExportsPlan& plan) {
  plan = {};
  plan.entries = ReadExports(file);
  if (plan.entries.empty()) return {};
  plan.configFile = file.Path();
  const CodePage cp = os.locale.AnsiCodePage();
  const std::string line = tokens.Rebuild(cp);
  const LinkerLine read(os.files, os.places, os.locale, line);
  std::optional<std::string> def;
  for (const std::string& argument : read.Arguments()) {
    const std::optional<LinkerOption> option = LinkerOptionOf(cp, argument);
    if (option && option->name == "DLL") plan.dll = true;
    if (option && option->name == "DEF") def = argument;
  }
  CheckWritten(plan);
  if (const std::optional<UnreadFile>& unread = read.Unread()) {
    plan.problems.push_back(
        {FindingCode::kExportsObjectUnread, "", FirstLine(plan),
         "The response file " + unread->file + " of the line cannot be read (" + unread->why +
             "), so Quillmere cannot tell which object files the linker reads."});
  }
  if (def) {
    plan.problems.push_back(
        {FindingCode::kExportsWithDef, "", FirstLine(plan),
         "The line has " + *def +
             " already, and [Exports] has Quillmere write the .def file "
             "itself. Keep one: take " +
             *def +
             " out of the line (or the entry of Quillmere.inf that "
             "adds it), or take [Exports] out and list the functions in that file."});
  }
  std::vector<ObjectFile> objects;
  for (const std::string& path : LineObjectFiles(read)) {
    ObjectFile object = ReadObjectFile(os, path);
    const ObjectKind kind = object.read.kind;
    if (kind == ObjectKind::kUnreadable || kind == ObjectKind::kBroken) {
      const std::string why = kind == ObjectKind::kUnreadable && object.error != 0
                                  ? SystemWords(os, object.error)
                                  : object.read.problem;
      plan.problems.push_back(
          {FindingCode::kExportsObjectUnread, "", FirstLine(plan),
           "The object file " + object.path + " cannot be read as one (" + why +
               "), so Quillmere cannot tell which functions it defines. Compile it again, or "
               "correct its name on the line."});
    }
    if (kind == ObjectKind::kObject) objects.push_back(std::move(object));
  }
  FindEntries(cp, objects, plan);
  CheckTwiceExported(plan);
  if (!plan.problems.empty()) return {};
  const std::string output = OutputImage(os, read);
  if (output.empty()) {
    plan.problems.push_back({FindingCode::kExportsObjectUnread, "", FirstLine(plan),
                             "The line names no output (/OUT:) and no object file, so Quillmere "
                             "cannot tell where to write the .def file of [Exports]."});
    return {};
  }
  plan.defFile = DefFileOf(cp, output);
  plan.defText = DefText(plan, output);
  const std::string option = "/DEF:" + plan.defFile;
  tokens.Insert(option, tokens.Count());
  std::string names;
  for (const ExportedFunction& f : plan.functions)
    names += (names.empty() ? "" : ", ") + f.exportName;
  return {{Pass::kExports, names, std::nullopt, option, tokens.Count() - 1}};
}

std::optional<Refusal> ExportsRefusal(Platform& /*os*/, const LinkPlan& plan) {
  const ExportsPlan& exports = plan.exports;
  if (exports.problems.empty()) return std::nullopt;
  const ExportsProblem& p = exports.problems.front();
  const uint32_t code =
      p.code == FindingCode::kExportNotFound || p.code == FindingCode::kExportDefinedTwice
          ? kWin32ProcNotFound
          : kWin32InvalidData;
  std::string text = p.text;
  if (exports.problems.size() > 1)
    text += " (" + std::to_string(exports.problems.size() - 1) +
            " more; 'QuillmereTool check --last' lists them all.)";
  const std::string key = p.entry.empty() ? exports.entries.front().number : p.entry;
  return Refusal{" reading [Exports] of " + exports.configFile +
                     (p.line > 0 ? ", line " + std::to_string(p.line) : std::string()),
                 code, text,
                 ValueSource{exports.configFile, SectionOf(Key::kExports), key, p.line}};
}

std::optional<LinkResult> WriteExportsFile(Platform& os, const LinkPlan& plan) {
  const ExportsPlan& exports = plan.exports;
  if (exports.defFile.empty()) return std::nullopt;
  if (ReadBytes(os.files, exports.defFile) == exports.defText) return std::nullopt;
  const std::string temporary = exports.defFile + "." + std::to_string(os.processes.ProcessId()) +
                                "-" + std::to_string(os.clock.TickCount()) + ".tmp";
  CallResult written = os.files.WriteNewFile(temporary, exports.defText);
  if (written.ok) {
    written = os.files.MoveFileOver(temporary, exports.defFile);
    if (!written.ok) os.files.RemoveFile(temporary);
  }
  if (written.ok) return std::nullopt;
  const std::string why = SystemWords(os, written.error);
  return LinkResult{
      written.error != 0 ? written.error : 1, LinkOutcome::kFailed,
      ShowError(os, " writing '" + exports.defFile + "'", static_cast<int32_t>(written.error),
                "The .def file of [Exports] cannot be written (" + why +
                    "), so the linker does not run. Make its folder writable, or close what holds "
                    "the file.")};
}

}  // namespace quillmere

#include "startup/after_link.h"

#include <optional>
#include <string_view>
#include <utility>

#include "config/config_file.h"
#include "platform/text.h"
#include "startup/image_step.h"
#include "tokenizer/linker_line.h"

namespace quillmere {
namespace {

bool EndsWith(const std::string& upper, std::string_view suffix) {
  return upper.size() >= suffix.size() &&
         std::string_view(upper).substr(upper.size() - suffix.size()) == suffix;
}

// The name the linker gives the image when the line names none: the first
// object file's, with the extension of the image's kind.
std::string DefaultImageName(const CodePage& cp, const std::string& object, bool dll) {
  const size_t slash = cp.FindLast(object, '\\');
  std::string name = slash == std::string::npos ? object : object.substr(slash + 1);
  if (const size_t colon = name.find(':'); colon != std::string::npos) name.erase(0, colon + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name + (dll ? ".dll" : ".exe");
}

// The program a command line starts: its first word, quoted or up to a blank,
// as the system reads it (TailStart).
std::string ProgramName(std::string_view line) {
  std::string_view name = line.substr(0, TailStart(line));
  while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
  if (!name.empty() && name.front() == '"') name.remove_prefix(1);
  if (!name.empty() && name.back() == '"') name.remove_suffix(1);
  return std::string(name);
}

// The Quillmere.inf, the entry and the line that hold the command.
ValueSource SourceOf(const LinkPlan& plan, size_t index) {
  return {plan.configFile, SectionOf(Key::kAfterLink), std::to_string(index + 1),
          plan.settings.afterLink[index].line};
}

// The system seen through texts in UTF-8, for the image's path in any
// characters: its paths are made whole in UTF-8, and the UTF-8 bytes are
// read as those of a code page of one byte per character, as a line's
// structure (blanks, quotes, slashes) is plain ASCII in both.
class Utf8View : public Places, public Locale {
 public:
  explicit Utf8View(Platform& os)
      : os_(os), platform_(os.files, *this, os.reader, os.processes, os.ui, os.clock, *this) {}
  Platform& View() { return platform_; }

  std::string ExecutablePath() override {
    return os_.locale.AnsiToUtf8(os_.places.ExecutablePath());
  }
  std::optional<std::string> CurrentDirectory() override {
    const std::optional<std::string> folder = os_.places.CurrentDirectory();
    if (!folder) return std::nullopt;
    return os_.locale.AnsiToUtf8(*folder);
  }
  Result<std::string> FullPathName(const std::string& path) override {
    return os_.places.FullPathNameUtf8(path);
  }
  Result<std::string> FullPathNameUtf8(const std::string& path) override {
    return os_.places.FullPathNameUtf8(path);
  }
  std::string LongPathName(const std::string& path) override { return path; }
  std::optional<std::string> FindProgram(const std::string& name) override {
    const std::optional<std::string> found = os_.places.FindProgram(os_.locale.Utf8ToAnsi(name));
    if (!found) return std::nullopt;
    return os_.locale.AnsiToUtf8(*found);
  }
  CodePage AnsiCodePage() override { return CodePage(); }
  std::string SystemMessage(uint32_t code) override { return os_.locale.SystemMessage(code); }
  std::string AnsiToUtf8(const std::string& text) override { return text; }
  std::string Utf8ToAnsi(const std::string& text) override { return text; }

 private:
  Platform& os_;
  Platform platform_;
};

// The image's path in UTF-8, from the line as the caller wrote it.
std::string ExactImage(Platform& os) {
  Utf8View utf8(os);
  Platform& view = utf8.View();
  const LinkerLine line(view.files, view.places, view.locale, os.processes.CommandLineTailUtf8());
  return OutputImage(view, line);
}

// QUILLMERE_OUT: the image's path as the caller wrote it. A line whose
// characters the ANSI code page cannot hold reached the linker as received
// (rules that would rewrite it refuse the link), so the path is read from
// that line, and set in the commands' wide environment.
void SetOutputVariable(Platform& os, const LinkPlan& plan) {
  if (os.processes.CommandLineTailIsExact()) {
    const LinkerLine line(os.files, os.places, os.locale, plan.commandLine);
    os.processes.SetEnvironment(kOutputVariable, OutputImage(os, line));
    return;
  }
  os.processes.SetEnvironmentUtf8(kOutputVariable, ExactImage(os));
}

}  // namespace

std::string OutputImage(Platform& os, const LinkerLine& line) {
  const CodePage& cp = line.Cp();
  std::optional<std::string> out, firstObject;
  bool dll = false;
  for (const std::string& argument : line.Arguments()) {
    const std::optional<LinkerOption> option = LinkerOptionOf(cp, argument);
    if (!option) {
      if (!firstObject && EndsWith(cp.Upper(argument), ".OBJ")) firstObject = argument;
    } else if (option->name == "OUT" && option->value && !option->value->empty()) {
      out = option->value;
    } else if (option->name == "DLL") {
      dll = true;
    }
  }
  if (!out && !firstObject) return {};
  const std::string name = out ? *out : DefaultImageName(cp, *firstObject, dll);
  const Result<std::string> full = os.places.FullPathName(name);
  return full.ok ? full.value : name;
}

std::string ImagePath(Platform& os, const LinkerLine& line) {
  if (os.processes.CommandLineTailIsExact()) return OutputImage(os, line);
  const std::string exact = ExactImage(os);
  if (exact.empty()) return {};
  return os.files.AnsiPathOf(exact).value_or(OutputImage(os, line));
}

std::string UnreadText(Platform& os, const UnreadFile& unread) {
  const Result<std::string> full = os.places.FullPathName(unread.file);
  return "The response file " + (full.ok ? full.value : unread.file) + " (@" + unread.file +
         " on the command line) cannot be read: " + unread.why +
         (unread.why.ends_with('.') ? "" : ".");
}

LinkResult UnreadLineFailure(Platform& os, const LinkPlan& plan, const UnreadFile& unread,
                             std::string_view step) {
  ShowError(os, " after the link, in " + std::string(step) + " of " + plan.configFile,
            static_cast<int32_t>(unread.error),
            UnreadText(os, unread) + " Quillmere cannot tell which options the linker read, so " +
                std::string(step) + " did not run, and the link fails. Make the file readable, " +
                "and link again.");
  return {unread.error != 0 ? unread.error : 1, LinkOutcome::kFailed};
}

std::optional<std::string> CommandProgram(Platform& os, std::string_view line) {
  const std::string program = ProgramName(line);
  if (program.empty()) return std::nullopt;
  return os.places.FindProgram(program);
}

std::vector<Command> AfterLinkCommands(Platform& os, const LinkPlan& plan) {
  std::vector<Command> commands;
  if (plan.settings.afterLink.empty()) return commands;
  SetOutputVariable(os, plan);
  for (size_t i = 0; i < plan.settings.afterLink.size(); ++i) {
    Command command;
    command.commandLine =
        TrimAtNul(os.processes.ExpandEnvironment(plan.settings.afterLink[i].command));
    command.program = CommandProgram(os, command.commandLine).value_or("");
    command.source = SourceOf(plan, i);
    commands.push_back(std::move(command));
  }
  return commands;
}

LinkResult RunAfterLink(Platform& os, const LinkPlan& plan, const LinkResult& linked,
                        AfterLinkReport& report) {
  if (linked.outcome != LinkOutcome::kLinked) return linked;
  ImageStepResult image = ApplyImage(os, plan);
  report.changes = std::move(image.changes);
  if (image.failure) return *image.failure;
  if (plan.settings.afterLink.empty()) return linked;
  const LinkerLine line(os.files, os.places, os.locale, plan.commandLine);
  if (line.Unread()) return UnreadLineFailure(os, plan, *line.Unread(), "[AfterLink]");
  const LinkRequest link = plan.Request();
  const std::vector<Command> commands = AfterLinkCommands(os, plan);
  const CommandsResult ran =
      RunCommands(os, {commands, link.logFile, link.timeoutMs, link.sources.logFile});
  for (size_t i = 0; i < ran.runs.size(); ++i) {
    report.commands.push_back({commands[i].commandLine, ran.runs[i].exitCode,
                               ran.runs[i].milliseconds, ran.runs[i].reportMs});
  }
  LinkResult result = ran.result;
  result.outputTail = linked.outputTail;  // what the linker wrote, not the commands
  return result;
}

}  // namespace quillmere

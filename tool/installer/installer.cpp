#include "tool/installer/installer.h"

#include <vector>

#include "paths/paths.h"
#include "platform/product.h"
#include "tool/check/inf_check.h"
#include "tool/common/report.h"
#include "tool/last/last.h"

namespace quillmere {
namespace {

// A later run finds what a killed run left by these two names alone, so after a change of name the
// files left under the former one would go unnoticed.
constexpr const char* kFreshName = "LINK.EXE.quillmere-new";
constexpr const char* kOldName = "LINK.EXE.quillmere-old";

// The files of a linker folder that installing touches. The two scratch names
// hold the new LINK.EXE before it takes its place, and the old one after.
struct Folder {
  // `name` keeps the folder as it was given, for messages and for the commands they suggest; the
  // other members are full paths. All of them lie in the one folder, so the renames between them
  // stay on one volume.
  Folder(const CodePage& cp, const std::string& dir)
      : name(dir),
        link(AddBackslash(cp, dir) + kInstalledName),
        link0(AddBackslash(cp, dir) + kDefaultLinkerName),
        fresh(AddBackslash(cp, dir) + kFreshName),
        old(AddBackslash(cp, dir) + kOldName),
        inf(AddBackslash(cp, dir) + kConfigFileName) {}
  std::string name, link, link0, fresh, old, inf;
};

// What lies in the folder under the four names.
struct Survey {
  // A snapshot: a rename or delete makes it stale. Code that runs after a move, such as Update and
  // RemoveLeftovers, therefore identifies the files again instead of using it.
  FileIdentity link, link0, fresh, old;
};

// The order of the calls must match the order of Survey's members, because the result is filled by
// position.
Survey SurveyFolder(FileSystem& files, const Folder& f) {
  return {Identify(files, f.link), Identify(files, f.link0), Identify(files, f.fresh),
          Identify(files, f.old)};
}

// An unreadable file gives false here, just as a missing one does, so false does not mean that the
// file is another program.
bool IsQuillmereFile(const FileIdentity& id) { return id.kind == FileKind::kQuillmere; }

// Every state the folder can be in, those that an install or uninstall killed
// between two of its steps leaves included.
enum class State {
  kNotInstalled,          // LINK.EXE another program, no LINK0.EXE
  kInstalled,             // LINK.EXE Quillmere, LINK0.EXE the real linker
  // Left by a kill between the second and third moves of InstallSteps: LINK.EXE has been renamed
  // away and the fresh copy has not yet taken its name.
  kInstallInterrupted,    // no LINK.EXE, the real linker LINK0.EXE, the new Quillmere beside
  // Left by a kill between the two renames of UninstallSteps. A kill after the second rename gives
  // kNotInstalled instead, with the old Quillmere as a leftover.
  kUninstallInterrupted,  // no LINK.EXE, the real linker LINK0.EXE, the old Quillmere beside
  kLinkMissing,           // no LINK.EXE, the real linker LINK0.EXE
  kRealLinkerLost,        // LINK0.EXE is Quillmere: no real linker is left
  kRealLinkerMissing,     // LINK.EXE Quillmere, no LINK0.EXE
  kLink0Beside,           // LINK.EXE another program, and a LINK0.EXE beside it
  kNoLinker,              // neither LINK.EXE nor LINK0.EXE
  kUnreadable,            // LINK.EXE or LINK0.EXE cannot be read
};

// LINK.EXE decides first, then LINK0.EXE; the scratch files count only when LINK.EXE is missing
// and LINK0.EXE is another program. A fresh copy beside an existing LINK.EXE therefore does not
// show in the state, and callers look for such leftovers themselves. Example: link kMissing, link0
// kOther and old kQuillmere give kUninstallInterrupted, provided fresh is not Quillmere.
State Classify(const Survey& s) {
  // This test has to come first: below, a LINK0.EXE that is neither missing nor Quillmere passes
  // for the real linker, and an unreadable one would too.
  if (s.link.kind == FileKind::kUnreadable || s.link0.kind == FileKind::kUnreadable)
    return State::kUnreadable;
  switch (s.link.kind) {
    case FileKind::kOther:
      return s.link0.kind == FileKind::kMissing ? State::kNotInstalled : State::kLink0Beside;
    case FileKind::kQuillmere:
      if (s.link0.kind == FileKind::kMissing) return State::kRealLinkerMissing;
      return IsQuillmereFile(s.link0) ? State::kRealLinkerLost : State::kInstalled;
    // Unreadable files have been dealt with above, so this is the missing LINK.EXE, which the
    // tests after the switch sort out.
    default:
      break;
  }
  if (s.link0.kind == FileKind::kMissing) return State::kNoLinker;
  if (IsQuillmereFile(s.link0)) return State::kRealLinkerLost;
  // From here on LINK0.EXE is another program. If both scratch files are Quillmere, the fresh one
  // wins and the folder counts as an interrupted install.
  if (IsQuillmereFile(s.fresh)) return State::kInstallInterrupted;
  if (IsQuillmereFile(s.old)) return State::kUninstallInterrupted;
  return State::kLinkMissing;
}

// A link through LINK.EXE runs the real linker in these states.
bool LinksWork(State state) {
  // kLink0Beside belongs here because LINK.EXE itself is another program there; the LINK0.EXE
  // beside it blocks an install but not a link.
  return state == State::kNotInstalled || state == State::kInstalled ||
         state == State::kLink0Beside;
}

// Begins with a space because it is appended to a finished sentence.
constexpr const char* kNothingChanged = " Nothing was changed.";

// The message ends by saying that nothing was changed, so a caller must have undone its earlier
// moves first. Where the undoing itself fails, InstallSteps and UninstallSteps call Fail directly
// and say where the files are.
ToolExit StepFailed(ToolSystem& tool, Platform& os, const std::string& step, const CallResult& r) {
  return Fail(tool, ToolExit::kFailed,
              "could not " + step + " (" + SystemError(os, r.error) + ")." + kNothingChanged);
}

// Why `path` is not Quillmere, for a refusal.
std::string NotQuillmere(Platform& os, const std::string& path, const FileIdentity& id) {
  // Each text is a whole sentence with its full stop, so that callers can append kNothingChanged.
  // The error number is used only for kUnreadable, the one kind for which Identify fills it in.
  switch (id.kind) {
    case FileKind::kMissing:
      return path + " was not found.";
    case FileKind::kUnreadable:
      return path + " cannot be read (" + SystemError(os, id.error) + ").";
    default:
      return path + " is not Quillmere.";
  }
}

std::string Quote(const std::string& dir) { return '"' + dir + '"'; }

// How to get the real linker back once no copy of it is left in the folder.
std::string RealLinkerBack(const Folder& f) {
  // This overload only builds advice; the one further down, which takes the tool and the platform,
  // does the rename. The advice ends with install because, once LINK0.EXE is the real linker,
  // Classify gives a state that install accepts.
  return " Copy the real linker (LINK.EXE from a backup, or from the environment's setup disk) "
         "into " +
         f.name + " as LINK0.EXE, in place of what is there; then run 'QuillmereTool install " +
         Quote(f.name) + "'.";
}

// Install and Uninstall call this after their refusals and before their first move, so an
// unwritable folder is reported before a file has been touched.
ToolExit CheckWritable(ToolSystem& tool, Platform& os, const Folder& f) {
  if (const CallResult r = os.files.ProbeWritable(f.name); !r.ok) {
    return Fail(
        tool, ToolExit::kFailed,
        "cannot write in " + f.name + " (" + SystemError(os, r.error) + ")." + kNothingChanged);
  }
  return ToolExit::kDone;
}

// A copy being written is written all the time: one untouched for this long
// was left by a run that was killed.
constexpr int64_t kBrokenOffRestMs = 60 * 1000;

// A copy of `source` that broke off when the tool was killed: the start of
// it, untouched for `restingMs` at least.
bool BrokenOffCopy(FileSystem& files, const std::string& path, const std::string& source,
                   int64_t restingMs = 0) {
  if (source.empty()) return false;
  const FileContent part = files.ReadWholeFile(path);
  const std::optional<std::string> whole = ReadBytes(files, source);
  return part.result.ok && whole && part.bytes.size() < whole->size() &&
         whole->compare(0, part.bytes.size(), part.bytes) == 0 && part.sinceWriteMs >= restingMs;
}

// Makes a scratch name free: a copy of Quillmere there (whole, or the start of
// the one beside the tool) was left by a run that was killed and goes; any
// other file is the user's, and stays.
ToolExit FreeScratch(ToolSystem& tool, Platform& os, const std::string& path,
                     const FileIdentity& id, const std::string& source = {}) {
  // `id` must describe the file as it is now, since it decides whether the file is deleted.
  // Without a `source`, only a whole Quillmere is removed; Uninstall relies on that for the old
  // name, which is filled by a rename and so holds no half-written copy.
  if (id.kind == FileKind::kMissing) return ToolExit::kDone;
  if (!IsQuillmereFile(id) && (source.empty() || !BrokenOffCopy(os.files, path, source))) {
    return Fail(tool, ToolExit::kFailed,
                path + " is in the way: it is not Quillmere, so it is left as it is. " +
                    "Remove it, then run the command again.");
  }
  if (const CallResult r = os.files.RemoveFile(path); !r.ok)
    return StepFailed(tool, os, "remove " + path, r);
  return ToolExit::kDone;
}

// Removes the copies of Quillmere that killed runs left under the scratch
// names, whole or, a minute after they broke off, the start of the `source`
// beside the tool; other files there are the user's. Only a notice when it
// fails. True when it removed one.
// `withOld` false: LINK.EXE.quillmere-old is this run's own and left alone.
bool RemoveLeftovers(ToolSystem& tool, Platform& os, const Folder& f, bool withOld = true,
                     const std::string& source = {}) {
  bool removed = false;
  for (const std::string* path : {&f.fresh, &f.old}) {
    if (path == &f.old && !withOld) continue;
    if (!IsQuillmereFile(Identify(os.files, *path)) &&
        !BrokenOffCopy(os.files, *path, source, kBrokenOffRestMs))
      continue;
    if (const CallResult r = os.files.RemoveFile(*path); !r.ok) {
      tool.console.Write(*path + " (a copy of Quillmere) could not be removed (" +
                         SystemError(os, r.error) + "): remove it by hand.\n");
    } else {
      tool.console.Write("Removed " + *path +
                         ", a copy of Quillmere that an interrupted run left.\n");
      removed = true;
    }
  }
  return removed;
}

// Goes by the presence of the file alone; whether its content works is for CheckInfBeside, which
// Status calls right after this.
void ReportInf(ToolSystem& tool, Platform& os, const Folder& f) {
  if (os.files.OrdinaryFileExists(f.inf)) {
    tool.console.Write(
        "Quillmere.inf lies beside it (" + f.inf +
        "): the environment names VBAEXE6.LIB of this folder as an input file, so every "
        "project whose object files have none beside them links with it, even over one "
        "in the current folder.\n");
  } else {
    tool.console.Write("No Quillmere.inf lies beside it.\n");
  }
}

// A Quillmere.inf beside LINK.EXE that fails every link that uses it: its
// errors, as check reports them. False when it does.
bool CheckInfBeside(ToolSystem& tool, Platform& os, const Folder& f) {
  // No file counts as success, since there is nothing that could fail a link.
  if (!os.files.OrdinaryFileExists(f.inf)) return true;
  const std::optional<std::string> bytes = ReadBytes(os.files, f.inf);
  if (!bytes) {
    tool.console.Write("It cannot be read: every link that uses it fails.\n");
    return false;
  }
  std::vector<Finding> findings = CheckInf(os, f.inf, *bytes, nullptr);
  // The count is taken before the findings that are not errors are dropped, so the two sizes can
  // be compared below. With 3 findings of which 1 is an error, that error is printed and 3 > 1
  // adds the pointer to check; with 2 findings and no error, only the pointer is printed and the
  // result is true.
  const size_t all = findings.size();
  std::erase_if(findings, [](const Finding& finding) { return !finding.error; });
  for (const Finding& finding : findings) tool.console.Write(FormatFinding(f.inf, finding) + "\n");
  if (!findings.empty()) tool.console.Write("Every link that uses it fails.\n");
  if (all > findings.size())
    tool.console.Write("'QuillmereTool check " + Quote(f.inf) +
                       "' lists what else it finds there.\n");
  return findings.empty();
}

// The three moves of a first install; each failure undoes the ones before it.
ToolExit InstallSteps(ToolSystem& tool, Platform& os, const std::string& source, const Folder& f) {
  // The slow step comes first, while LINK.EXE is still in its place, so a kill during the copy
  // leaves the folder linking as before. The failure path deletes `f.fresh` whatever it is, so
  // callers must have freed that name with FreeScratch, or a user's file could be lost.
  if (const CallResult r = os.files.CopyNew(source, f.fresh); !r.ok) {
    os.files.RemoveFile(f.fresh);  // a copy that broke off may have left a part
    return StepFailed(tool, os, "copy " + source + " to " + f.fresh, r);
  }
  // From this rename until the next one there is no LINK.EXE, and a kill in between gives
  // kInstallInterrupted.
  if (const CallResult r = os.files.RenameFile(f.link, f.link0); !r.ok) {
    os.files.RemoveFile(f.fresh);
    return StepFailed(tool, os, "rename " + f.link + " to LINK0.EXE", r);
  }
  if (const CallResult r = os.files.RenameFile(f.fresh, f.link); !r.ok) {
    // The real linker goes back before the copy is removed, so the time without a LINK.EXE stays
    // short. `r` still holds the first error, and that is the one reported.
    const CallResult back = os.files.RenameFile(f.link0, f.link);
    os.files.RemoveFile(f.fresh);
    // Both renames failed, so the real linker is left under the name LINK0.EXE and the message
    // must not claim that nothing was changed.
    if (!back.ok) {
      return Fail(tool, ToolExit::kFailed,
                  "could not put Quillmere in place (" + SystemError(os, r.error) +
                      "), nor rename the real linker back (" + SystemError(os, back.error) +
                      "). The real linker is " + f.link0 + ": rename it to LINK.EXE by hand.");
    }
    return StepFailed(tool, os, "rename " + f.fresh + " to LINK.EXE", r);
  }
  return ToolExit::kDone;
}

// Puts a copy of `source` in the place of LINK.EXE in one step, so that
// LINK.EXE is never missing; LINK0.EXE is not touched.
ToolExit PutInPlace(ToolSystem& tool, Platform& os, const std::string& source, const Folder& f) {
  // Needs the fresh name freed beforehand, as InstallSteps does, because a failure deletes what
  // lies there. A failure of either step leaves LINK.EXE as it was, which is missing when Install
  // calls this for kLinkMissing.
  if (const CallResult r = os.files.CopyNew(source, f.fresh); !r.ok) {
    os.files.RemoveFile(f.fresh);
    return StepFailed(tool, os, "copy " + source + " to " + f.fresh, r);
  }
  if (const CallResult r = os.files.MoveFileOver(f.fresh, f.link); !r.ok) {
    os.files.RemoveFile(f.fresh);
    return StepFailed(tool, os, "put " + f.fresh + " in the place of LINK.EXE", r);
  }
  return ToolExit::kDone;
}

std::string Version(const FileIdentity& id) { return "Quillmere " + id.version; }

// LINK.EXE is Quillmere: made the Quillmere beside the tool unless it is that
// one already, byte for byte.
bool SameContent(FileSystem& files, const std::string& a, const std::string& b) {
  // The `first &&` guard matters: two files that cannot be read would both give an empty optional,
  // and those compare equal. With the guard, an unreadable file on either side means "not the
  // same".
  const std::optional<std::string> first = ReadBytes(files, a);
  return first && first == ReadBytes(files, b);
}

// True when the version `a` (numbers joined by ".") is below `b`, number by
// number; a missing number counts as 0, a text that is no number as 0.
bool OlderVersion(std::string_view a, std::string_view b) {
  const auto next = [](std::string_view& text) {
    uint64_t number = 0;
    while (!text.empty() && text.front() != '.') {
      if (text.front() >= '0' && text.front() <= '9')
        number = number * 10 + static_cast<uint64_t>(text.front() - '0');
      text.remove_prefix(1);
    }
    if (!text.empty()) text.remove_prefix(1);
    return number;
  };
  while (!a.empty() || !b.empty()) {
    const uint64_t x = next(a), y = next(b);
    if (x != y) return x < y;
  }
  return false;
}

ToolExit Update(ToolSystem& tool, Platform& os, const std::string& source,
                const FileIdentity& newer, const Folder& f, const std::string& done) {
  const FileIdentity installed = Identify(os.files, f.link);
  if (SameContent(os.files, f.link, source)) {
    const bool removed = RemoveLeftovers(tool, os, f, true, source);
    tool.console.Write(done.empty() ? Version(installed) + " is already installed in " + f.name +
                                          (removed ? ".\n" : "; nothing was changed.\n")
                                    : done);
    return ToolExit::kDone;
  }
  if (const ToolExit code = FreeScratch(tool, os, f.fresh, Identify(os.files, f.fresh), source);
      code != ToolExit::kDone)
    return code;
  if (const ToolExit code = PutInPlace(tool, os, source, f); code != ToolExit::kDone) {
    if (!done.empty()) tool.console.Write(done);
    return code;
  }
  RemoveLeftovers(tool, os, f);
  const std::string unchanged = ", the real linker LINK0.EXE is unchanged.\n";
  if (OlderVersion(newer.version, installed.version)) {
    tool.console.Write(done + "Replaced " + Version(installed) + " with the older " +
                       newer.version + " in " + f.name + ": LINK.EXE is Quillmere " +
                       newer.version + unchanged);
    return ToolExit::kDone;
  }
  tool.console.Write(done + "Updated " + Version(installed) + " to " + newer.version +
                     (installed.version == newer.version ? " (another build)" : "") + " in " +
                     f.name + ": LINK.EXE is the new Quillmere" + unchanged);
  return ToolExit::kDone;
}

ToolExit FirstInstall(ToolSystem& tool, Platform& os, const std::string& source,
                      const FileIdentity& newer, const Folder& f, const Survey& s) {
  // The survey's `s.fresh` is still valid, because nothing has been moved since it was taken. This
  // also clears the part of a copy that an earlier killed install left.
  if (const ToolExit code = FreeScratch(tool, os, f.fresh, s.fresh, source);
      code != ToolExit::kDone)
    return code;
  if (const ToolExit code = InstallSteps(tool, os, source, f); code != ToolExit::kDone) return code;
  // The fresh name is empty again by now, so what this can find is an old Quillmere from an
  // uninstall killed before its last step.
  RemoveLeftovers(tool, os, f);
  tool.console.Write("Installed " + Version(newer) + " in " + f.name +
                     ": LINK.EXE is Quillmere, the real linker is LINK0.EXE.\n");
  ReportInf(tool, os, f);
  return ToolExit::kDone;
}

// The moves of an uninstall; the old LINK.EXE is kept until the real linker
// is back in its place.
ToolExit UninstallSteps(ToolSystem& tool, Platform& os, const Folder& f) {
  // The old name must be free, which Uninstall sees to with FreeScratch. Nothing precedes this
  // rename, so its failure needs no undoing.
  if (const CallResult r = os.files.RenameFile(f.link, f.old); !r.ok) {
    return StepFailed(tool, os, "rename " + f.link + " to " + f.old, r);
  }
  if (const CallResult r = os.files.RenameFile(f.link0, f.link); !r.ok) {
    // Puts Quillmere back so that links go on working through it. If this fails too, the folder
    // has no LINK.EXE and the message names where both programs lie.
    const CallResult back = os.files.RenameFile(f.old, f.link);
    if (!back.ok) {
      return Fail(tool, ToolExit::kFailed,
                  "could not rename the real linker " + f.link0 + " to LINK.EXE (" +
                      SystemError(os, r.error) + "), nor put Quillmere back (" +
                      SystemError(os, back.error) + "). The real linker is still " + f.link0 +
                      "; Quillmere is " + f.old + ".");
    }
    return StepFailed(tool, os, "rename " + f.link0 + " to LINK.EXE", r);
  }
  // The uninstall has succeeded once the real linker is back, so a file that cannot be removed
  // gives a notice and not a failure.
  if (const CallResult r = os.files.RemoveFile(f.old); !r.ok) {
    tool.console.Write("The real linker is LINK.EXE again, but " + f.old +
                       " could not be removed (" + SystemError(os, r.error) +
                       "): remove it by hand.\n");
  }
  return ToolExit::kDone;
}

// The real linker LINK0.EXE back as LINK.EXE where there is no LINK.EXE.
ToolExit RealLinkerBack(ToolSystem& tool, Platform& os, const Folder& f) {
  // A single rename, so a failure leaves the folder in the state it had. Copies of Quillmere under
  // the scratch names stay until Uninstall calls RemoveLeftovers.
  if (const CallResult r = os.files.RenameFile(f.link0, f.link); !r.ok) {
    return StepFailed(tool, os, "rename " + f.link0 + " to LINK.EXE", r);
  }
  return ToolExit::kDone;
}

// Refusals of states in which neither command can do anything.
ToolExit RefuseBroken(ToolSystem& tool, Platform& os, State state, const Folder& f,
                      const Survey& s) {
  // If both files are unreadable, LINK.EXE is the one named.
  switch (state) {
    case State::kUnreadable:
      return Fail(tool, ToolExit::kFailed,
                  NotQuillmere(os, s.link.kind == FileKind::kUnreadable ? f.link : f.link0,
                               s.link.kind == FileKind::kUnreadable ? s.link : s.link0) +
                      kNothingChanged);
    case State::kRealLinkerLost:
      return Fail(tool, ToolExit::kFailed,
                  f.link0 + " is Quillmere too, not the real linker: the real linker is " +
                      "lost, and every link there fails." + kNothingChanged + RealLinkerBack(f));
    case State::kRealLinkerMissing:
      return Fail(tool, ToolExit::kFailed,
                  f.link + " is Quillmere, but the real linker " + f.link0 +
                      " is missing, and every link there fails." + kNothingChanged +
                      RealLinkerBack(f));
    default:
      break;
  }
  return Fail(tool, ToolExit::kFailed,
              "cannot tell what is installed in " + f.name + "." + kNothingChanged);
}

// The state as status states it, with what to run.
std::string Verdict(State state, const Folder& f, const Survey& s) {
  // The folder is quoted so that a path with spaces can be pasted as one argument.
  const std::string install = "'QuillmereTool install " + Quote(f.name) + "'";
  const std::string uninstall = "'QuillmereTool uninstall " + Quote(f.name) + "'";
  // Lists each State without a default, so a compiler that warns about unhandled enumerators will
  // point here when one is added.
  switch (state) {
    case State::kInstalled:
      return Version(s.link) + " is installed in " + f.name + ": the real linker is LINK0.EXE.";
    case State::kNotInstalled:
      return "Quillmere is not installed in " + f.name + ": LINK.EXE is another program.";
    case State::kLink0Beside:
      return "Quillmere is not installed in " + f.name +
             ": LINK.EXE is another program, and a LINK0.EXE lies beside it.";
    case State::kInstallInterrupted:
      return "An install of Quillmere was interrupted in " + f.name +
             ": there is no LINK.EXE, so links there fail. The real linker is LINK0.EXE. Run " +
             install + " to finish the install, or " + uninstall + " to undo it.";
    case State::kUninstallInterrupted:
      return "An uninstall of Quillmere was interrupted in " + f.name +
             ": there is no LINK.EXE, so links there fail. The real linker is LINK0.EXE. Run " +
             uninstall + " to finish the uninstall, or " + install + " to undo it.";
    case State::kLinkMissing:
      return "There is no LINK.EXE in " + f.name +
             ", so links there fail. The real linker is LINK0.EXE. Run " + install +
             " to put Quillmere in front of it, or " + uninstall + " to make it LINK.EXE again.";
    case State::kRealLinkerLost:
      return "Links in " + f.name + " fail: LINK0.EXE is Quillmere, not the real linker." +
             RealLinkerBack(f);
    case State::kRealLinkerMissing:
      return Version(s.link) + " is installed in " + f.name +
             ", but the real linker LINK0.EXE is missing: links there fail." + RealLinkerBack(f);
    case State::kNoLinker:
      return "Quillmere is not installed in " + f.name +
             ": there is no LINK.EXE and no LINK0.EXE, so links there fail. Is this the folder "
             "of the environment's linker?";
    case State::kUnreadable:
      break;
  }
  return "Links in " + f.name + " may fail: Quillmere cannot tell what is installed there.";
}

std::string Bits(const FileIdentity& id) {
  // Identify leaves 0 for missing and unreadable files; 0 adds nothing to the line, while 32 gives
  // ", 32-bit".
  return id.bits == 0 ? "" : ", " + std::to_string(id.bits) + "-bit";
}

// One line for a file of the folder: what it is, and its word size.
std::string FileLine(Platform& os, const std::string& name, const FileIdentity& id) {
  switch (id.kind) {
    case FileKind::kMissing:
      return name + ": missing\n";
    case FileKind::kUnreadable:
      return name + ": cannot be read (" + SystemError(os, id.error) + ")\n";
    case FileKind::kQuillmere:
      return name + ": " + Version(id) + Bits(id) + "\n";
    case FileKind::kOther:
      break;
  }
  return name + ": another program (not Quillmere)" + Bits(id) + "\n";
}

}  // namespace

// Existence is tested before readability, and the version is looked at last, so a file that cannot
// be read is reported as such and not taken for another program. The error is kept for kUnreadable
// alone, the version for kQuillmere alone.
FileIdentity Identify(FileSystem& files, const std::string& path) {
  const VersionInfo info = files.FileVersion(path);
  if (!info.exists) return {FileKind::kMissing, {}, 0, 0};
  if (!info.readable) return {FileKind::kUnreadable, {}, info.error, 0};
  if (IsQuillmere(info)) return {FileKind::kQuillmere, info.productVersion, 0, info.bits};
  return {FileKind::kOther, {}, 0, info.bits};
}

// The scratch names count too, so a folder with nothing but a leftover copy still gives true.
bool HoldsQuillmere(FileSystem& files, const CodePage& cp, const std::string& dir) {
  const Survey s = SurveyFolder(files, Folder(cp, dir));
  return IsQuillmereFile(s.link) || IsQuillmereFile(s.link0) || IsQuillmereFile(s.fresh) ||
         IsQuillmereFile(s.old);
}

ToolExit Install(ToolSystem& tool, Platform& os, const std::string& toolDir,
                 const std::string& dir) {
  const Folder f(os.locale.AnsiCodePage(), dir);
  const std::string source = AddBackslash(os.locale.AnsiCodePage(), toolDir) + "Quillmere.exe";
  const FileIdentity newer = Identify(os.files, source);
  if (!IsQuillmereFile(newer)) {
    return Fail(
        tool, ToolExit::kFailed,
        "the Quillmere.exe beside the tool: " + NotQuillmere(os, source, newer) + kNothingChanged);
  }
  const Survey s = SurveyFolder(os.files, f);
  const State state = Classify(s);
  switch (state) {
    case State::kNotInstalled:
    case State::kInstalled:
    case State::kInstallInterrupted:
    case State::kUninstallInterrupted:
    case State::kLinkMissing:
      break;
    case State::kLink0Beside:
      return Fail(tool, ToolExit::kFailed,
                  f.link0 + " already exists while LINK.EXE is not Quillmere: installing " +
                      "would put it in danger. Move one of them away first." + kNothingChanged);
    case State::kNoLinker:
      return Fail(tool, ToolExit::kFailed,
                  f.link + " was not found: there is no linker to put Quillmere in " + "front of." +
                      kNothingChanged);
    default:
      return RefuseBroken(tool, os, state, f, s);
  }
  const bool leftovers = IsQuillmereFile(s.fresh) || IsQuillmereFile(s.old) ||
                         BrokenOffCopy(os.files, f.fresh, source, kBrokenOffRestMs);
  if (state == State::kInstalled && !leftovers && SameContent(os.files, f.link, source)) {
    tool.console.Write(Version(s.link) + " is already installed in " + dir +
                       "; nothing was changed.\n");
    return ToolExit::kDone;
  }
  if (const ToolExit code = CheckWritable(tool, os, f); code != ToolExit::kDone) return code;
  switch (state) {
    case State::kNotInstalled:
      return FirstInstall(tool, os, source, newer, f, s);
    case State::kInstallInterrupted:
    case State::kUninstallInterrupted: {
      const bool finish = state == State::kInstallInterrupted;
      const std::string& from = finish ? f.fresh : f.old;
      if (const CallResult r = os.files.RenameFile(from, f.link); !r.ok)
        return StepFailed(tool, os, "rename " + from + " to LINK.EXE", r);
      return Update(tool, os, source, newer, f,
                    std::string(finish ? "Finished the interrupted install"
                                       : "Undid the interrupted uninstall") +
                        " in " + dir + ": LINK.EXE is Quillmere, the real linker is LINK0.EXE.\n");
    }
    case State::kLinkMissing:
      if (const ToolExit code = FreeScratch(tool, os, f.fresh, s.fresh, source);
          code != ToolExit::kDone)
        return code;
      if (const ToolExit code = PutInPlace(tool, os, source, f); code != ToolExit::kDone)
        return code;
      RemoveLeftovers(tool, os, f);
      tool.console.Write("Installed " + Version(newer) + " in " + dir +
                         ": LINK.EXE is Quillmere, the real linker is LINK0.EXE.\n");
      return ToolExit::kDone;
    default:
      return Update(tool, os, source, newer, f, "");
  }
}

ToolExit Uninstall(ToolSystem& tool, Platform& os, const std::string& toolDir,
                   const std::string& dir) {
  const Folder f(os.locale.AnsiCodePage(), dir);
  const Survey s = SurveyFolder(os.files, f);
  const State state = Classify(s);
  // The copy of an install killed while it copied is the start of the
  // Quillmere.exe beside the tool (the setup's uninstaller carries that one).
  // Unlike install, uninstall does not wait for it to rest: the setup's
  // uninstaller runs right after the setup it finishes for, and setups and
  // uninstallers run one at a time.
  const std::string source = AddBackslash(os.locale.AnsiCodePage(), toolDir) + "Quillmere.exe";
  const bool brokenCopy = s.fresh.kind != FileKind::kMissing && !IsQuillmereFile(s.fresh) &&
                          BrokenOffCopy(os.files, f.fresh, source);
  const bool leftovers = IsQuillmereFile(s.fresh) || IsQuillmereFile(s.old) || brokenCopy;
  switch (state) {
    case State::kInstalled:
    case State::kInstallInterrupted:
    case State::kUninstallInterrupted:
    case State::kLinkMissing:
      break;
    case State::kNotInstalled:
    case State::kLink0Beside:
      if (leftovers) break;
      [[fallthrough]];
    case State::kNoLinker:
      // What uninstall is for is so already, as install over itself is done.
      tool.console.Write(Verdict(state, f, s) + kNothingChanged + "\n");
      return ToolExit::kDone;
    default:
      return RefuseBroken(tool, os, state, f, s);
  }
  if (const ToolExit code = CheckWritable(tool, os, f); code != ToolExit::kDone) return code;
  if (brokenCopy) {
    if (const ToolExit code = FreeScratch(tool, os, f.fresh, s.fresh, source);
        code != ToolExit::kDone)
      return code;
  }
  std::string done = "Removed Quillmere from " + dir + ": the real linker is LINK.EXE again.\n";
  switch (state) {
    case State::kInstalled:
      if (const ToolExit code = FreeScratch(tool, os, f.old, s.old); code != ToolExit::kDone)
        return code;
      if (const ToolExit code = UninstallSteps(tool, os, f); code != ToolExit::kDone) return code;
      break;
    case State::kInstallInterrupted:
    case State::kUninstallInterrupted:
    case State::kLinkMissing:
      if (const ToolExit code = RealLinkerBack(tool, os, f); code != ToolExit::kDone) return code;
      if (state == State::kInstallInterrupted) done = "Undid the interrupted install in " + dir;
      if (state == State::kUninstallInterrupted)
        done = "Finished the interrupted uninstall in " + dir;
      if (state == State::kLinkMissing) done = "Put the real linker LINK0.EXE back in " + dir;
      done += ": the real linker is LINK.EXE again.\n";
      break;
    default:
      done = "Quillmere is not installed in " + dir +
             "; removed the copies of Quillmere that an interrupted run left there.\n";
      break;
  }
  RemoveLeftovers(tool, os, f, state != State::kInstalled);
  tool.console.Write(done);
  return ToolExit::kDone;
}

// Changes no file in the folder; it prints the four files, the verdict, notes on the scratch files
// and the state of Quillmere.inf. The exit code can therefore tell a script whether links there
// should work.
ToolExit Status(ToolSystem& tool, Platform& os, const std::string& dir) {
  const Folder f(os.locale.AnsiCodePage(), dir);
  const Survey s = SurveyFolder(os.files, f);
  const State state = Classify(s);
  tool.console.Write(FileLine(os, kInstalledName, s.link) +
                     FileLine(os, kDefaultLinkerName, s.link0));
  // Holds pointers into `s`, so that both loops can pair each name with its identity without
  // copying it.
  const std::pair<const char*, const FileIdentity*> scratch[] = {{kFreshName, &s.fresh},
                                                                 {kOldName, &s.old}};
  for (const auto& [name, id] : scratch) {
    if (id->kind != FileKind::kMissing) tool.console.Write(FileLine(os, name, *id));
  }
  tool.console.Write(Verdict(state, f, s) + "\n");
  for (const auto& [name, id] : scratch) {
    if (id->kind == FileKind::kMissing) continue;
    // While links fail, a Quillmere under a scratch name gets no note of its own, since the
    // verdict already says what to run. Where links work, the command named is the one that keeps
    // the present state: install for kInstalled, because uninstall would take away the working
    // Quillmere too, and uninstall otherwise.
    if (LinksWork(state) && IsQuillmereFile(*id)) {
      tool.console.Write(std::string(name) +
                         " is a copy of Quillmere that an interrupted run left: " +
                         (state == State::kInstalled ? "install" : "uninstall") + " removes it.\n");
    } else if (!IsQuillmereFile(*id)) {
      tool.console.Write(
          std::string(name) + " is not Quillmere: install removes it only when it is " +
          "the start of a copy of the Quillmere.exe beside the tool (an interrupted " +
          "install broke it off); any other file there is yours to remove.\n");
    }
  }
  ReportInf(tool, os, f);
  const bool infWorks = CheckInfBeside(tool, os, f);
  tool.console.Write(RecordFolderLine(os));
  // Both must hold: with a working LINK.EXE, a Quillmere.inf with errors still gives kFailed. A
  // folder where Quillmere is not installed gives kDone if its own linker is there.
  return LinksWork(state) && infWorks ? ToolExit::kDone : ToolExit::kFailed;
}

}  // namespace quillmere

/*
 * Puts Quillmere in a linker's place as LINK.EXE, takes it out again, or tells which state a
 * folder is in. No record is kept: the state is read from the files each time, from the version
 * data of LINK.EXE and the presence of LINK0.EXE. Install and Uninstall make their checks first,
 * then probe for writing, and only then start renaming; the step helpers undo earlier moves when a
 * later rename fails. A nonzero result means the message is already written, so callers just pass
 * it up.
 */
#include "tool/installer.h"

#include "paths/paths.h"
#include "platform/product.h"

namespace quillmere {
namespace {

// The files of a linker folder that installing touches. The two scratch names
// hold the new LINK.EXE before it takes its place, and the old one after.
struct Folder {
  Folder(const CodePage& cp, const std::string& dir)
      : name(dir),
        link(AddBackslash(cp, dir) + kInstalledName),
        link0(AddBackslash(cp, dir) + kDefaultLinkerName),
        fresh(AddBackslash(cp, dir) + "LINK.EXE.quillmere-new"),
        old(AddBackslash(cp, dir) + "LINK.EXE.quillmere-old"),
        inf(AddBackslash(cp, dir) + kConfigFileName) {}
  // All paths lie in the one folder, so each move in it is a plain rename. `name` stays as the
  // user gave it, for messages.
  std::string name, link, link0, fresh, old, inf;
};

// System messages can end in a line break, which would split the sentence built around them: 5
// with "Access is denied.\r\n" gives "error 5: Access is denied.", and with no text just "error
// 5".
std::string Describe(Platform& os, uint32_t error) {
  std::string text = os.SystemMessage(error);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return "error " + std::to_string(error) + (text.empty() ? "" : ": " + text);
}

// Returns 1 so that a caller can write the message and leave in one statement.
int Refuse(ToolSystem& sys, const std::string& message) {
  sys.WriteError("QuillmereTool: " + message + "\n");
  return 1;
}

// Starts with a space because it is appended to a finished sentence. Use it only where the folder
// is as it was found.
constexpr const char* kNothingChanged = " Nothing was changed.";

// `step` must read on after "could not". Call this only after earlier moves are undone, since the
// message says that nothing was changed.
int Failed(ToolSystem& sys, Platform& os, const std::string& step, const CallResult& r) {
  return Refuse(sys, "could not " + step + " (" + Describe(os, r.error) + ")." + kNothingChanged);
}

// Why `path` is not the stand-in, for a refusal.
std::string NotStandIn(Platform& os, const std::string& path, const FileIdentity& id) {
  switch (id.kind) {
    case FileKind::kMissing:
      return path + " was not found.";
    case FileKind::kUnreadable:
      return path + " cannot be read (" + Describe(os, id.error) + ").";
    // Callers have ruled out kStandIn before they come here, so this is kOther.
    default:
      return path + " is not Quillmere.";
  }
}

int CheckWritable(ToolSystem& sys, Platform& os, const Folder& f) {
  if (const CallResult r = sys.ProbeWritable(f.name); !r.ok) {
    return Refuse(
        sys, "cannot write in " + f.name + " (" + Describe(os, r.error) + ")." + kNothingChanged);
  }
  return 0;
}

void ReportInf(ToolSystem& sys, Platform& os, const Folder& f) {
  if (os.OrdinaryFileExists(f.inf)) {
    sys.Write("Quillmere.inf lies beside it (" + f.inf +
              "): it applies to every link whose input files and current folder have none.\n");
  } else {
    sys.Write("No Quillmere.inf lies beside it.\n");
  }
}

// Why the folder is not ready for installing; empty when it is.
std::string InstallObstacle(Platform& os, const Folder& f, const FileIdentity& link,
                            bool hasLink0) {
  switch (link.kind) {
    case FileKind::kMissing:
      return f.link + " was not found: there is no linker to stand in for.";
    case FileKind::kUnreadable:
      return NotStandIn(os, f.link, link);
    case FileKind::kStandIn:
      return f.link + " is Quillmere, but the real linker " + f.link0 +
             " is missing. Put the real linker back as LINK.EXE first.";
    case FileKind::kOther:
      break;
  }
  // The install renames LINK.EXE to LINK0.EXE, a name that must therefore be free.
  if (hasLink0) {
    return f.link0 + " already exists while LINK.EXE is not Quillmere: installing would put it " +
           "in danger. Move one of them away first.";
  }
  return {};
}

// The three moves of an install; each failure undoes the ones before it.
int InstallSteps(ToolSystem& sys, Platform& os, const std::string& source, const Folder& f) {
  // The copy comes first because it can break off halfway; until it is complete, LINK.EXE is
  // untouched and links go on working.
  if (const CallResult r = sys.CopyNew(source, f.fresh); !r.ok) {
    sys.Delete(f.fresh);  // a copy that broke off may have left a part
    return Failed(sys, os, "copy " + source + " to " + f.fresh, r);
  }
  // From here until the next rename succeeds the folder has no LINK.EXE, so nothing slow belongs
  // between the two.
  if (const CallResult r = sys.Rename(f.link, f.link0); !r.ok) {
    sys.Delete(f.fresh);
    return Failed(sys, os, "rename " + f.link + " to LINK0.EXE", r);
  }
  if (const CallResult r = sys.Rename(f.fresh, f.link); !r.ok) {
    // The real linker goes back before the scratch copy is deleted. `back` is kept apart from `r`
    // so that both errors can be reported.
    const CallResult back = sys.Rename(f.link0, f.link);
    sys.Delete(f.fresh);
    // Here the folder has changed: the real linker is left under the name LINK0.EXE. So the
    // message says how to repair it instead of going through Failed.
    if (!back.ok) {
      return Refuse(sys, "could not put Quillmere in place (" + Describe(os, r.error) +
                             "), nor rename the real linker back (" + Describe(os, back.error) +
                             "). The real linker is " + f.link0 +
                             ": rename it to LINK.EXE by hand.");
    }
    return Failed(sys, os, "rename " + f.fresh + " to LINK.EXE", r);
  }
  return 0;
}

// The three moves of an uninstall; the old LINK.EXE is kept until the real
// linker is back in its place.
int UninstallSteps(ToolSystem& sys, Platform& os, const Folder& f) {
  // Renaming instead of deleting keeps a way back if the next move fails.
  if (const CallResult r = sys.Rename(f.link, f.old); !r.ok) {
    return Failed(sys, os, "rename " + f.link + " to " + f.old, r);
  }
  if (const CallResult r = sys.Rename(f.link0, f.link); !r.ok) {
    const CallResult back = sys.Rename(f.old, f.link);
    if (!back.ok) {
      return Refuse(sys, "could not rename the real linker " + f.link0 + " to LINK.EXE (" +
                             Describe(os, r.error) + "), nor put Quillmere back (" +
                             Describe(os, back.error) + "). The real linker is still " + f.link0 +
                             "; Quillmere is " + f.old + ".");
    }
    return Failed(sys, os, "rename " + f.link0 + " to LINK.EXE", r);
  }
  // The real linker is already in place, so a leftover file is only reported and the uninstall
  // still counts as done.
  if (const CallResult r = sys.Delete(f.old); !r.ok) {
    sys.Write("The real linker is LINK.EXE again, but " + f.old + " could not be removed (" +
              Describe(os, r.error) + "): remove it by hand.\n");
  }
  return 0;
}

}  // namespace

FileIdentity Identify(ToolSystem& sys, const std::string& path) {
  const VersionInfo info = sys.ReadVersion(path);
  if (!info.exists) return {FileKind::kMissing, {}, 0};
  if (!info.readable) return {FileKind::kUnreadable, {}, info.error};
  if (IsQuillmere(info)) {
    return {FileKind::kStandIn, info.productVersion, 0};
  }
  return {FileKind::kOther, {}, 0};
}

int Install(ToolSystem& sys, Platform& os, const std::string& toolDir, const std::string& dir) {
  if (!sys.IsDirectory(dir)) return Refuse(sys, dir + " is not a folder.");
  const Folder f(os.AnsiCodePage(), dir);
  const std::string source = AddBackslash(os.AnsiCodePage(), toolDir) + "Quillmere.exe";
  // Checked before the target folder is looked at, so that no other program can be installed as
  // LINK.EXE. Its version is also the one reported at the end.
  const FileIdentity standIn = Identify(sys, source);
  if (standIn.kind != FileKind::kStandIn) {
    return Refuse(
        sys, "the stand-in beside the tool: " + NotStandIn(os, source, standIn) + kNothingChanged);
  }
  const FileIdentity link = Identify(sys, f.link);
  const bool hasLink0 = sys.Exists(f.link0);
  // Must come before InstallObstacle, which would call LINK0.EXE missing. A repeated install thus
  // succeeds without replacing the installed copy, even if its version differs.
  if (link.kind == FileKind::kStandIn && hasLink0) {
    sys.Write("Quillmere " + link.version + " is already installed in " + dir +
              "; nothing was changed.\n");
    return 0;
  }
  if (const std::string obstacle = InstallObstacle(os, f, link, hasLink0); !obstacle.empty()) {
    return Refuse(sys, obstacle + kNothingChanged);
  }
  // InstallSteps deletes this name when it fails, so a file already there must not be taken for
  // its own copy.
  if (sys.Exists(f.fresh)) return Refuse(sys, f.fresh + " is in the way: remove it first.");
  if (const int code = CheckWritable(sys, os, f); code != 0) return code;
  if (const int code = InstallSteps(sys, os, source, f); code != 0) return code;
  sys.Write("Installed Quillmere " + standIn.version + " in " + dir +
            ": LINK.EXE is Quillmere, the real linker is LINK0.EXE.\n");
  ReportInf(sys, os, f);
  return 0;
}

int Uninstall(ToolSystem& sys, Platform& os, const std::string& dir) {
  if (!sys.IsDirectory(dir)) return Refuse(sys, dir + " is not a folder.");
  const Folder f(os.AnsiCodePage(), dir);
  const FileIdentity link = Identify(sys, f.link);
  // Without this check, another program's LINK.EXE would be moved away and deleted.
  if (link.kind != FileKind::kStandIn) {
    return Refuse(
        sys, NotStandIn(os, f.link, link) + " Quillmere is not installed there." + kNothingChanged);
  }
  const FileIdentity link0 = Identify(sys, f.link0);
  if (link0.kind == FileKind::kMissing) {
    return Refuse(sys, "the real linker " + f.link0 + " is missing." + kNothingChanged);
  }
  // Going on would leave Quillmere as LINK.EXE with no linker behind it.
  if (link0.kind == FileKind::kStandIn) {
    return Refuse(sys, f.link0 + " is Quillmere too, not the real linker." + kNothingChanged);
  }
  // UninstallSteps ends by deleting this name, so whatever already lies there is left for the user
  // to deal with.
  if (sys.Exists(f.old)) return Refuse(sys, f.old + " is in the way: remove it first.");
  if (const int code = CheckWritable(sys, os, f); code != 0) return code;
  if (const int code = UninstallSteps(sys, os, f); code != 0) return code;
  sys.Write("Removed Quillmere from " + dir + ": the real linker is LINK.EXE again.\n");
  return 0;
}

// Only reads. Whatever state it finds, even a broken install, it returns 0; 1 means that `dir` is
// not a folder.
int Status(ToolSystem& sys, Platform& os, const std::string& dir) {
  if (!sys.IsDirectory(dir)) return Refuse(sys, dir + " is not a folder.");
  const Folder f(os.AnsiCodePage(), dir);
  const FileIdentity link = Identify(sys, f.link);
  const bool hasLink0 = sys.Exists(f.link0);
  switch (link.kind) {
    case FileKind::kStandIn:
      sys.Write("Quillmere " + link.version + " is installed in " + dir +
                (hasLink0 ? ": the real linker is LINK0.EXE.\n"
                          : ", but the real linker LINK0.EXE is missing: links there fail.\n"));
      break;
    case FileKind::kOther:
      sys.Write("Quillmere is not installed in " + dir + ": LINK.EXE is another program" +
                (hasLink0 ? ", and a LINK0.EXE lies beside it.\n" : ".\n"));
      break;
    case FileKind::kMissing:
      sys.Write("Quillmere is not installed in " + dir + ": there is no LINK.EXE.\n");
      break;
    case FileKind::kUnreadable:
      sys.Write(NotStandIn(os, f.link, link) + "\n");
      break;
  }
  ReportInf(sys, os, f);
  return 0;
}

}  // namespace quillmere

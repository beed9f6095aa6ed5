// Every state a linker folder can be in, those that an install or uninstall
// killed between two of its steps leaves included, and what each command
// makes of it (tests only). Written once, in terms of what each file is: the
// in-memory tests and the tests on real files under Wine each lay a row out
// in their own way, run the command and read the folder back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

// What a file in the linker folder, or the Quillmere.exe beside the tool, is.
enum class FileIs {
  kRealLinker,      // the linker the environment came with
  kOtherProgram,    // neither the real linker nor Quillmere: another program, the user's file
  kQuillmere,       // a copy of the Quillmere.exe beside the tool
  kOlderQuillmere,  // Quillmere of an older version
  kOtherBuild,      // Quillmere of the same version, with other bytes
  kBrokenCopy,      // the start of the Quillmere.exe beside the tool: a copy broken off
  kProductOnly,     // named Quillmere by its product name alone, not by its internal name
  kInternalOnly,    // named Quillmere by its internal name alone, not by its product name
  kHeldRealLinker,  // the real linker, held open by another program that shares no reading
};

// The files of the folder by name, spelled as the tool writes them.
using FolderFiles = std::map<std::string, FileIs>;

struct FolderStateRow {
  const char* name;
  FolderFiles before;
  const char* command;  // "install", "uninstall" or "status"
  uint32_t exitCode;
  std::optional<FolderFiles> after;  // nullopt: as before
  // In what the tool printed, once each side has spelled `<folder>` (the
  // linker folder), `<tool>` (the tool's), `<version>` (of the Quillmere.exe
  // beside the tool), `<older>` (of kOlderQuillmere) and `<bits>` (the word
  // size of its programs).
  const char* says;
  std::optional<FileIs> besideTheTool = FileIs::kQuillmere;  // nullopt: no Quillmere.exe there
};

// `says` of a row with the placeholders spelled.
inline std::string Spelled(std::string says, const std::map<std::string, std::string>& words) {
  for (const auto& [word, text] : words) {
    for (size_t at = says.find(word); at != std::string::npos; at = says.find(word, at)) {
      says.replace(at, word.size(), text);
      at += text.size();
    }
  }
  return says;
}

// Where a row's `says` is looked for: status reports on standard output,
// whatever it finds; install and uninstall say why they refuse on standard
// error, and what they did on standard output.
inline const std::string& Printed(const FolderStateRow& row, const std::string& out,
                                  const std::string& err) {
  return std::string(row.command) == "status" || row.exitCode == 0 ? out : err;
}

// The rows, made on first use: a table of the header's own constants would
// depend on the order in which a program initialises them.
inline const std::vector<FolderStateRow>& FolderStates() {
  using enum FileIs;

  const FolderFiles kInstalled{{"LINK.EXE", kQuillmere}, {"LINK0.EXE", kRealLinker}};
  const FolderFiles kNotInstalled{{"LINK.EXE", kRealLinker}};
  // Killed between the two renames of an install, or of an uninstall.
  const FolderFiles kInstallKilled{{"LINK0.EXE", kRealLinker},
                                   {"LINK.EXE.quillmere-new", kQuillmere}};
  const FolderFiles kUninstallKilled{{"LINK0.EXE", kRealLinker},
                                     {"LINK.EXE.quillmere-old", kQuillmere}};
  // Killed after the copy, before the first rename.
  const FolderFiles kCopied{{"LINK.EXE", kRealLinker}, {"LINK.EXE.quillmere-new", kQuillmere}};
  // Killed before removing the old LINK.EXE.
  const FolderFiles kUninstallKilledAtTheEnd{{"LINK.EXE", kRealLinker},
                                             {"LINK.EXE.quillmere-old", kQuillmere}};
  // The real linker lost: both are Quillmere.
  const FolderFiles kBothQuillmere{{"LINK.EXE", kQuillmere}, {"LINK0.EXE", kQuillmere}};
  const FolderFiles kRealLinkerMissing{{"LINK.EXE", kQuillmere}};
  // No LINK.EXE beside the real linker, nothing of Quillmere's.
  const FolderFiles kLinkMissing{{"LINK0.EXE", kRealLinker}};
  const FolderFiles kOlderInstalled{{"LINK.EXE", kOlderQuillmere}, {"LINK0.EXE", kRealLinker}};
  const FolderFiles kLink0Beside{{"LINK.EXE", kRealLinker}, {"LINK0.EXE", kRealLinker}};
  // A LINK0.EXE that cannot be read may be the real linker: nothing touches it.
  const FolderFiles kLink0Held{{"LINK.EXE", kQuillmere}, {"LINK0.EXE", kHeldRealLinker}};

  static const std::vector<FolderStateRow> rows{
      {"InstalledThenStatus", kInstalled, "status", 0, std::nullopt,
       "LINK.EXE: Quillmere <version>, <bits>-bit\n"
       "LINK0.EXE: another program (not Quillmere), <bits>-bit\n"
       "Quillmere <version> is installed in <folder>: the real linker is LINK0.EXE.\n"
       "No Quillmere.inf lies beside it."},
      {"NotInstalledThenInstall", kNotInstalled, "install", 0, kInstalled,
       "Installed Quillmere <version> in <folder>: LINK.EXE is Quillmere, the real linker is "
       "LINK0.EXE.\n"},
      {"InstalledThenInstall", kInstalled, "install", 0, std::nullopt,
       "Quillmere <version> is already installed in <folder>; nothing was changed.\n"},
      {"InstalledThenUninstall", kInstalled, "uninstall", 0, kNotInstalled,
       "Removed Quillmere from <folder>: the real linker is LINK.EXE again.\n"},
      {"NotInstalledThenStatus", kNotInstalled, "status", 0, std::nullopt,
       "Quillmere is not installed in <folder>: LINK.EXE is another program."},
      // Where Quillmere is not installed, uninstall has nothing to do, and says so.
      {"NotInstalledThenUninstall", kNotInstalled, "uninstall", 0, std::nullopt,
       "Quillmere is not installed in <folder>: LINK.EXE is another program. "
       "Nothing was changed.\n"},

      {"InstallKilledThenInstall", kInstallKilled, "install", 0, kInstalled,
       "Finished the interrupted install"},
      {"InstallKilledThenUninstall", kInstallKilled, "uninstall", 0, kNotInstalled,
       "Undid the interrupted install"},
      {"InstallKilledThenStatus", kInstallKilled, "status", 1, std::nullopt,
       "An install of Quillmere was interrupted"},
      {"InstallOfAnOlderOneKilledThenInstall",
       FolderFiles{{"LINK0.EXE", kRealLinker}, {"LINK.EXE.quillmere-new", kOlderQuillmere}},
       "install", 0, kInstalled, "Updated Quillmere <older> to <version>"},

      {"InstallKilledAfterTheCopyThenInstall", kCopied, "install", 0, kInstalled,
       "Installed Quillmere <version>"},
      {"InstallKilledAfterTheCopyThenStatus", kCopied, "status", 0, std::nullopt,
       "a copy of Quillmere that an interrupted run left"},
      {"InstallKilledAfterTheCopyThenUninstall", kCopied, "uninstall", 0, kNotInstalled,
       "removed the copies of Quillmere"},
      // Killed during the copy: the start of the Quillmere.exe beside the tool goes.
      {"CopyBrokenOffThenInstall",
       FolderFiles{{"LINK.EXE", kRealLinker}, {"LINK.EXE.quillmere-new", kBrokenCopy}}, "install",
       0, kInstalled, "Installed Quillmere <version>"},
      // The setup's uninstaller, after a setup ended during that copy.
      {"CopyBrokenOffThenUninstall",
       FolderFiles{{"LINK.EXE", kRealLinker}, {"LINK.EXE.quillmere-new", kBrokenCopy}}, "uninstall",
       0, kNotInstalled, "removed the copies of Quillmere"},

      {"UninstallKilledThenUninstall", kUninstallKilled, "uninstall", 0, kNotInstalled,
       "Finished the interrupted uninstall"},
      {"UninstallKilledThenInstall", kUninstallKilled, "install", 0, kInstalled,
       "Undid the interrupted uninstall"},
      {"UninstallKilledThenStatus", kUninstallKilled, "status", 1, std::nullopt,
       "An uninstall of Quillmere was interrupted"},
      {"UninstallKilledAtTheEndThenUninstall", kUninstallKilledAtTheEnd, "uninstall", 0,
       kNotInstalled, "removed the copies of Quillmere"},
      {"UninstallKilledAtTheEndThenInstall", kUninstallKilledAtTheEnd, "install", 0, kInstalled,
       "Installed Quillmere <version>"},

      {"LinkMissingThenInstall", kLinkMissing, "install", 0, kInstalled,
       "Installed Quillmere <version>"},
      {"LinkMissingThenUninstall", kLinkMissing, "uninstall", 0, kNotInstalled,
       "Put the real linker LINK0.EXE back"},
      {"LinkMissingThenStatus", kLinkMissing, "status", 1, std::nullopt,
       "There is no LINK.EXE in <folder>, so links there fail"},

      {"BothQuillmereThenInstall", kBothQuillmere, "install", 1, std::nullopt,
       "Copy the real linker (LINK.EXE from a backup"},
      {"BothQuillmereThenUninstall", kBothQuillmere, "uninstall", 1, std::nullopt,
       "LINK0.EXE is Quillmere too, not the real linker"},
      {"BothQuillmereThenStatus", kBothQuillmere, "status", 1, std::nullopt,
       "Links in <folder> fail: LINK0.EXE is Quillmere, not the real linker."},
      {"OnlyQuillmereAsLink0ThenStatus", FolderFiles{{"LINK0.EXE", kQuillmere}}, "status", 1,
       std::nullopt, "LINK0.EXE is Quillmere, not the real linker"},
      {"RealLinkerMissingThenInstall", kRealLinkerMissing, "install", 1, std::nullopt,
       "the real linker <folder>\\LINK0.EXE is missing, and every link there fails. Nothing was "
       "changed. Copy the real linker (LINK.EXE from a backup"},
      {"RealLinkerMissingThenUninstall", kRealLinkerMissing, "uninstall", 1, std::nullopt,
       "the real linker <folder>\\LINK0.EXE is missing"},
      {"RealLinkerMissingThenStatus", kRealLinkerMissing, "status", 1, std::nullopt,
       "the real linker LINK0.EXE is missing: links there fail"},

      // Another version or build of Quillmere installed: updated, LINK0.EXE untouched.
      {"OlderQuillmereThenInstall", kOlderInstalled, "install", 0, kInstalled,
       "Updated Quillmere <older> to <version> in <folder>"},
      {"OlderQuillmereThenStatus", kOlderInstalled, "status", 0, std::nullopt,
       "LINK.EXE: Quillmere <older>, "},
      {"OtherBuildThenInstall", FolderFiles{{"LINK.EXE", kOtherBuild}, {"LINK0.EXE", kRealLinker}},
       "install", 0, kInstalled, "Updated Quillmere <version> to <version> (another build)"},
      // A copy that broke off when an install of this version was killed,
      // found when it is installed already: it goes too.
      {"InstalledWithABrokenCopyThenInstall",
       FolderFiles{{"LINK.EXE", kQuillmere},
                   {"LINK0.EXE", kRealLinker},
                   {"LINK.EXE.quillmere-new", kBrokenCopy}},
       "install", 0, kInstalled, "a copy of Quillmere that an interrupted run left"},
      {"InstalledWithALeftoverThenInstall",
       FolderFiles{{"LINK.EXE", kQuillmere},
                   {"LINK0.EXE", kRealLinker},
                   {"LINK.EXE.quillmere-old", kOlderQuillmere}},
       "install", 0, kInstalled, "a copy of Quillmere that an interrupted run left"},

      {"NoLinkerThenStatus", FolderFiles{}, "status", 1, std::nullopt,
       "there is no LINK.EXE and no LINK0.EXE, so links there fail"},
      {"NoLinkerThenUninstall", FolderFiles{}, "uninstall", 0, std::nullopt,
       "there is no LINK.EXE and no LINK0.EXE"},
      {"NoLinkerThenInstall", FolderFiles{}, "install", 1, std::nullopt,
       "<folder>\\LINK.EXE was not found: there is no linker to put Quillmere in front of"},
      {"Link0BesideARealLinkerThenStatus", kLink0Beside, "status", 0, std::nullopt,
       "and a LINK0.EXE lies beside it"},
      {"Link0BesideARealLinkerThenUninstall", kLink0Beside, "uninstall", 0, std::nullopt,
       "and a LINK0.EXE lies beside it. Nothing was changed.\n"},
      // Installing would put the LINK0.EXE there in danger.
      {"Link0BesideARealLinkerThenInstall",
       FolderFiles{{"LINK.EXE", kRealLinker}, {"LINK0.EXE", kOtherProgram}}, "install", 1,
       std::nullopt, "<folder>\\LINK0.EXE already exists while LINK.EXE is not Quillmere"},
      // A file under a scratch name that is not Quillmere is the user's, and stays.
      {"NewScratchNameTakenThenInstall",
       FolderFiles{{"LINK.EXE", kRealLinker}, {"LINK.EXE.quillmere-new", kOtherProgram}}, "install",
       1, std::nullopt, "<folder>\\LINK.EXE.quillmere-new is in the way"},
      {"OldScratchNameTakenThenUninstall",
       FolderFiles{{"LINK.EXE", kQuillmere},
                   {"LINK0.EXE", kRealLinker},
                   {"LINK.EXE.quillmere-old", kOtherProgram}},
       "uninstall", 1, std::nullopt, "<folder>\\LINK.EXE.quillmere-old is in the way"},
      {"LinkerWithOnlyOneNameThenUninstall",
       FolderFiles{{"LINK.EXE", kProductOnly}, {"LINK0.EXE", kRealLinker}}, "uninstall", 0,
       std::nullopt, "Quillmere is not installed in <folder>"},
      {"Link0UnreadableThenStatus", kLink0Held, "status", 1, std::nullopt,
       "LINK0.EXE: cannot be read (error 32"},
      {"Link0UnreadableThenUninstall", kLink0Held, "uninstall", 1, std::nullopt,
       "<folder>\\LINK0.EXE cannot be read (error 32"},
      {"LinkUnreadableThenInstall", FolderFiles{{"LINK.EXE", kHeldRealLinker}}, "install", 1,
       std::nullopt, "<folder>\\LINK.EXE cannot be read (error 32"},

      // The Quillmere.exe beside the tool is told by its version resource, by
      // both names, and not by its file name.
      {"NoStandInBesideTheTool", kNotInstalled, "install", 1, std::nullopt,
       "<tool>\\Quillmere.exe was not found", std::nullopt},
      {"RealLinkerBesideTheTool", kNotInstalled, "install", 1, std::nullopt,
       "<tool>\\Quillmere.exe is not Quillmere", kRealLinker},
      {"StandInWithOnlyTheProductName", kNotInstalled, "install", 1, std::nullopt,
       "<tool>\\Quillmere.exe is not Quillmere", kProductOnly},
      {"StandInWithOnlyTheInternalName", kNotInstalled, "install", 1, std::nullopt,
       "<tool>\\Quillmere.exe is not Quillmere", kInternalOnly},
  };
  return rows;
}

}  // namespace quillmere

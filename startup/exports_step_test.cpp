/*
 * Runs whole links of a DLL project on an in-memory platform and checks what the section Exports
 * makes of them. DllLink sets up the disk, the configuration and a linker that ends with 0; a test
 * then changes a file or two and either calls Main, which goes through planning, refusal, the .def
 * file and the linker, or calls Plan, which stops before anything is run. The outcome is read back
 * from the fake: processes started, files, message boxes and the link records. The last test needs
 * no link and feeds single entries to ParseExportEntry.
 */
#include "startup/exports_step.h"

#include <gtest/gtest.h>

#include <string>

#include "coff/coff_samples.h"
#include "platform/fake_platform.h"
#include "startup/link_plan.h"
#include "startup/link_record.h"
#include "startup/refusal.h"

namespace quillmere {
namespace {

constexpr const char* kInf = R"(C:\work\Quillmere.inf)";
// Named after the /OUT: of kTail: Project1.dll in the current folder C:\work gives
// Project1.exports.def beside it.
constexpr const char* kDef = R"(C:\work\Project1.exports.def)";
constexpr const char* kTail = "Form1.OBJ Module1.OBJ VBAEXE6.LIB /DLL /OUT:Project1.dll";

// A link in C:\work of a DLL project: Module1.OBJ defines DllMain, AddTwo,
// TimesTwo and SumOfAll (x86), Form1.OBJ nothing the section asks for.
struct DllLink {
  explicit DllLink(const std::string& exports, const std::string& tail = kTail) {
    os.commandLine = "\"C:\\VB98\\LINK.EXE\" " + tail;
    os.linker.wait = {ProcessWait::Outcome::kExited, 0, 0};
    for (const char* folder : {"C:", "C:\\work", "C:\\users", "C:\\users\\me",
                               "C:\\users\\me\\AppData", "C:\\users\\me\\AppData\\Local"})
      os.AddFolder(folder);
    os.environment["LOCALAPPDATA"] = "C:\\users\\me\\AppData\\Local";
    os.AddFile(kInf, "[Exports]\n" + exports);
    os.AddFile(R"(C:\work\Module1.OBJ)", samples::DllModuleObject());
    os.AddFile(R"(C:\work\Form1.OBJ)",
               samples::SampleObject(kMachineI386, {{".text"}}, {{"_Form1_Load@4", 1}}));
    // Holds only the signature of a library archive; libraries are left out when the objects of
    // the line are collected.
    os.AddFile(R"(C:\work\VBAEXE6.LIB)", "!<arch>\n");
  }
  LinkPlan Plan() {
    // PlanLink takes the arguments without the program. The quoted linker path has no space in it,
    // so the first space ends it and the rest is `tail`.
    return PlanLink(os, os.commandLine.substr(os.commandLine.find(' ') + 1), "C:\\VB98\\");
  }
  std::string Boxes() {
    std::string text;
    for (const auto& box : os.boxes) text += box.text + "\n";
    return text;
  }
  FakePlatform os;
};

TEST(ExportsStep, TheDefFileIsWrittenBeforeTheLinkAndTheLineGetsDef) {
  // One entry for each form: with an ordinal, plain, renamed with an ordinal, and given by its
  // decorated name. The last is still exported as DllMain, without the decoration.
  DllLink link("1=AddTwo @1\n2=TimesTwo\n3=Total=SumOfAll @3\n4=_DllMain@12\n");
  EXPECT_EQ(Main(link.os), 0u) << link.Boxes();
  ASSERT_EQ(link.os.started.size(), 1u);
  EXPECT_EQ(link.os.started[0].commandLine,
            std::string(R"("C:\VB98\LINK0.EXE" )") + kTail + " /DEF:" + kDef);
  const FakePlatform::File* def = link.os.FindFile(kDef);
  ASSERT_NE(def, nullptr);
  // The x86 cdecl name without its "_", the others as the object names them.
  EXPECT_EQ(def->content,
            "; The exports of C:\\work\\Project1.dll, written by Quillmere before each link\r\n"
            "; from [Exports] of C:\\work\\Quillmere.inf: change them there.\r\n"
            "EXPORTS\r\n"
            "  AddTwo = _AddTwo@8 @1\r\n"
            "  TimesTwo = _TimesTwo@4\r\n"
            "  Total = SumOfAll @3\r\n"
            "  DllMain = _DllMain@12\r\n");
  const std::vector<LinkRecord> records = LoadRecords(link.os, 1).records;
  ASSERT_EQ(records.size(), 1u);
  // The four entries make one change, at position 5: kTail has five arguments, 0 to 4, and /DEF:
  // is added behind them.
  EXPECT_EQ(records[0].changes,
            (std::vector<RecordedChange>{{"Exports", "AddTwo, TimesTwo, Total, DllMain",
                                          std::nullopt, std::string("/DEF:") + kDef, 5}}));
}

TEST(ExportsStep, AnUnchangedDefFileIsNotWrittenAgain) {
  DllLink link("1=AddTwo\n");
  EXPECT_EQ(Main(link.os), 0u) << link.Boxes();
  // Set only after the first link has written the file. The second link can end with 0 only when
  // it finds the same text there and leaves the file alone.
  link.os.FindFile(kDef)->readOnly = true;  // written over, it would fail
  EXPECT_EQ(Main(link.os), 0u) << link.Boxes();
  EXPECT_EQ(link.os.started.size(), 2u);
}

TEST(ExportsStep, WithoutTheSectionTheLineIsUntouched) {
  // The heading [Exports] is still in the file, so an empty section counts as none.
  DllLink link("");
  const LinkPlan plan = link.Plan();
  EXPECT_FALSE(plan.exports.Any());
  EXPECT_TRUE(plan.changes.empty());
  EXPECT_EQ(plan.commandLine, kTail);
}

TEST(ExportsStep, x64ObjectsAreNamedWithoutDecoration) {
  DllLink link("1=AddTwo\n2=Total=SumOfAll\n");
  // Replaced after the set-up but before Plan, which is when the objects are read. x64 names carry
  // no decoration, so both sides of AddTwo = AddTwo are alike.
  link.os.FindFile(R"(C:\work\Module1.OBJ)")->content = samples::DllModuleObject(kMachineAmd64);
  const LinkPlan plan = link.Plan();
  // The streamed text is evaluated only when the check fails, so problems[0] is not touched while
  // the list is empty.
  ASSERT_TRUE(plan.exports.problems.empty()) << plan.exports.problems[0].text;
  EXPECT_NE(plan.exports.defText.find("  AddTwo = AddTwo\r\n  Total = SumOfAll\r\n"),
            std::string::npos);
}

// Each refusal names the entry and its line, ends with a code that is not
// success, and the linker never runs.
TEST(ExportsStep, RefusalsNameTheEntryAndLineAndTheLinkerNeverRuns) {
  // `line` is 2 for a fault of the first entry and 3 for one of the second; an ordinal used twice
  // is blamed on the later entry. In "found twice" the same Module1.OBJ stands on the line two
  // times, which is enough to make AddTwo ambiguous. `says` is a part of the message, not the
  // whole.
  const struct {
    const char* what;
    std::string exports;
    std::string tail;
    FindingCode code;
    int line;
    std::string says;
  } rows[] = {
      {"found nowhere", "1=AddTwo\n2=AddTwoo\n", kTail, FindingCode::kExportNotFound, 3,
       "The entry 2=AddTwoo: no object file of the line defines a function AddTwoo. Did you mean "
       "AddTwo (_AddTwo@8 in C:\\work\\Module1.OBJ)?"},
      {"found twice", "1=AddTwo\n", std::string("Module1.OBJ ") + kTail,
       FindingCode::kExportDefinedTwice, 2,
       "The entry 1=AddTwo: more than one function answers to AddTwo: _AddTwo@8 in "
       "C:\\work\\Module1.OBJ"},
      {"a /DEF: there", "1=AddTwo\n", std::string(kTail) + " /DEF:Mine.def",
       FindingCode::kExportsWithDef, 2, "The line has /DEF:Mine.def already"},
      {"a broken object", "1=AddTwo\n", std::string("Broken.OBJ ") + kTail,
       FindingCode::kExportsObjectUnread, 2, "The object file C:\\work\\Broken.OBJ cannot be read"},
      {"a missing object", "1=AddTwo\n", std::string("Missing.OBJ ") + kTail,
       FindingCode::kExportsObjectUnread, 2,
       "The object file C:\\work\\Missing.OBJ cannot be read"},
      {"a bad ordinal", "1=AddTwo @0\n", kTail, FindingCode::kExportWrittenWrong, 2,
       "its ordinal @0 is no number from 1 to 65535"},
      {"an ordinal twice", "1=AddTwo @1\n2=TimesTwo @1\n", kTail, FindingCode::kExportWrittenWrong,
       3, "exports the ordinal @1, which entry 1 exports already"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    DllLink link(row.exports, row.tail);
    // Mine.def and Broken.OBJ are on the disk for each row, but matter only where the tail names
    // them. Missing.OBJ is deliberately not added.
    link.os.AddFile(R"(C:\work\Mine.def)", "EXPORTS\n");
    std::string broken = samples::DllModuleObject();
    link.os.AddFile(R"(C:\work\Broken.OBJ)", broken.substr(0, broken.size() - 30));
    const LinkPlan plan = link.Plan();
    ASSERT_FALSE(plan.exports.problems.empty());
    // The link is refused by the first problem, so that is the one whose code and line must match
    // the row.
    EXPECT_EQ(plan.exports.problems[0].code, row.code);
    EXPECT_EQ(plan.exports.problems[0].line, row.line);
    const uint32_t exitCode = Main(link.os);
    EXPECT_NE(exitCode, 0u);
    EXPECT_TRUE(link.os.started.empty());
    EXPECT_EQ(link.os.FindFile(kDef), nullptr);
    ASSERT_EQ(link.os.boxes.size(), 1u);
    const std::string& box = link.os.boxes[0].text;
    EXPECT_NE(box.find("[Exports] of C:\\work\\Quillmere.inf, line " + std::to_string(row.line)),
              std::string::npos)
        << box;
    EXPECT_NE(box.find(row.says), std::string::npos) << box;
  }
}

TEST(ExportsStep, FilesThatAreNoObjectsAreSkipped) {
  DllLink link("1=AddTwo\n", std::string("Resources.RES ") + kTail);
  // Neither an option nor a .lib, so it is looked at like an object; its content, which starts
  // with zero bytes, is what tells it apart. Broken.OBJ above refuses the link instead.
  link.os.AddFile(R"(C:\work\Resources.RES)", std::string(32, '\0') + "resources");
  const LinkPlan plan = link.Plan();
  EXPECT_TRUE(plan.exports.problems.empty()) << plan.exports.problems[0].text;
  EXPECT_EQ(plan.exports.functions.size(), 1u);
}

TEST(ExportsStep, ADefFileThatCannotBeWrittenFailsTheLinkBeforeTheLinker) {
  DllLink link("1=AddTwo\n");
  // The old text differs from the planned one, so a write is tried, and the read-only mark makes
  // it fail.
  link.os.AddFile(kDef, "old");
  link.os.FindFile(kDef)->readOnly = true;
  EXPECT_NE(Main(link.os), 0u);
  EXPECT_TRUE(link.os.started.empty());
  ASSERT_EQ(link.os.boxes.size(), 1u);
  EXPECT_NE(link.os.boxes[0].text.find("The .def file of [Exports] cannot be written"),
            std::string::npos);
  EXPECT_EQ(link.os.FindFile(kDef)->content, "old");
}

// The objects of a response file are read as the linker reads them.
TEST(ExportsStep, ObjectsOfAResponseFileAreFound) {
  // No object is named on the line itself; both come from the response file, and their names are
  // made absolute against C:\work.
  DllLink link("1=AddTwo\n", "@C:\\work\\objects.rsp VBAEXE6.LIB /DLL /OUT:Project1.dll");
  link.os.AddFile(R"(C:\work\objects.rsp)", "Form1.OBJ\r\nModule1.OBJ\r\n");
  const LinkPlan plan = link.Plan();
  ASSERT_TRUE(plan.exports.problems.empty()) << plan.exports.problems[0].text;
  ASSERT_EQ(plan.exports.functions.size(), 1u);
  EXPECT_EQ(plan.exports.functions[0].object, R"(C:\work\Module1.OBJ)");
}

TEST(ExportEntries, EachFormReadsAsWritten) {
  // Ordinals run from 1 to 65535, so @65535 is read and @65536 is wrong. Spaces around the parts
  // are dropped, but one inside a name is an error.
  const struct {
    const char* text;
    const char* name;
    const char* exportedAs;
    std::optional<uint16_t> ordinal;
    bool wrong;
  } rows[] = {
      {"AddTwo", "AddTwo", "", std::nullopt, false},
      {"  TimesTwo   @2 ", "TimesTwo", "", 2, false},
      {"Total=SumOfAll", "SumOfAll", "Total", std::nullopt, false},
      {"Total = _SumOfAll@4 @65535", "_SumOfAll@4", "Total", 65535, false},
      {"_AddTwo@8", "_AddTwo@8", "", std::nullopt, false},
      {"AddTwo @65536", "", "", std::nullopt, true},
      {"AddTwo @x", "", "", std::nullopt, true},
      {"AddTwo @", "", "", std::nullopt, true},
      {"Add Two", "Add Two", "", std::nullopt, true},
      {"=AddTwo", "AddTwo", "", std::nullopt, true},
      {"Total=", "", "Total", std::nullopt, true},
      {"A=B=C", "B=C", "A", std::nullopt, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const ExportEntry e = ParseExportEntry("1", row.text);
    EXPECT_EQ(!e.problem.empty(), row.wrong) << e.problem;
    // For a wrong entry only the presence of a problem is checked; the other columns of its row
    // are not compared.
    if (row.wrong) continue;
    EXPECT_EQ(e.name, row.name);
    EXPECT_EQ(e.exportedAs, row.exportedAs);
    EXPECT_EQ(e.ordinal, row.ordinal);
  }
}

}  // namespace
}  // namespace quillmere

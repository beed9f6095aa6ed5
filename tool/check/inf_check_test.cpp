/*
 * Runs CheckInf on small Quillmere.inf texts against a fake disk and compares the line and code of
 * the findings with an expected list. One table checks the text alone, with a null plan; the other
 * first stores the text on the fake disk, has Preview plan a command line with it, and hands that
 * plan to CheckInf with the same bytes. Further tests fix the wording of messages, the reading of
 * encodings and the summary. The last two drive the whole check command through RunTool, to see
 * how a refused link is reported beside the findings of the file.
 */
#include "tool/check/inf_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "coff/coff_samples.h"
#include "platform/by_name.h"
#include "platform/fake_platform.h"
#include "tool/common/fake_tool_system.h"
#include "tool/preview/preview.h"
#include "tool/tool_main.h"

namespace quillmere {
namespace {

// Checks without a plan pass the bytes directly and store nothing here; the path still matters,
// because relative names are then taken from its folder, so .\Form2.OBJ means C:\proj\Form2.OBJ.
// Tests with a plan must store the text at this path before planning.
constexpr const char* kInf = "C:\\proj\\Quillmere.inf";

using Lines = std::vector<std::pair<int, int>>;  // line, code

// A project folder with a few files, the environment's folder with Quillmere
// installed, and the file under test beside the project.
class InfCheck : public ::testing::Test {
 protected:
  // Builds the disk that both tables of cases rely on. What is left out counts as much as what is
  // added: C:\nowhere, C:\Calc, C:\no and a folder named sub are absent on purpose for the cases
  // about missing files and folders, so adding one of them here would make expected findings
  // vanish.
  InfCheck() {
    // C:\work is there for the planned links, which run in it, while the file under test lies in
    // C:\proj. It holds no files, so a relative name that exists in C:\proj can still be missing
    // for a planned link.
    for (const char* folder : {"C:\\proj", "C:\\VB98", "C:\\logs", "C:\\work"})
      sys.Add(folder, FakeToolSystem::Folder());
    // Form1.OBJ is not added although many cases name it: as an object on the command line, or as
    // the left side of a ReplaceObj rule, it brings no finding when it is missing.
    for (const char* file : {"C:\\proj\\Extra.OBJ", "C:\\proj\\Form2.OBJ", "C:\\proj\\x.def",
                             "C:\\VB98\\LINK0.EXE", "C:\\bin\\tool.exe"})
      sys.Add(file, FakeToolSystem::Plain("bytes"));
    // The name ends in .log, so the check of the file name (QM1045) has nothing to report; QM1044
    // must come from the first bytes of the content.
    sys.Add("C:\\logs\\prog.log", FakeToolSystem::Plain("MZ\x90"));
    sys.Add("C:\\proj\\app.exe.manifest", FakeToolSystem::Plain("<assembly/>"));
    // Both elements are left open, so this is no well-formed XML and gives QM1043, while the
    // manifest above it passes.
    sys.Add("C:\\proj\\cut.manifest", FakeToolSystem::Plain("<assembly><file>"));
    // A Manifest= that names an existing folder must give QM1034, the same code as a name that
    // does not exist.
    sys.Add("C:\\proj\\manifests", FakeToolSystem::Folder());
    // Lets the AfterLink entry "tool x" resolve to C:\bin\tool.exe through the PATH, with .exe
    // added to the name; nothing.exe is in no folder searched and gives QM1050.
    os.environment["PATH"] = "C:\\bin";
    // Stands for Quillmere installed under the linker's name. A Linker= that leads here gives
    // QM1015, since Quillmere would be told to start itself as the real linker.
    sys.Add("C:\\VB98\\LINK.EXE", FakeToolSystem::StandIn("Quillmere"));
    // Linker=%VB%\LINK.EXE must expand to the file above and give QM1015. Linker=%VB%\LINK0.EXE
    // must give nothing, which shows that the test for a full path looks at the expanded value.
    os.environment["VB"] = "C:\\VB98";
    // Both objects hold the same bytes and so define the same functions. That makes AddTwo
    // ambiguous when a line names both of them (QM1049), while a line with Module1.OBJ alone
    // exports it without a finding.
    for (const char* object : {"C:\\proj\\Module1.OBJ", "C:\\proj\\Module2.OBJ"})
      sys.AddFile(object, samples::DllModuleObject());
  }
  std::vector<Finding> Check(const std::string& text) { return CheckInf(os, kInf, text, nullptr); }
  // Reduces the findings to pairs of line and code and keeps their order, so the comparisons also
  // fix the order: by line, and within one line as CheckInf lists them, such as 1042 before 1016.
  // Severity and wording are dropped here and are tested separately below.
  static Lines Codes(const std::vector<Finding>& findings) {
    Lines lines;
    for (const Finding& f : findings) lines.emplace_back(f.line, Number(f.code));
    return lines;
  }

  FakeToolSystem sys;
  // The same object as sys under its platform interface: a file added through sys is what CheckInf
  // sees through os. It is declared after sys because members are initialised in the order of
  // their declaration.
  FakePlatform& os = sys;
};

// One text and what CheckInf must report for it without a command line. Lines count from 1 and
// include section headers, comments and blank lines; an empty list means that the text must give
// no finding at all, not merely no error.
struct FileCase {
  const char* name;
  std::string text;
  Lines findings;
};

// GoogleTest builds a new fixture for each parameter, so every case starts from the disk of the
// constructor and none depends on another having run.
class InfCheckFile : public InfCheck, public ::testing::WithParamInterface<FileCase> {};

TEST_P(InfCheckFile, FindsWhatTheFileDoesNotDoAsItSeemsTo) {
  const std::vector<Finding> findings = Check(GetParam().text);
  std::string shown;
  // The comparison prints only numbers, so the formatted messages are gathered to show on a
  // failure which finding was unexpected.
  for (const Finding& f : findings) shown += FormatFinding(kInf, f) + "\n";
  EXPECT_EQ(Codes(findings), GetParam().findings) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Files, InfCheckFile,
    ::testing::Values(
        FileCase{"Empty", "", {}},
        FileCase{
            "EverySectionAsMeant",
            "; "
            "comment\n[Options]\nLinker=C:\\VB98\\LINK0.EXE\nRedirect=1\nOutFile=C:\\logs\\l.log\n"
            "LinkerTimeout=120000\nVerbose=0\nShowCmd=-1\n[ReplaceObj]\nForm1.OBJ=Form2.OBJ\n"
            "[ReplaceOpt]\nSUBSYSTEM=CONSOLE\n[Remove]\n1=/OPT:REF\n2=Module1.OBJ\n"
            "[Insert]\n1=/NOLOGO\n[Append]\n1=Extra.OBJ\n2=\"/DEF:C:\\proj\\x.def\"\n",
            {}},
        FileCase{"WhatANewUserTypes",
                 "[ReplaceOp]\nSUBSYSTEM=CONSOLE\n[ReplaceOpt]\nSUBSYTEM=CONSOLE\n[Options]\n"
                 "Redirect=no\nLinkerTimeout=2min\n[Append]\n1=Extra.OBJ\n3=/DEBUG\n"
                 "[ReplaceObj]\nC:\\proj\\Form1.OBJ=Form2.OBJ\n[Insert]\n1=-DEBUG\n",
                 {{1, 1004}, {4, 1027}, {6, 1011}, {7, 1012}, {10, 1020}, {12, 1024}, {14, 1022}}},
        // The program of each command must be there: by its path, or for a
        // name (with .exe) beside LINK.EXE, in the current folder or on the PATH.
        FileCase{"AfterLinkCommands",
                 "[AfterLink]\n1=\"C:\\VB98\\LINK0.EXE\" /X\n2=tool x\n3=\"%VB%\\nowhere.exe\" y\n"
                 "4=nothing.exe\n5=\n6=tool\n01=tool\n",
                 {{4, 1050}, {5, 1050}, {7, 1020}, {8, 1021}}},
        FileCase{
            "UnknownOptionsKey", "[options]\nLinkerTimout=5000\nBogus=1\n", {{2, 1010}, {3, 1010}}},
        FileCase{"TimeoutThatFailsEveryLink", "[Options]\nLinkerTimeout=0\n", {{2, 1013}}},
        FileCase{"NegativeTimeout", "[Options]\nLinkerTimeout=-5\n", {{2, 1013}}},
        FileCase{"TimeoutBeyond32Bits", "[Options]\nLinkerTimeout=5000000000\n", {{2, 1012}}},
        FileCase{"FlagOfAnySizeIsANumber", "[Options]\nVerbose=99999999999\nShowCmd= 1 \n", {}},
        // The reader takes the first of two keys, and only the first of two sections.
        FileCase{"KeyGivenTwice", "[Options]\nRedirect=0\nredirect=1\n", {{3, 1006}}},
        FileCase{
            "SectionGivenTwice", "[Append]\n1=Extra.OBJ\n[APPEND]\n2=Extra.OBJ\n", {{3, 1005}}},
        FileCase{"KeyBeforeAnySection", "Redirect=0\n[Options]\n", {{1, 1003}}},
        FileCase{"LinesThatAreNoKeys",
                 "[Options]\njunk\n=1\n[Unclosed\nRedirect=1\n",
                 {{2, 1002}, {3, 1002}, {4, 1002}}},
        FileCase{"NumberedKeysThatAreNeverRead",
                 "[Remove]\n0=/MAP\n01=/MAP\n1=/MAP\nx=/MAP\n2=\n3=/DEBUG\n",
                 {{2, 1021}, {3, 1021}, {5, 1021}, {7, 1020}}},
        FileCase{"FilesThatDoNotExist",
                 "[Append]\n1=Missing.OBJ\n2=C:\\proj\\Extra.OBJ\n[ReplaceObj]\n"
                 "Form1.OBJ=C:\\nowhere\\x.obj\nModule1.OBJ=rel.obj\n",
                 {{2, 1023}, {5, 1025}}},
        FileCase{"LinkerThatDoesNotExist", "[Options]\nLinker=C:\\VB98\\LINK1.EXE\n", {{2, 1014}}},
        FileCase{"LinkerThatIsQuillmere", "[Options]\nLinker=C:\\VB98\\LINK.EXE\n", {{2, 1015}}},
        FileCase{"LinkerFromTheEnvironment", "[Options]\nLinker=%VB%\\LINK.EXE\n", {{2, 1015}}},
        FileCase{
            "LogInAFolderThatDoesNotExist", "[Options]\nOutFile=C:\\nowhere\\l.log\n", {{2, 1016}}},
        FileCase{"LogNotWrittenWithRedirectOff",
                 "[Options]\nRedirect=0\nOutFile=C:\\nowhere\\l.log\n",
                 {}},
        FileCase{"LogThatIsAnObject", "[Options]\nOutFile=Form1.OBJ\n", {{2, 1017}}},
        FileCase{"ReplaceOptWithASlash",
                 "[ReplaceOpt]\n/SUBSYSTEM=CONSOLE\nENTRY=\n",
                 {{2, 1026}, {3, 1028}}},
        FileCase{"ValueLongerThanTheReaderReturns",
                 "[Options]\nOutFile=" + std::string(1500, 'a') + "\n",
                 {{2, 1007}}},
        // The reader returns 1023 characters; of a quoted value, with the
        // closing quote in the buffer's last place, 1022.
        FileCase{"ValueOfExactly1023Characters",
                 "[Options]\nOutFile=" + std::string(1023, 'a') + "\n",
                 {}},
        FileCase{"ValueOf1024Characters",
                 "[Options]\nOutFile=" + std::string(1024, 'a') + "\n",
                 {{2, 1007}}},
        FileCase{"QuotedValueOf1023Characters",
                 "[Options]\nOutFile=\"" + std::string(1023, 'a') + "\"\n",
                 {{2, 1007}}},
        FileCase{"LinkerThatIsAFolder", "[Options]\nLinker=C:\\VB98\n", {{2, 1014}}},
        // A line without "=" is a key to the reader: the key of its name
        // behind it is never read.
        FileCase{"KeyBehindALineOfItsName",
                 "[Options]\nRedirect\nRedirect=no\n",
                 {{2, 1002}, {3, 1006}}},
        FileCase{"CommentsSayNothing",
                 "; a comment\n# another\n[Options]\n;Redirect=no\n#Linker=C:\\x.exe\n"
                 ";Redirect=no\n[Remove]\n# the entries\n1=/MAP\n",
                 {}},
        FileCase{
            "CarriageReturnsAlone", "[Options]\rRedirect=no\r\r[Bogus]\r", {{2, 1011}, {4, 1004}}},
        FileCase{"NulBytes", std::string("[Options]\nRedirect=1\n\0\n", 23), {{3, 1001}}},
        // The linker fails on a /DEF: file that is not there, and on a file it
        // is to write in a folder that is not there; /PDB:NONE writes none.
        FileCase{"FilesOfOptionsThatFailTheLink",
                 "[Append]\n1=/DEF:C:\\Calc\\Project1.def\n2=/OUT:C:\\nowhere\\x.exe\n"
                 "3=\"/IMPLIB:C:\\nowhere\\x.lib\"\n4=/PDB:NONE\n5=/PDB:C:\\logs\\x.pdb\n"
                 "6=/MAP:C:\\nowhere\\x.map\n[Insert]\n1=/def:C:\\proj\\gone.def\n"
                 "[ReplaceOpt]\nDEF=C:\\proj\\x.def\nPDB=C:\\nowhere\\x.pdb\n",
                 {{2, 1037}, {3, 1038}, {4, 1038}, {7, 1038}, {9, 1037}, {12, 1038}}},
        // Relative names as a link run in the file's own folder takes them.
        FileCase{"RelativeLinkerThatIsThere", "[Options]\nLinker=Extra.OBJ\n", {{2, 1041}}},
        FileCase{
            "RelativeLinkerThatIsNot", "[Options]\nLinker=LINK0.EXE\n", {{2, 1014}, {2, 1041}}},
        FileCase{"RelativeFilesBesideTheFile",
                 "[Options]\nOutFile=..\\proj\\l.log\n[Insert]\n1=.\\Form2.OBJ\n[Image]\n"
                 "Manifest=.\\app.exe.manifest\n",
                 {}},
        FileCase{"RelativeFilesThatAreNot",
                 "[Options]\nOutFile=sub\\l.log\n[Insert]\n1=.\\Form9.OBJ\n[Image]\n"
                 "Manifest=.\\gone.manifest\n",
                 {{2, 1016}, {4, 1023}, {6, 1034}}},
        FileCase{"ManifestThatIsAFolder", "[Image]\nManifest=C:\\logs\n", {{2, 1034}}},
        FileCase{"LogThatIsTheLinker",
                 "[Options]\nLinker=C:\\VB98\\LINK0.EXE\nOutFile=C:\\VB98\\link0.exe\n",
                 {{3, 1044}}},
        FileCase{"LogThatBeginsAsAProgram", "[Options]\nOutFile=C:\\logs\\prog.log\n", {{2, 1044}}},
        FileCase{"LogNamedAsAScript", "[Options]\nOutFile=build.CMD\n", {{2, 1045}}},
        FileCase{"LogNamedAsAProgram", "[Options]\nOutFile=C:\\logs\\out.exe\n", {{2, 1045}}},
        FileCase{"RelativeLinkerFromTheEnvironment", "[Options]\nLinker=%VB%\\LINK0.EXE\n", {}},
        FileCase{
            "VariableInOutFile", "[Options]\nOutFile=%TEMP%\\link.log\n", {{2, 1042}, {2, 1016}}},
        FileCase{"VariableInOutFileThatIsAName", "[Options]\nOutFile=%TEMP%.log\n", {{2, 1042}}},
        FileCase{"PercentSignsThatAreNoVariable", "[Options]\nOutFile=C:\\logs\\100%%.log\n", {}},
        FileCase{"VariableInOutFileWithRedirectOff",
                 "[Options]\nRedirect=0\nOutFile=%TEMP%\\link.log\n",
                 {}},
        FileCase{"ExportsWrittenWrong",
                 "[Exports]\n1=AddTwo @x\n2=AddTwo\n3=Add Two\n",
                 {{2, 1047}, {4, 1047}}},
        FileCase{"ImageAsMeant",
                 "[Image]\nNxCompat=1\nDynamicBase=1\nLargeAddressAware=0\n"
                 "TerminalServerAware=1\nChecksum=1\nManifest=app.exe.manifest\nTimestamp=0\n",
                 {}},
        FileCase{"ManifestNotXml", "[Image]\nManifest=cut.manifest\n", {{2, 1043}}},
        FileCase{"ManifestNotAManifest", "[Image]\nManifest=Extra.OBJ\n", {{2, 1043}}},
        FileCase{"ManifestIsAFolder", "[Image]\nManifest=manifests\n", {{2, 1034}}},
        FileCase{"ImageAsMistyped",
                 "[Image]\nNxCompat=yes\nDynamicBase=2\nManifest=app.manifest\n"
                 "Timestamp=%NOT_SET%\nTimestamp2=0\nManifest2=x\n",
                 {{2, 1011}, {3, 1033}, {4, 1034}, {5, 1035}, {6, 1010}, {7, 1010}}}),
    ByName());

// Names of a few letters that are one letter off a known one are named with
// it; an option name of two letters is not guessed at.
TEST_F(InfCheck, NamesOfAFewLettersOneLetterOff) {
  const std::vector<Finding> findings =
      Check("[Remov]\n1=/MAP\n[ReplaceOpt]\nDLX=1\nOU=1\n[Options]\nLinke=x\n");
  // Asserted rather than expected, because the lines below index the findings and would read past
  // the end if there were fewer than three.
  ASSERT_EQ(Codes(findings), (Lines{{1, 1004}, {4, 1027}, {7, 1010}}));
  EXPECT_NE(findings[0].text.find("Did you mean Remove?"), std::string::npos) << findings[0].text;
  EXPECT_NE(findings[1].text.find("Did you mean /DLL?"), std::string::npos) << findings[1].text;
  EXPECT_NE(findings[2].text.find("Did you mean Linker?"), std::string::npos) << findings[2].text;
}

TEST_F(InfCheck, AnExportNoObjectDefinesIsNamedWithTheNearest) {
  const std::string text = "[Exports]\n1=AddTow\n";
  // The text is needed twice: on the disk for Preview to plan with, and as the bytes given to
  // CheckInf. The two must be equal, or the plan's rules and the line numbers of the findings
  // would belong to different texts.
  sys.Add(kInf, FakeToolSystem::Plain(text));
  // /DLL matters here: without it the [Exports] section as a whole is the problem (QM1052, as in
  // ExportsOfAProgram), and the misspelt name would not be what is reported. Module1.OBJ supplies
  // the function the message suggests.
  const LinkPlan plan = Preview(os, sys, "C:\\VB98\\", "C:\\proj\\Module1.OBJ /DLL").plan;
  const std::vector<Finding> findings = CheckInf(os, kInf, text, &plan);
  ASSERT_EQ(Codes(findings), (Lines{{2, 1048}}));
  // The message must show the name both as one writes it in the file, AddTwo, and as the object
  // holds it, _AddTwo@8, with the object it was found in.
  EXPECT_EQ(FormatFinding(kInf, findings[0]),
            "C:\\proj\\Quillmere.inf(2): error QM1048: The entry 1=AddTow: no object file of the "
            "line defines a function AddTow. Did you mean AddTwo (_AddTwo@8 in "
            "C:\\proj\\Module1.OBJ)? Correct the name, or add the object that defines it; "
            "'QuillmereTool exports --last' lists the functions of the last link's objects.");
}

// With a command line: the link planned as LINK.EXE in C:\\VB98 would plan it,
// with the file beside the project's object, the current folder C:\\work.
struct LineCase {
  // Not just a label: the test compares it with DefaultLinkerMissing to change the disk, so
  // renaming that case leaves LINK0.EXE in place and its expected finding does not come.
  const char* name;
  std::string text;
  // The arguments alone, without the path of LINK.EXE in front; the linker's folder is passed to
  // Preview separately.
  std::string line;
  Lines findings;
};

class InfCheckLine : public InfCheck, public ::testing::WithParamInterface<LineCase> {};

TEST_P(InfCheckLine, FindsWhatTheFileDoesWithTheLine) {
  const LineCase& c = GetParam();
  // Must come before Preview, which looks for the file on the fake disk.
  sys.Add(kInf, FakeToolSystem::Plain(c.text));
  if (std::string(c.name) == "DefaultLinkerMissing") sys.disk.erase("C:\\VB98\\LINK0.EXE");
  const LinkPlan plan = Preview(os, sys, "C:\\VB98\\", c.line).plan;
  // Makes sure that the plan really used the file under test. Had it found none, its rules would
  // be missing and the findings below would say nothing about this text.
  ASSERT_EQ(plan.configFile, kInf);
  const std::vector<Finding> findings = CheckInf(os, kInf, c.text, &plan);
  std::string shown;
  for (const Finding& f : findings) shown += FormatFinding(kInf, f) + "\n";
  EXPECT_EQ(Codes(findings), c.findings) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InfCheckLine,
    ::testing::Values(
        LineCase{"EveryRuleMatches",
                 "[ReplaceObj]\nForm1.OBJ=Form2.OBJ\n[ReplaceOpt]\nOUT=y.exe\n[Remove]\n1=/MAP\n",
                 "C:\\proj\\Form1.OBJ /OUT:x.exe /MAP",
                 {}},
        LineCase{"RulesThatMatchNothing",
                 "[ReplaceOpt]\nSUBSYSTEM=CONSOLE\n[ReplaceObj]\nModule1.OBJ=M.OBJ\n[Remove]\n"
                 "1=/MAP\n2=Module1.OBJ\n",
                 "C:\\proj\\Form1.OBJ /OUT:x.exe",
                 {{2, 1030}, {4, 1030}, {6, 1030}, {7, 1030}}},
        LineCase{"ReplaceObjRewritesAnOptionToo",
                 "[ReplaceObj]\nProject1.exe=Other.exe\n",
                 "C:\\proj\\Form1.OBJ /OUT:C:\\proj\\Project1.exe",
                 {{2, 1031}}},
        LineCase{"LogIsTheOutputFile",
                 "[Options]\nOutFile=C:\\proj\\x.exe\n",
                 "C:\\proj\\Form1.OBJ \"/OUT:C:\\proj\\x.exe\"",
                 {{2, 1017}}},
        LineCase{"LogIsAnInputFile",
                 "[Options]\nOutFile=Form1.OBJ\n",
                 "C:\\proj\\Form1.OBJ",
                 {{2, 1017}}},
        LineCase{
            "DefaultLinkerMissing", "[Options]\nRedirect=0\n", "C:\\proj\\Form1.OBJ", {{0, 1014}}},
        LineCase{"DynamicBaseWithFixed",
                 "[Image]\nDynamicBase=1\n",
                 "C:\\proj\\Form1.OBJ /FIXED",
                 {{2, 1036}}},
        LineCase{"DynamicBaseWithFixedNo",
                 "[Image]\nDynamicBase=1\n",
                 "C:\\proj\\Form1.OBJ /FIXED:NO",
                 {}},
        // Relative to the current folder, as the link takes it.
        LineCase{"RelativeFileOfAnAppendEntry",
                 "[Append]\n1=sub\\Extra.OBJ\n",
                 "C:\\proj\\Form1.OBJ",
                 {{2, 1023}}},
        // The files of the line the linker gets, at the rule that put them
        // there, else on the file as a whole; relative to the current folder.
        LineCase{
            "FilesOfOptionsThatFailTheLink",
            "[Append]\n1=/DEF:C:\\Calc\\Project1.def\n[ReplaceOpt]\nIMPLIB=C:\\nowhere\\x.lib\n",
            "C:\\proj\\Form1.OBJ /OUT:\"C:\\no where\\x.exe\" /IMPLIB:x.lib /PDB:sub\\x.pdb",
            {{0, 1038}, {0, 1038}, {2, 1037}, {4, 1038}}},
        LineCase{"FilesOfOptionsThatAreThere",
                 "[Options]\nRedirect=0\n",
                 "C:\\proj\\Form1.OBJ /OUT:x.exe /PDB:C:\\logs\\x.pdb /DEF:C:\\proj\\x.def",
                 {}},
        // Remove compares the option's name only.
        LineCase{"RemoveTakesOutAnotherValue",
                 "[Remove]\n1=/OPT:ICF\n2=/MAP\n3=/debug:full\n",
                 "C:\\proj\\Form1.OBJ /OPT:REF /MAP:x.map /DEBUG:FULL",
                 {{2, 1039}}},
        LineCase{"ExportsAsMeant",
                 "[Exports]\n1=AddTwo\n2=Total=SumOfAll @2\n",
                 "C:\\proj\\Module1.OBJ /DLL /OUT:C:\\proj\\P.dll",
                 {}},
        LineCase{"ExportsFoundNowhereTwiceOrNeverRead",
                 "[Exports]\n1=AddTow\n2=AddTwo\n4=TimesTwo\n",
                 "C:\\proj\\Module1.OBJ C:\\proj\\Module2.OBJ /DLL /OUT:C:\\proj\\P.dll",
                 {{2, 1048}, {3, 1049}, {4, 1020}}},
        LineCase{
            "ExportsOfAProgram", "[Exports]\n1=AddTwo\n", "C:\\proj\\Module1.OBJ", {{2, 1052}}},
        LineCase{"ExportsWithADefOfTheLine",
                 "[Exports]\n1=AddTwo\n",
                 "C:\\proj\\Module1.OBJ /DLL /DEF:C:\\proj\\x.def",
                 {{2, 1051}}},
        LineCase{"ReplaceOptOfAnOptionTheLineLacks",
                 "[ReplaceOpt]\nSTACK=1000000\n",
                 "C:\\proj\\Form1.OBJ",
                 {{2, 1030}}}),
    ByName());

// Saved as UTF-16 without a byte-order mark, the file reads as empty: one
// finding, and nothing read from it. With the mark it is read.
TEST_F(InfCheck, Utf16IsReadOnlyWithItsByteOrderMark) {
  std::string utf16;
  // Puts a zero byte after each ASCII character, which is UTF-16 with the low byte first, the
  // order that the mark FF FE announces.
  for (char c : std::string("[Options]\r\nRedirect=no\r\n")) utf16 += {c, '\0'};
  EXPECT_EQ(Codes(Check(utf16)), (Lines{{1, 1001}}));
  EXPECT_EQ(Codes(Check("\xFF\xFE" + utf16)), (Lines{{2, 1011}}));
  // A UTF-8 mark must not become part of the first line: were it read as text before [Options],
  // the section would not be recognised and Redirect=no would not give QM1011.
  EXPECT_EQ(Codes(Check("\xEF\xBB\xBF[Options]\nRedirect=no\n")), (Lines{{2, 1011}}));
}

TEST_F(InfCheck, FindingsReadAsCompilersWriteThem) {
  // Chosen to give one finding of each severity: Redirect=no falls back to a default and is a
  // warning, while a timeout of 0 fails every link and is an error.
  const std::vector<Finding> findings = Check("[Options]\nRedirect=no\nLinkerTimeout=0\n");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(FormatFinding(kInf, findings[0]),
            "C:\\proj\\Quillmere.inf(2): warning QM1011: Redirect=no is not a number, so the "
            "default applies (on). Write 1 for on, 0 for off.");
  // The first 43 characters are the path (21), "(3)" and ": " (5), "error QM1013: " (14) and "Lin"
  // (3): enough to fix the form and the severity without repeating the wording.
  EXPECT_EQ(FormatFinding(kInf, findings[1]).substr(0, 43),
            "C:\\proj\\Quillmere.inf(3): error QM1013: Lin");
  // Errors are counted first, although the warning stands first in the list.
  EXPECT_EQ(Summary(findings), "1 error and 1 warning");
  EXPECT_EQ(Summary({}), "no findings");
  EXPECT_EQ(FormatFinding("x.inf", {0, true, FindingCode::kLinkerMissing, "t"}),
            "x.inf: error QM1014: t");
}

// What each finding about what fails a link, or does not do what it seems
// to, tells the user, with the line that a link with this file gets.
TEST_F(InfCheck, SaysWhatFailsTheLinkAndWhatToDo) {
  const std::string text =
      "[Options]\nLinker=LINK0.EXE\nOutFile=%TEMP%\\l.log\nRedirect=0\n[ReplaceOpt]\n"
      "STACK=1000000\n[Remove]\n1=/OPT:ICF\n[Append]\n1=/DEF:C:\\Calc\\Project1.def\n"
      "2=/IMPLIB:C:\\no\\x.lib\n";
  sys.Add(kInf, FakeToolSystem::Plain(text));
  // The line is chosen to meet the rules: /OPT:REF is there for the Remove entry /OPT:ICF to take
  // out, and no /STACK is there for ReplaceOpt to change. LINK0.EXE exists in C:\VB98, but the
  // relative Linker= is looked for in C:\work and is missing there.
  const LinkPlan plan = Preview(os, sys, "C:\\VB98\\", "C:\\proj\\Form1.OBJ /OPT:REF").plan;
  std::string shown;
  for (const Finding& f : CheckInf(os, kInf, text, &plan)) shown += FormatFinding(kInf, f) + "\n";
  EXPECT_EQ(
      shown,
      "C:\\proj\\Quillmere.inf(2): error QM1014: Linker=LINK0.EXE names C:\\work\\LINK0.EXE, which "
      "does not exist: every link fails. Name the real linker there.\n"
      "C:\\proj\\Quillmere.inf(2): warning QM1041: Linker=LINK0.EXE is no full path: each link "
      "looks for LINK0.EXE from the folder it runs in (where the environment links), not beside "
      "LINK.EXE, so it is found in one folder and missing in another. Write the full path, such "
      "as C:\\Program Files\\Microsoft Visual Studio\\VB98\\LINK0.EXE.\n"
      "C:\\proj\\Quillmere.inf(6): warning QM1030: ReplaceOpt STACK=1000000 matches nothing in "
      "this line: the line has no option /STACK, and ReplaceOpt only changes an option that is "
      "there; [Append] adds one the line lacks (an entry /STACK:1000000).\n"
      "C:\\proj\\Quillmere.inf(8): warning QM1039: Remove 1=/OPT:ICF takes /OPT:REF out of this "
      "line: Remove takes out the first option named /OPT, whatever follows its colon. If "
      "/OPT:REF is to stay, remove the entry; if it is meant, write 1=/OPT.\n"
      "C:\\proj\\Quillmere.inf(10): error QM1037: Append 1=/DEF:C:\\Calc\\Project1.def names "
      "C:\\Calc\\Project1.def, which does not exist: the linker stops on it, and the link fails. "
      "Put the file there, or correct the name.\n"
      "C:\\proj\\Quillmere.inf(11): error QM1038: Append 2=/IMPLIB:C:\\no\\x.lib has the linker "
      "write C:\\no\\x.lib, in the folder C:\\no\\, which does not exist: the linker cannot "
      "create the file, and the link fails. Create the folder, or name one that exists.\n");
  // The same OutFile with Redirect left on. A second finding may follow, because the folder named
  // %TEMP% does not exist either; the one about the variable comes first, and at(0) throws instead
  // of reading past the end if there is none.
  EXPECT_EQ(FormatFinding(kInf, Check("[Options]\nOutFile=%TEMP%\\l.log\n").at(0)),
            "C:\\proj\\Quillmere.inf(2): warning QM1042: OutFile=%TEMP%\\l.log holds %TEMP%, which "
            "no link expands (only Linker= is expanded): the log is a file named so, letter for "
            "letter. Write the full path of the log.");
}

}  // namespace
}  // namespace quillmere

namespace quillmere {
namespace {

// A refusal that no finding of the file explains is a finding of its own;
// one that an error explains is listed once, as that error.
TEST(InfCheckRefusal, ALineTheLinkRefusesIsAnError) {
  // These tests use no fixture and set up just what the command needs, so that the file gives no
  // finding of its own to mix with the refusal.
  FakeToolSystem sys;
  sys.executablePath = "C:\\Tools\\QuillmereTool.exe";
  for (const char* folder : {"C:\\proj", "C:\\VB98"}) sys.Add(folder, FakeToolSystem::Folder());
  // The real linker must be there, or its absence would be an error that explains the failure and
  // QM1032 would not be tested.
  sys.Add("C:\\VB98\\LINK0.EXE", FakeToolSystem::Plain("the real linker"));
  sys.Add("C:\\proj\\Quillmere.inf", FakeToolSystem::Plain("[Options]\nRedirect=0\n"));
  // 33000 characters are more than the 32767 that Windows allows for the command line of a
  // process, so no linker could be started with this line.
  const std::string line = "C:\\proj\\Form1.OBJ /X:" + std::string(33000, 'x');
  // sys is passed twice because the one fake serves both as the platform and as the tool's system.
  // The command returns 1 when there is an error among the findings.
  EXPECT_EQ(RunTool(sys, sys, "QuillmereTool.exe check --linker-dir C:\\VB98 -- " + line), 1);
  // No line number stands after the path, because the refusal comes from the command line and not
  // from an entry. The output shown on a failure is cut to 2000 characters, as it may repeat the
  // very long line.
  EXPECT_NE(sys.out.find("C:\\proj\\Quillmere.inf: error QM1032: a link with this line is refused"),
            std::string::npos)
      << sys.out.substr(0, 2000);
}

TEST(InfCheckRefusal, ARefusalAnErrorExplainsIsListedOnce) {
  FakeToolSystem sys;
  sys.executablePath = "C:\\Tools\\QuillmereTool.exe";
  for (const char* folder : {"C:\\proj", "C:\\VB98"}) sys.Add(folder, FakeToolSystem::Folder());
  sys.Add("C:\\VB98\\LINK0.EXE", FakeToolSystem::Plain("the real linker"));
  sys.Add("C:\\VB98\\LINK.EXE", FakeToolSystem::StandIn("Quillmere"));
  sys.Add("C:\\proj\\Quillmere.inf",
          FakeToolSystem::Plain("[Options]\nRedirect=0\nLinker=C:\\VB98\\LINK.EXE\n"));
  EXPECT_EQ(
      RunTool(sys, sys, "QuillmereTool.exe check --linker-dir C:\\VB98 -- C:\\proj\\Form1.OBJ"), 1);
  EXPECT_NE(sys.out.find("Quillmere.inf(3): error QM1015:"), std::string::npos) << sys.out;
  // The refusal has the same cause as QM1015, so QM1032 must not appear as well; the count of one
  // error below would be two if it did.
  EXPECT_EQ(sys.out.find("QM1032"), std::string::npos) << sys.out;
  EXPECT_NE(sys.out.find(": 1 error."), std::string::npos) << sys.out;
}

}  // namespace
}  // namespace quillmere

/*
 * Runs whole links on a fake platform and checks which of them are refused, with what report and
 * exit code. The tables mix lines that must be refused with near misses that must still link, so a
 * rule that grows too strict fails as well. Each case builds a fresh Refused, arranges the fake
 * system, calls Main and then looks at the boxes, started programs, files and handles that the
 * fake recorded. The final test skips Main and puts a plan straight to RefusalOf, to see which of
 * two reasons wins.
 */
#include "startup/refusal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/fake_platform.h"
#include "startup/link_plan.h"

namespace quillmere {
namespace {

constexpr const char* kInf = R"(C:\work\Quillmere.inf)";
constexpr const char* kLinker = R"(C:\VB98\LINK0.EXE)";
constexpr const char* kLaunching = "Error launching 'C:\\VB98\\LINK0.EXE':\r\r";
// Begins with a blank because it continues the sentence in front of it within the same paragraph
// of the report.
const std::string kPutBack =
    " Put the real linker back as LINK0.EXE (QuillmereTool install puts it there), or name it "
    "with Linker= in Quillmere.inf.";
const std::string kMore = "QuillmereTool check --last tells more.";
// The last line of a report: where the value at fault was set.
std::string SetIn(const std::string& keyAndSection, int line) {
  return "\r" + keyAndSection + " is set in line " + std::to_string(line) + " of " + kInf + ". " +
         kMore;
}

// A whole run of the program as C:\VB98\LINK.EXE in C:\work.
struct Refused {
  // An empty `ini` means no configuration file exists at all, not an empty one.
  explicit Refused(const std::string& ini, const std::string& tail = "a.obj /OUT:a.exe") {
    os.commandLine = "\"C:\\VB98\\LINK.EXE\" " + tail;
    if (!ini.empty()) os.AddFile(kInf, ini);
  }
  // The qualified name is needed: inside this struct a plain Main would find only this member,
  // which takes no arguments.
  uint32_t Main() { return quillmere::Main(os); }
  FakePlatform os;
};

// Each refusal: one report, the code it shows as the exit code, nothing
// started and no log opened (a refused link touches nothing).
TEST(Refusal, EachReasonIsReportedOnceAndLinksNothing) {
  const struct {
    const char* name;
    // The two look-alike cases differ only in the rule. OUT= matches /OUT:a.exe and would rewrite
    // the line, so the link is refused; SUBSYSTEM= matches nothing in it, so the line passes
    // unchanged.
    std::string ini;
    // Called after the configuration file is added and before Main, so a case can put a fault on
    // that file.
    void (*arrange)(FakePlatform&);
    uint32_t exitCode;
    std::string box;  // empty: the link runs
  } cases[] = {
      {"Unreadable", "[Options]\n", [](FakePlatform& os) { os.FindFile(kInf)->readError = 32; }, 32,
       "Error reading configuration file 'C:\\work\\Quillmere.inf':\r\r32 - The process cannot "
       "access the file because it is being used by another process.\r\n" +
           kMore},
      {"LinkerIsACopy", "[Options]\nLinker=C:\\VB98\\LINK0.EXE\n",
       [](FakePlatform& os) {
         os.AddFile(kLinker);
         // Both leading fields carry the name here. With only the first one matching, as in
         // OnlyTheProductName, the linker is accepted.
         os.FindFile(kLinker)->version = {"Quillmere", "Quillmere", "1.0.0"};
       },
       2,
       kLaunching + std::string("2 - The linker to run is Quillmere itself, not the real linker.") +
           kPutBack + SetIn("Linker= in [Options]", 2)},
      {"StartedBelowAnotherRun", "", [](FakePlatform& os) { os.insideAnotherLink = true; }, 2,
       kLaunching +
           std::string("2 - This Quillmere was started inside the link that another Quillmere "
                       "runs (by its linker, or by a command of its [AfterLink]), so it does not "
                       "link: a chain of links would start links without end. If the linker "
                       "leads back to Quillmere, put the real linker back as LINK0.EXE "
                       "(QuillmereTool install puts it there), or name it with Linker= in "
                       "Quillmere.inf; if a command after the link starts a link, take that out "
                       "of it.") +
           "\r" + kMore},
      {"RewriteOfLookAlikes", "[ReplaceOpt]\nOUT=b.exe\n",
       [](FakePlatform& os) { os.commandLineTailIsExact = false; }, 1113,
       kLaunching +
           std::string("1113 - The command line holds characters that this system's ANSI "
                       "code page cannot hold, and the rules of C:\\work\\Quillmere.inf "
                       "would rewrite it: the linker would get look-alike names in their "
                       "place. Rename those files, or link without rules that change this "
                       "line (it then reaches the linker exactly as received).") +
           SetIn("OUT= in [ReplaceOpt]", 2)},
      {"LookAlikesPassedThrough", "[ReplaceOpt]\nSUBSYSTEM=CONSOLE\n",
       [](FakePlatform& os) { os.commandLineTailIsExact = false; }, 0, ""},
      {"RealLinker", "[Options]\n",
       [](FakePlatform& os) {
         os.AddFile(kLinker);
         os.FindFile(kLinker)->version = {"Linker", "LINK", "6.0"};
       },
       0, ""},
      {"OnlyTheProductName", "[Options]\n",
       [](FakePlatform& os) {
         os.AddFile(kLinker);
         os.FindFile(kLinker)->version = {"Quillmere", "LINK", ""};
       },
       0, ""},
      // A variable left by a link is no sign of one: only the job is.
      {"VariableOfAnOldLink", "", [](FakePlatform& os) { os.environment["QUILLMERE_DEPTH"] = "1"; },
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Refused run(c.ini);
    c.arrange(run.os);
    EXPECT_EQ(run.Main(), c.exitCode);
    if (c.box.empty()) {
      EXPECT_EQ(run.os.started.size(), 1u);
      EXPECT_TRUE(run.os.boxes.empty());
      continue;
    }
    // ASSERT, because the next lines index boxes[0]; a failure here leaves the whole test, so
    // later cases do not run.
    ASSERT_EQ(run.os.boxes.size(), 1u);
    EXPECT_EQ(run.os.boxes[0].text, c.box);
    EXPECT_EQ(run.os.boxes[0].caption, "Quillmere: Error");
    EXPECT_TRUE(run.os.started.empty());
    // FindFile gives null for a file that does not exist, so this shows that no log was created.
    EXPECT_EQ(run.os.FindFile(R"(C:\work\Link.log)"), nullptr);
    EXPECT_TRUE(run.os.openHandles.empty());
  }
}

// The child's line is the quoted linker path, a space and the tail; the
// system counts a double-byte character once.
TEST(Refusal, LineBeyondTheSystemLimitIsRefusedWithItsLength) {
  // The 3 is for two quotes and the space. The path has 17 characters, so `fixed` is 20 and a tail
  // of 32746 just reaches 32766.
  const size_t fixed = std::string(kLinker).size() + 3;
  const struct {
    const char* name;
    unsigned codePage;
    std::string tail;
    bool refused;
  } cases[] = {
      {"JustFits", 1252, std::string(32766 - fixed, 'a'), false},
      {"OneOver", 1252, std::string(32767 - fixed, 'a'), true},
      {"DoubleByteCountsOnce", 932,
       [&] {
         // 32646 single letters and 100 two-byte characters make a line of 32766 characters but
         // 32866 bytes, so counting bytes would wrongly refuse it.
         std::string tail(32766 - fixed - 100, 'a');
         for (int i = 0; i < 100; ++i) tail += "\x95\x5C";  // 表
         return tail;
       }(),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Refused run("", c.tail);
    run.os.codePage = c.codePage;
    EXPECT_EQ(run.Main(), c.refused ? 206u : 0u);
    EXPECT_EQ(run.os.started.size(), c.refused ? 0u : 1u);
    if (!c.refused) continue;
    ASSERT_EQ(run.os.boxes.size(), 1u);
    // No setting led to this refusal, so the report ends with the general hint and names no line
    // of a file.
    EXPECT_EQ(run.os.boxes[0].text, kLaunching +
                                        std::string("206 - The linker command line is "
                                                    "32767 characters long; the system "
                                                    "accepts at most 32766.\r") +
                                        kMore);
  }
}

// A log that is a program is refused before it is opened: the linker's
// output never goes into it, and the file stays as it was.
TEST(Refusal, ALogThatIsAProgramIsRefusedAndLeftAsItWas) {
  const struct {
    const char* name;
    const char* options;  // behind [Options]
    const char* file;     // the log, there before the link
    // Two refused cases hold text without MZ at the start, so only the path can give them away. In
    // ALogOfText the MZ stands on the second line, which does not count.
    std::string content;
    const char* why;  // in the report; nullptr: the link runs
  } cases[] = {
      {"TheRunningLinkExe", "OutFile=C:\\VB98\\LINK.EXE", "C:\\VB98\\LINK.EXE", "MZ quillmere",
       "is named LINK.EXE, as the environment's linker is"},
      {"TheRealLinker", "OutFile=..\\VB98\\link0.exe", kLinker, "MZ linker",
       "is named LINK0.EXE, as the environment's linker is"},
      {"ALinkerNamedElsewhere", "Linker=C:\\Kit\\mylink.exe\nOutFile=C:\\Kit\\MyLink.EXE",
       "C:\\Kit\\mylink.exe", "linker", "is the linker this link runs, C:\\Kit\\mylink.exe"},
      {"QuillmereUnderAnotherName", "OutFile=C:\\Q\\Quill.exe", "C:\\Q\\Quill.exe", "quill",
       "is Quillmere itself, C:\\Q\\Quill.exe"},
      {"AnyFileThatBeginsAsAProgram", "OutFile=tool.log", "C:\\work\\tool.log", "MZ\x90",
       "is C:\\work\\tool.log, which begins as a program does (MZ)"},
      {"ALogOfText", "OutFile=Link.log", "C:\\work\\Link.log", "the last link's lines\nMZ\n",
       nullptr},
      {"NotRedirected", "OutFile=LINK0.EXE", kLinker, "MZ linker", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool redirect = std::string(c.name) != "NotRedirected";
    Refused run(std::string("[Options]\nRedirect=") + (redirect ? "1" : "0") + "\n" + c.options +
                "\n");
    run.os.AddFile(kLinker, "MZ linker");
    run.os.AddFile("C:\\VB98\\LINK.EXE", "MZ quillmere");
    // Neither this file's name nor its content gives a reason to refuse it, so the running
    // program's own path must.
    if (std::string(c.name) == "QuillmereUnderAnotherName") run.os.executablePath = c.file;
    run.os.AddFile(c.file, c.content);
    if (c.why == nullptr) {
      EXPECT_EQ(run.Main(), 0u);
      EXPECT_EQ(run.os.started.size(), 1u);
      continue;
    }
    EXPECT_EQ(run.Main(), 5u);
    EXPECT_TRUE(run.os.started.empty());
    ASSERT_EQ(run.os.boxes.size(), 1u);
    EXPECT_NE(run.os.boxes[0].text.find(std::string("The log (OutFile) ") + c.why +
                                        ": the linker's output appended to it would break that "
                                        "program"),
              std::string::npos)
        << run.os.boxes[0].text;
    // The line number is left out of the match because it differs between the cases.
    EXPECT_NE(run.os.boxes[0].text.find("OutFile= in [Options] is set in line"), std::string::npos)
        << run.os.boxes[0].text;
    EXPECT_EQ(run.os.FindFile(c.file)->content, c.content);
    EXPECT_TRUE(run.os.openHandles.empty());
  }
}

// The first reason found is the one reported.
TEST(Refusal, AnUnreadableFileComesFirst) {
  Refused run("[Options]\n");
  run.os.FindFile(kInf)->readError = 5;
  // A second reason, which alone would give code 2; the 5 expected below shows that the read error
  // was found first.
  run.os.insideAnotherLink = true;
  const LinkPlan plan = PlanLink(run.os, "a.obj", R"(C:\VB98\)");
  const std::optional<Refusal> refusal = RefusalOf(run.os, plan);
  // Stops the test before an empty optional is dereferenced.
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, 5u);
  // The context starts with a blank because the report puts it directly behind "Error".
  EXPECT_EQ(refusal->context, " reading configuration file 'C:\\work\\Quillmere.inf'");
}

}  // namespace
}  // namespace quillmere

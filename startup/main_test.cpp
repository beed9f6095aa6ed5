#include <gtest/gtest.h>

#include <string>

#include "platform/fake_platform.h"
#include "startup/link_plan.h"

namespace quillmere {
namespace {

// The program runs as C:\VB98\LINK.EXE in C:\work; the fake linker ends with 3.
struct MainRun {
  explicit MainRun(const std::string& tail) {
    os.commandLine = "\"C:\\VB98\\LINK.EXE\"  " + tail;
    os.linker.wait = {ProcessWait::Outcome::kExited, 3, 0};
  }
  uint32_t Run() { return Main(os); }
  FakePlatform os;
};

TEST(CommandLineTail, DropsTheProgramNameAndTheBlanksBehindIt) {
  const struct {
    const char* line;
    const char* tail;
  } cases[] = {
      {R"("C:\VB98\LINK.EXE"  a.obj  /OUT:x )", R"(a.obj  /OUT:x )"},
      {"LINK.EXE\t a.obj", "a.obj"},
      {R"("C:\My Tools\LINK.EXE"/OUT:x a.obj)", "/OUT:x a.obj"},  // no blank behind the quote
      {R"(C:\VB98\LINK.EXE "a b.obj")", R"("a b.obj")"},
      {"LINK.EXE", ""},
      {"LINK.EXE   ", ""},
      {R"("C:\unclosed a.obj)", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineTail(c.line), c.tail) << c.line;
}

constexpr const char* kTail = R"(  main.obj   "C:\a b\util.obj" /OUT:app.exe )";

TEST(Main, WithoutConfigurationPassesTheLineThrough) {
  MainRun run(kTail);
  EXPECT_EQ(run.Run(), 3u);
  ASSERT_EQ(run.os.started.size(), 1u);
  EXPECT_EQ(run.os.started[0].application, R"(C:\VB98\LINK0.EXE)");
  EXPECT_EQ(run.os.started[0].commandLine, std::string(R"("C:\VB98\LINK0.EXE" )") +
                                               R"(main.obj   "C:\a b\util.obj" /OUT:app.exe )");
  EXPECT_FALSE(run.os.started[0].useStdHandles);
  EXPECT_EQ(run.os.waits, std::vector<int32_t>{60000});
  EXPECT_TRUE(run.os.boxes.empty());
}

TEST(Main, ConfigurationThatChangesSomethingHandsOnTheRejoinedLine) {
  MainRun run(kTail);
  run.os.AddFile(R"(C:\work\Quillmere.inf)",
                 "[Options]\nLinkerTimeout=5000\n[ReplaceOpt]\nOUT=new.exe\n");
  EXPECT_EQ(run.Run(), 3u);
  ASSERT_EQ(run.os.started.size(), 1u);
  EXPECT_EQ(run.os.started[0].commandLine,
            R"("C:\VB98\LINK0.EXE" main.obj "C:\a b\util.obj" /OUT:new.exe)");
  EXPECT_TRUE(run.os.started[0].useStdHandles);  // Redirect defaults to True
  EXPECT_TRUE(run.os.FindFile(R"(C:\work\Link.log)"));
  EXPECT_EQ(run.os.waits, std::vector<int32_t>{5000});
}

TEST(Main, CancelEndsWithZeroAndLinksNothing) {
  MainRun run(kTail);
  run.os.AddFile(R"(C:\work\Quillmere.inf)", "[Options]\nVerbose=1\n");
  run.os.answers = {kIdCancel};
  EXPECT_EQ(run.Run(), 0u);
  EXPECT_TRUE(run.os.started.empty());
  EXPECT_FALSE(run.os.FindFile(R"(C:\work\Link.log)"));
}

// A configuration file held by another program reads as empty: rather than
// link without the user's rules, the run fails with the system's reason.
TEST(Main, ConfigurationThatCannotBeReadFailsWithTheSystemCode) {
  MainRun run(kTail);
  const std::string inf = R"(C:\work\Quillmere.inf)";
  run.os.AddFile(inf, "[Options]\nVerbose=1\n");  // a log and a dialog, were it read
  run.os.FindFile(inf)->readError = 32;           // ERROR_SHARING_VIOLATION
  EXPECT_EQ(run.Run(), 32u);
  ASSERT_EQ(run.os.boxes.size(), 1u);
  EXPECT_EQ(run.os.boxes[0].text,
            "Error reading configuration file 'C:\\work\\Quillmere.inf':\r\r32 - The process "
            "cannot access the file because it is being used by another process.\r\n");
  EXPECT_EQ(run.os.boxes[0].caption, "Quillmere: Error");
  EXPECT_TRUE(run.os.started.empty());
  EXPECT_FALSE(run.os.FindFile(R"(C:\work\Link.log)"));
}

}  // namespace
}  // namespace quillmere

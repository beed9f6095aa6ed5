// The link and check read one line alike: for each line, what the link does
// to the image the linker wrote (or how it fails) and what check says of the
// same line agree, response files, quoted values, "-" options and repeated
// options included. The rows say what the real linker does with the line
// (which image it writes, whether it strips the relocations), so the fake
// linker of the link does not read the line with the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "image/image_samples.h"
#include "image/pe_image.h"
#include "platform/by_name.h"
#include "platform/fake_platform.h"
#include "startup/link_plan.h"
#include "tool/check/inf_check.h"

namespace quillmere {
namespace {

constexpr const char* kInf = R"(C:\work\Quillmere.inf)";
constexpr uint16_t kNxCompatBit = 0x0100;  // of the optional header's DllCharacteristics
// DynamicBase on line 3, where check's QM1036 points.
constexpr const char* kInfText = "[Image]\nNxCompat=1\nDynamicBase=1\n";

struct AgreementCase {
  const char* name;
  std::string line;
  std::vector<std::pair<std::string, std::string>> files;  // response files: name, bytes
  std::string written;                                     // the image the linker writes
  bool stripped;                                           // the linker strips its relocations
  bool fixedNoAdded;                                       // Quillmere adds /FIXED:NO to the line
  uint32_t exitCode;                                       // of the link
  std::vector<int> codes;                                  // of check's findings
};

// C:\work holds Quillmere.inf, the response files and the image; the
// linker ends with 0.
void Arrange(FakePlatform& os, const AgreementCase& c) {
  for (const char* folder : {"C:", "C:\\VB98", "C:\\work", "C:\\work\\out dir", "C:\\AppData"})
    os.AddFolder(folder);
  os.AddFile("C:\\VB98\\LINK0.EXE", "bytes");
  os.environment["LOCALAPPDATA"] = "C:\\AppData";
  os.AddFile(kInf, kInfText);
  for (const auto& [name, bytes] : c.files) os.AddFile("C:\\work\\" + name, bytes);
  os.commandLine = "\"C:\\VB98\\LINK.EXE\" " + c.line;
  os.linker.wait = {ProcessWait::Outcome::kExited, 0, 0};
}

// UTF-16LE with its mark, from ASCII text.
std::string Utf16(std::string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

class LinkAndCheck : public testing::TestWithParam<AgreementCase> {};

TEST_P(LinkAndCheck, ReadTheLineAlike) {
  const AgreementCase& c = GetParam();
  FakePlatform link;
  Arrange(link, c);
  link.linker.writes[c.written] = samples::SampleImage({.relocationsStripped = c.stripped});
  const std::string other = R"(C:\work\other.exe)";  // an image of an earlier link
  link.AddFile(other, samples::SampleImage());
  const uint32_t exitCode = Main(link);
  EXPECT_EQ(exitCode, c.exitCode);
  ASSERT_EQ(link.started.size(), 1u);
  EXPECT_EQ(link.started[0].commandLine,
            "\"C:\\VB98\\LINK0.EXE\" " + c.line + (c.fixedNoAdded ? " /FIXED:NO" : ""));
  const bool edited =
      (ReadImageFacts(link.FindFile(c.written)->content)->dllCharacteristics & kNxCompatBit) != 0;
  EXPECT_EQ(edited, c.exitCode == 0);
  EXPECT_EQ(link.FindFile(other)->content, samples::SampleImage());

  FakePlatform checked;
  Arrange(checked, c);
  const LinkPlan plan = PlanLink(checked, c.line, "C:\\VB98\\");
  const std::vector<Finding> findings = CheckInf(checked, kInf, kInfText, &plan);
  std::vector<int> codes;
  std::string shown;
  for (const Finding& f : findings) {
    codes.push_back(Number(f.code));
    shown += FormatFinding(kInf, f) + "\n";
  }
  EXPECT_EQ(codes, c.codes) << shown;
  const bool errors =
      std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.error; });
  EXPECT_EQ(errors, exitCode != 0) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LinkAndCheck,
    testing::Values(AgreementCase{"QuotedFixedNoKeepsTheRelocations",
                                  R"(main.obj /OUT:app.exe /FIXED:"NO")",
                                  {},
                                  R"(C:\work\app.exe)",
                                  false,
                                  false,
                                  0,
                                  {}},
                    AgreementCase{"FixedStrips",
                                  "main.obj /OUT:app.exe /FIXED",
                                  {},
                                  R"(C:\work\app.exe)",
                                  true,
                                  false,
                                  193,
                                  {1036}},
                    AgreementCase{"DashFixedStripsToo",
                                  "main.obj /OUT:app.exe -fixed",
                                  {},
                                  R"(C:\work\app.exe)",
                                  true,
                                  false,
                                  193,
                                  {1036}},
                    AgreementCase{"LastFixedCounts",
                                  "main.obj /FIXED /OUT:app.exe /fixed:no",
                                  {},
                                  R"(C:\work\app.exe)",
                                  false,
                                  false,
                                  0,
                                  {}},
                    AgreementCase{"OutInAResponseFile",
                                  "@P.rsp",
                                  {{"P.rsp", "main.obj\r\n/OUT:\"C:\\work\\out dir\\P.exe\"\r\n"}},
                                  R"(C:\work\out dir\P.exe)",
                                  false,
                                  true,
                                  0,
                                  {}},
                    AgreementCase{"FixedInAResponseFile",
                                  "@P.rsp",
                                  {{"P.rsp", "main.obj /OUT:app.exe /FIXED"}},
                                  R"(C:\work\app.exe)",
                                  true,
                                  false,
                                  193,
                                  {1036}},
                    AgreementCase{"FixedNoInANestedUtf16ResponseFile",
                                  "/FIXED @P.rsp",
                                  {{"P.rsp", "main.obj @Q.rsp"},
                                   {"Q.rsp", Utf16("-OUT:app.exe\r\n-FIXED:NO")}},
                                  R"(C:\work\app.exe)",
                                  false,
                                  false,
                                  0,
                                  {}},
                    AgreementCase{"DashOutRepeated",
                                  "main.obj -out:first.exe /OUT:app.exe",
                                  {},
                                  R"(C:\work\app.exe)",
                                  false,
                                  true,
                                  0,
                                  {}},
                    AgreementCase{"FirstObjectOfAResponseFileNamesTheImage",
                                  "@P.rsp",
                                  {{"P.rsp",
                                    "\xEF\xBB\xBF"
                                    "Form1.obj main.obj"}},
                                  R"(C:\work\Form1.exe)",
                                  false,
                                  true,
                                  0,
                                  {}},
                    AgreementCase{"UnreadResponseFile",
                                  "main.obj /OUT:app.exe @gone.rsp",
                                  {},
                                  R"(C:\work\app.exe)",
                                  false,
                                  false,
                                  2,
                                  {1046}}),
    ByName());

}  // namespace
}  // namespace quillmere

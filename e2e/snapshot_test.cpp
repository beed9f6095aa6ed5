// A Quillmere.inf saved while links run: every link gets one whole version of
// the file, never a mix of two nor a version cut short, whether the editor
// saves by writing a new file and renaming it over the old one or by
// truncating the file and writing it anew.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

// A version whose rules touch every section, so that reads of two versions
// in one link give a line neither version gives: Redirect=0 and, when
// `appended` is large, a long Append list.
std::string Version(char name, int appended) {
  const std::string v(1, name);
  std::string ini = "[Options]\r\nRedirect=0\r\n[ReplaceOpt]\r\nVERSION=" + v +
                    "\r\n[ReplaceObj]\r\na.obj=" + v + ".obj\r\n[Remove]\r\n1=/" +
                    (name == 'A' ? "OPT" : "DEBUG") + "\r\n[Insert]\r\n1=/INSERTED" + v +
                    "\r\n[Append]\r\n";
  for (int i = 1; i <= appended; ++i)
    ini += std::to_string(i) + "=/" + v + std::to_string(i) + "\r\n";
  return ini;
}

enum class Save { kRename, kTruncate };

// Writes `text` as an editor saves it; false when the system refused this
// time (a reader held the file at that moment).
bool SaveAs(Save how, const std::string& path, const std::string& text) {
  const std::string target = how == Save::kRename ? path + ".new" : path;
  HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // In pieces, as a buffered writer does.
  bool ok = true;
  for (size_t at = 0; ok && at < text.size(); at += 4096) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(4096, text.size() - at));
    DWORD written = 0;
    ok = ::WriteFile(file, text.data() + at, piece, &written, nullptr) && written == piece;
  }
  CloseHandle(file);
  if (how == Save::kRename)
    ok = ok && MoveFileExA(target.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  return ok;
}

struct SavedCase {
  const char* name;
  Save how;
  int appended;  // entries of the Append list
  int links;
};

using SavedDuringLinks = E2eTestWithParam<SavedCase>;

TEST_P(SavedDuringLinks, EveryLinkGetsOneWholeVersion) {
  const SavedCase& c = GetParam();
  const std::string config = Work() + "Quillmere.inf";
  const std::string versions[] = {Version('A', c.appended), Version('B', c.appended)};
  const std::string tail = "a.obj b.obj /VERSION:1 /OPT:REF /DEBUG /OUT:x.exe";
  // What each version alone makes of the line.
  std::vector<std::string> expected;
  for (const std::string& version : versions) {
    WriteFile(config, version);
    ASSERT_EQ(Run(tail).exitCode, 0u);
    expected.push_back(Record().commandLine);
  }
  ASSERT_NE(expected[0], expected[1]);

  std::atomic<bool> stop{false};
  std::atomic<int> saves{0};
  std::thread editor([&] {
    for (int i = 0; !stop; ++i) {
      if (SaveAs(c.how, config, versions[i % 2])) ++saves;
      Sleep(10);
    }
  });
  std::vector<RunResult> runs;
  for (int i = 0; i < c.links; ++i) runs.push_back(Run(tail));
  stop = true;
  editor.join();

  const std::vector<StubRecord> records = Records();
  ASSERT_EQ(records.size(), static_cast<size_t>(2 + c.links));
  for (int i = 0; i < c.links; ++i) {
    EXPECT_EQ(runs[i].exitCode, 0u) << "link " << i;
    const std::string& line = records[2 + i].commandLine;
    EXPECT_TRUE(line == expected[0] || line == expected[1])
        << "link " << i << " got " << line.substr(0, 300);
  }
  EXPECT_GT(saves.load(), c.links) << "the file was not saved while the links ran";
}

INSTANTIATE_TEST_SUITE_P(Quillmere, SavedDuringLinks,
                         ::testing::Values(SavedCase{"SmallRenamed", Save::kRename, 3, 25},
                                           SavedCase{"SmallTruncated", Save::kTruncate, 3, 25},
                                           SavedCase{"LargeRenamed", Save::kRename, 1000, 6},
                                           SavedCase{"LargeTruncated", Save::kTruncate, 1000, 6}),
                         ByName());

}  // namespace
}  // namespace e2e

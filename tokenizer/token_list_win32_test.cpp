// Rebuild must hand the linker the arguments it was given: checked against the
// system's own splitter, which reads a command line as the C runtime does.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32_platform.h"
#include "tokenizer/token_list.h"

namespace quillmere {
namespace {

std::string Rebuilt(const std::string& line) {
  TokenList list;
  list.Tokenize(line);
  return list.Rebuild();
}

// Compares argument lists, not texts, because Rebuild may change the text: runs of blanks and tabs
// shrink to one blank, and `"C:\nospace\x.obj"` loses its quotes. A line such as `"a b"c` does not
// belong here, since Tokenize makes two tokens of what the C runtime reads as one argument.
TEST(RebuildOnWindows, ReadsBackAsTheSameArguments) {
  const std::string lines[] = {
      "a.obj b.obj /OUT:x.exe",
      "\"C:\\Program Files\\Microsoft Visual Studio\\VB98\\Form1.OBJ\" "
      "\"C:\\Program Files\\Microsoft Visual Studio\\VB98\\Project1.OBJ\" "
      "\"C:\\Program Files\\Microsoft Visual Studio\\VB98\\VBAEXE6.LIB\" /ENTRY:__vbaS "
      "/OUT:\"C:\\My Projects\\Project1.exe\" /BASE:0x400000 /SUBSYSTEM:WINDOWS,4.0 "
      "/VERSION:1.0 /INCREMENTAL:NO /OPT:REF /MERGE:.rdata=.text /IGNORE:4078",
      "\"C:\\My Projects\\Module1.OBJ\" /LIBPATH:\"C:\\My Libs\" /DEBUG "
      "/PDB:\"C:\\My Projects\\Project1.pdb\" /DEBUGTYPE:CV",
      "/OUT:\"C:\\a b\\x.exe\" /DEBUG",
      "x\"y z\"w v",
      "\"C:\\a\tb\\x.obj\"\t/DLL\t\t/DEF:\"C:\\c d\\x.def\"",
      "  \"C:\\a b\\x.obj\"   y  ",
      "\"C:\\nospace\\x.obj\" /LIBPATH:C:\\libs\\ z.obj",
      "/X:\"a b\" /Y:\"c\td\" \"e f\"",
  };
  for (const std::string& line : lines) {
    const std::string rebuilt = Rebuilt(line);
    EXPECT_EQ(CRuntimeTailArguments(rebuilt), CRuntimeTailArguments(line))
        << "line:    " << line << "\n"
        << "rebuilt: " << rebuilt;
  }
}

// Tokens go in through Insert, not Tokenize, and must come back exactly: `/LIBPATH:C:\a b\\` is
// written with four backslashes before the closing quote, which the C runtime halves to two.
// Tokens added here must hold no quotes, as the runtime would drop them.
TEST(RebuildOnWindows, TokensSetByThePassesReadBackUnchanged) {
  const std::vector<std::string> lists[] = {
      {"C:\\my libs\\", "/OUT:x.exe"},
      {"/LIBPATH:C:\\a b\\\\", "a\tb", "C:\\x.obj"},
      {"\\\\server\\share\\a b.obj", "/DEBUG"},
  };
  for (const std::vector<std::string>& tokens : lists) {
    TokenList list;
    std::vector<std::string> expected;
    for (const std::string& token : tokens) {
      // Inserting at Count() appends, which keeps the order of `expected`.
      list.Insert(token, list.Count());
      expected.push_back(token);
    }
    const std::string rebuilt = list.Rebuild();
    EXPECT_EQ(CRuntimeTailArguments(rebuilt), expected) << "rebuilt: " << rebuilt;
  }
}

}  // namespace
}  // namespace quillmere

#endif  // _WIN32

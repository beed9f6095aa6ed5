/*
 * Checks the reader on three levels: the name rules alone, objects built in memory, and objects
 * compiled by clang. The built objects are read whole, then cut short or changed in single bytes,
 * to show that each damage ends in the expected kind and a reason. A counting source checks which
 * parts of a file are touched. The last test holds the answers against llvm-nm and is built only
 * when QM_LLVM_NM is defined.
 */
#include "coff/coff_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "coff/coff_samples.h"
#ifdef QM_LLVM_NM
#include "coff/nm_samples.h"
#endif

namespace quillmere {
namespace {

std::vector<std::string> CallerNames(const ObjectFunctions& read) {
  std::vector<std::string> names;
  for (const ObjectFunction& f : read.functions) names.push_back(f.callerName);
  return names;
}

// The reader needs a named variable, since ReadObjectFunctions takes it by non-const reference.
ObjectFunctions ReadBytes(const std::string& bytes) {
  BytesReader source(bytes);
  return ReadObjectFunctions(source);
}

TEST(ObjectNames, EachMachineDecoratesAsItsCompilersDo) {
  struct Row {
    uint16_t machine;
    std::string symbol;
    std::string caller;
    // Zero and nullopt differ: "_NoArguments@0" tells that there are no arguments, "_Plain" tells
    // nothing about them.
    std::optional<uint32_t> bytes;
    Decoration decoration;
  };
  // The odd rows pin the fallbacks: "_Odd@x" has no digits behind its "@", "_@8" has no name
  // between the two marks, and "_" alone has nothing left once its mark is taken, so it stays as
  // it is.
  const Row rows[] = {
      {kMachineI386, "_AddTwo@8", "AddTwo", 8, Decoration::kStdcall},
      {kMachineI386, "_NoArguments@0", "NoArguments", 0, Decoration::kStdcall},
      {kMachineI386, "_Plain", "Plain", std::nullopt, Decoration::kCdecl},
      {kMachineI386, "@Fast@8", "Fast", 8, Decoration::kFastcall},
      {kMachineI386, "Vector@@8", "Vector", 8, Decoration::kVectorcall},
      {kMachineI386, "?Method@Class@@QAEHH@Z", "?Method@Class@@QAEHH@Z", std::nullopt,
       Decoration::kCpp},
      {kMachineI386, "_Odd@x", "Odd@x", std::nullopt, Decoration::kCdecl},
      {kMachineI386, "_@8", "@8", std::nullopt, Decoration::kCdecl},
      {kMachineI386, "Bare", "Bare", std::nullopt, Decoration::kNone},
      {kMachineI386, "_", "_", std::nullopt, Decoration::kNone},
      // x64 puts nothing in front and no stdcall "@N" behind: a name that
      // looks so is a name.
      {kMachineAmd64, "AddTwo", "AddTwo", std::nullopt, Decoration::kNone},
      {kMachineAmd64, "_AddTwo@8", "_AddTwo@8", std::nullopt, Decoration::kNone},
      {kMachineAmd64, "@Fast@8", "@Fast@8", std::nullopt, Decoration::kNone},
      {kMachineAmd64, "Vector@@16", "Vector", 16, Decoration::kVectorcall},
      {kMachineArm64, "_Plain", "_Plain", std::nullopt, Decoration::kNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.symbol);
    const ObjectFunction f = FunctionNamed(row.symbol, row.machine);
    EXPECT_EQ(f.symbol, row.symbol);
    EXPECT_EQ(f.callerName, row.caller);
    EXPECT_EQ(f.argumentBytes, row.bytes);
    EXPECT_EQ(f.decoration, row.decoration);
  }
}

// Four of the sample's symbols are there to be left out: ".text" and the helper are static, the
// counter lies in a data section and ExitProcess is undefined. ".text" also carries an auxiliary
// record, so a reader that did not skip it would go wrong before the first function. TimesTwo lies
// in section 3, which shows that more than one code section counts.
TEST(ObjectFunctionsOf, ASampleGivesItsExternalCodeSymbolsOnly) {
  for (const bool big : {false, true}) {
    for (const uint16_t machine : {kMachineI386, kMachineAmd64}) {
      SCOPED_TRACE(std::to_string(machine) + (big ? " big" : ""));
      const ObjectFunctions read = ReadBytes(samples::DllModuleObject(machine, big));
      ASSERT_EQ(read.kind, ObjectKind::kObject) << read.problem;
      EXPECT_EQ(read.bits, machine == kMachineI386 ? 32u : 64u);
      // The names are the same for both machines, since the sample decorates them for x86 only,
      // and they come in the order of the symbol table.
      EXPECT_EQ(CallerNames(read),
                (std::vector<std::string>{"DllMain", "AddTwo", "TimesTwo", "SumOfAll"}));
      if (machine == kMachineI386) {
        EXPECT_EQ(read.functions[0].symbol, "_DllMain@12");
        EXPECT_EQ(read.functions[0].argumentBytes, 12u);
        EXPECT_EQ(read.functions[3].decoration, Decoration::kCdecl);
      }
    }
  }
}

// A source that records what was read, for the test that the reader reads
// the tables, never the sections' data.
class CountingSource : public FileReader {
 public:
  explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)), inner_(bytes_) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, size_t size, std::string& out) override {
    // Noted before the read is made, so a read that fails is counted too.
    reads.emplace_back(offset, size);
    return inner_.Read(offset, size, out);
  }
  std::vector<std::pair<uint64_t, size_t>> reads;

 private:
  // Must stay declared before `inner_`, which is built from it: members are initialized in the
  // order of their declaration.
  std::string bytes_;
  BytesReader inner_;
};

TEST(ObjectFunctionsOf, ReadsTheTablesNotTheSections) {
  // Sections far larger than the first bytes read.
  const std::string object =
      samples::SampleObject(kMachineI386, {{".text", samples::kCode, 200000}},
                            {{"_AddTwo@8", 1}, {"_AVeryLongNameForTheStringTable@4", 1}});
  CountingSource source(object);
  const ObjectFunctions read = ReadObjectFunctions(source);
  ASSERT_EQ(read.kind, ObjectKind::kObject) << read.problem;
  EXPECT_EQ(CallerNames(read),
            (std::vector<std::string>{"AddTwo", "AVeryLongNameForTheStringTable"}));
  size_t total = 0;
  for (const auto& [offset, size] : source.reads) {
    total += size;
    // The section's data starts at 60, behind a header of 20 bytes and one section record of 40,
    // and ends at 200060, where the symbols begin. The first read of 4096 bytes covers the start
    // of the data unavoidably, so only a read that goes further in counts.
    const bool inData = offset + size > 60 + 4096 && offset < 60 + 200000;
    EXPECT_FALSE(inData) << "read " << size << " bytes at " << offset;
  }
  // The head takes 4096 bytes, the two symbols with the string table's size 2 * 18 + 4 = 40, and
  // the names 10 + 34 = 44: 4180 in three reads. The section table comes out of the head and costs
  // no read.
  EXPECT_LT(total, 5000u);
  EXPECT_LE(source.reads.size(), 3u);
}

TEST(ObjectFunctionsOf, OtherFilesAreNamedNeverRead) {
  const std::string object = samples::DllModuleObject();
  std::string wrongMachine = object;
  // Turns the machine 0x014C into 0x0166, which is none of the four known ones.
  wrongMachine[0] = 0x66;
  std::string withOptionalHeader = object;
  // The low byte of the optional header's size, which is zero in the sample.
  withOptionalHeader[16] = 0x60;
  // The length is given because the text holds NULs, at which a plain literal would end. Its
  // version field is 0, below the 2 of a big object.
  std::string importEntry("\0\0\xFF\xFF\0\0\x4C\x01", 8);
  importEntry += std::string(40, '\0');
  const struct {
    const char* what;
    std::string bytes;
    ObjectKind kind;
  } rows[] = {
      {"empty", "", ObjectKind::kNotObject},
      {"text", "EXPORTS\r\nAddTwo = _AddTwo@8\r\n", ObjectKind::kNotObject},
      {"a program", "MZ" + std::string(200, '\0'), ObjectKind::kNotObject},
      {"a library", "!<arch>\n" + object, ObjectKind::kLibrary},
      {"an import entry", importEntry, ObjectKind::kNotObject},
      {"another machine", wrongMachine, ObjectKind::kNotObject},
      {"an image's header", withOptionalHeader, ObjectKind::kNotObject},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const ObjectFunctions read = ReadBytes(row.bytes);
    EXPECT_EQ(read.kind, row.kind);
    EXPECT_FALSE(read.problem.empty());
    EXPECT_TRUE(read.functions.empty());
  }
}

// Every length short of the whole must fail. The hard cuts are those right behind the symbols,
// where the string table seems merely absent: they fail because x86 names such as "_DllMain@12"
// are too long for their records and can no longer be found.
TEST(ObjectFunctionsOf, EveryCutOfAnObjectIsBrokenOrNone) {
  for (const bool big : {false, true}) {
    const std::string object = samples::DllModuleObject(kMachineI386, big);
    for (size_t size = 0; size < object.size(); ++size) {
      SCOPED_TRACE(size);
      const ObjectFunctions read = ReadBytes(object.substr(0, size));
      EXPECT_NE(read.kind, ObjectKind::kObject);
      EXPECT_FALSE(read.problem.empty());
    }
  }
}

TEST(ObjectFunctionsOf, TablesThatPointOutsideAreBroken) {
  std::string object = samples::DllModuleObject();
  const auto broken = [](std::string bytes) {
    return ReadBytes(bytes).kind == ObjectKind::kBroken;
  };
  std::string manySections = object;
  // The section count goes from 3 to 127, and 20 + 127 * 40 = 5100 bytes are more than the sample
  // has.
  manySections[2] = '\x7F';
  EXPECT_TRUE(broken(manySections));
  std::string manySymbols = object;
  // The highest byte of the symbol count, which makes it more than two thousand million.
  manySymbols[15] = '\x7F';
  EXPECT_TRUE(broken(manySymbols));
  // A symbol's section number beyond the table.
  std::string section = object;
  // Two bytes of the symbol table's offset are enough, as the sample's table starts at 228.
  const size_t symbols =
      static_cast<unsigned char>(object[8]) | static_cast<unsigned char>(object[9]) << 8;
  // Record 2 is DllMain, since ".text" and its auxiliary record take 0 and 1. Byte 12 is the
  // section number, and the sample has only three sections.
  section[symbols + 18 * 2 + 12] = 9;
  EXPECT_TRUE(broken(section));
  // The last symbol claims records behind the table.
  std::string aux = object;
  // Record 8 is the last of nine, and byte 17 is its auxiliary count.
  aux[symbols + 18 * 8 + 17] = 2;
  EXPECT_TRUE(broken(aux));
}

#ifdef QM_LLVM_NM
TEST(ObjectFunctionsOf, TheFunctionsLlvmNmListsForObjectsOfClang) {
  for (const char* name : samples::kClangObjects) {
    SCOPED_TRACE(name);
    const std::string bytes = samples::ClangObject(QM_COFF_OBJECTS, name);
    const ObjectFunctions read = ReadBytes(bytes);
    // A file that cannot be opened gives empty bytes and stops the test here.
    ASSERT_EQ(read.kind, ObjectKind::kObject) << read.problem;
    std::vector<std::string> symbols;
    for (const ObjectFunction& f : read.functions) symbols.push_back(f.symbol);
    // NmFunctions returns its names sorted, so the comparison is of the sets of names and not of
    // their order.
    std::sort(symbols.begin(), symbols.end());
    const std::vector<std::string> nm =
        samples::NmFunctions(QM_LLVM_NM, std::string(QM_COFF_OBJECTS) + "/" + name);
    // Without this count, two empty lists would agree, as when llvm-nm could not be started and
    // the reader found nothing.
    EXPECT_EQ(nm.size(), 6u);
    EXPECT_EQ(symbols, nm);
    std::vector<std::string> callers = CallerNames(read);
    std::sort(callers.begin(), callers.end());
    // One list serves x86 and x64, because the caller's names are free of what each adds. The
    // static Hidden and the undefined Elsewhere must be absent.
    EXPECT_EQ(callers, (std::vector<std::string>{"AFunctionWithAVeryLongNameIndeed", "AddTwo",
                                                 "Fast", "NoArguments", "Plain", "Vector"}));
  }
}
#endif

}  // namespace
}  // namespace quillmere

// The object reader on any bytes: it reads only inside them, says why when
// they are no object, and each function it gives is named as its symbol
// tells. Read a second time, the same bytes give the same functions.
#include <cstddef>
#include <string>
#include <string_view>

#include "coff/coff_object.h"
#include "fuzz/fuzz_targets.h"

namespace quillmere::fuzz {
namespace {

// Fails the run on a read outside the bytes: the reader checks every offset
// against the size first.
class BoundedSource : public FileReader {
 public:
  explicit BoundedSource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, size_t size, std::string& out) override {
    Check(offset <= bytes_.size() && bytes_.size() - offset >= size,
          "a read outside the object's bytes");
    out.assign(bytes_.substr(static_cast<size_t>(offset), size));
    return true;
  }

 private:
  std::string_view bytes_;
};

}  // namespace

void FuzzCoffObject(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  BoundedSource source(bytes);
  const ObjectFunctions read = ReadObjectFunctions(source);
  if (read.kind != ObjectKind::kObject) {
    Check(!read.problem.empty(), "a file that is no object is not told why");
    Check(read.functions.empty(), "a file that is no object gives functions");
    return;
  }
  Check(read.problem.empty(), "an object read whole has a problem");
  Check(read.bits == 32 || read.bits == 64, "an object of no word size");
  for (const ObjectFunction& f : read.functions) {
    Check(FunctionNamed(f.symbol, read.machine) == f, "a function not named as its symbol tells");
    Check(f.symbol.find('\0') == std::string::npos, "a name with a NUL in it");
  }
  BoundedSource again(bytes);
  Check(ReadObjectFunctions(again).functions == read.functions, "a second read differs");
}

}  // namespace quillmere::fuzz

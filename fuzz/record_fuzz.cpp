// The reader of the record of links: any file in the record's folder, read
// as a record. It never crashes or runs out of stack, whatever it is given; a
// text it takes as a record says why it is none or reads back as itself once
// written again.
#include <cstddef>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "fuzz/round_trip.h"
#include "startup/link_record.h"

namespace quillmere::fuzz {

void FuzzRecord(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ParsedRecord parsed = ParseRecord(text);
  if (!parsed.record) {
    Check(!parsed.problem.empty(), "no record, and no reason why in " + Printable(text));
    return;
  }
  Check(parsed.problem.empty(), "a record, with a reason why it is none");
  const ParsedRecord again = ParseRecord(RecordToJson(*parsed.record));
  Check(again.record && *again.record == *parsed.record,
        "the record does not read back as itself from " + Printable(text));
}

}  // namespace quillmere::fuzz

/*
 * Turns recorded bytes back into one StubRecord per run. ParseStubRecords takes fields off in
 * order with NextField and lets Apply fill a working record, which is stored when the next "run"
 * field or the end of the readable data comes. Parsing stops at the first malformed or cut-off
 * field and keeps what came before.
 */
#include "e2e/stub_record.h"

#include <cstdlib>

namespace e2e {
namespace {

// Reads one "<name> <count>\n<bytes>\n" field at `pos`; false at the end.
bool NextField(const std::string& data, size_t& pos, std::string& name, std::string& value) {
  size_t space = data.find(' ', pos);
  size_t newline = data.find('\n', pos);
  if (space == std::string::npos || newline == std::string::npos || space > newline) return false;
  name = data.substr(pos, space - pos);
  size_t count = std::strtoul(data.c_str() + space + 1, nullptr, 10);
  if (newline + 1 + count > data.size()) return false;
  value = data.substr(newline + 1, count);
  // Skips the newline behind the value: "arg 3\na b\n" read at 0 has its newline at 5, so pos
  // becomes 10. Values may hold newlines themselves, as only the count ends them.
  pos = newline + 1 + count + 1;
  return true;
}

uint32_t Number(const std::string& value) {
  return static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
}

void Apply(StubRecord& record, const std::string& name, const std::string& value) {
  if (name == "run") {
    // The count must outlive the reset, which clears the previous run's fields and argument lists.
    const int runs = record.runs + 1;
    record = StubRecord();
    record.runs = runs;
    record.pid = Number(value);
  } else if (name == "cmdline") {
    record.commandLine = value;
  } else if (name == "cmdlinew") {
    record.commandLineW = value;
  } else if (name == "module") {
    record.module = value;
  } else if (name == "cwd") {
    record.currentDirectory = value;
  } else if (name == "title") {
    record.consoleTitle = value;
  } else if (name == "flags") {
    record.startFlags = Number(value);
  } else if (name == "show") {
    record.showWindow = Number(value);
  } else if (name == "arg") {
    record.argv.push_back(value);
  } else if (name == "argw") {
    record.argvW.push_back(value);
  } else if (name == "quillmere_out") {
    record.quillmereOut = value;
  } else if (name == "out_exists") {
    record.outExisted = value == "1";
  }
}

}  // namespace

std::vector<StubRecord> ParseStubRecords(const std::string& data) {
  std::vector<StubRecord> records;
  size_t pos = 0;
  std::string name, value;
  StubRecord record;
  while (NextField(data, pos, name, value)) {
    // Must come before Apply, which wipes the record on "run"; runs is 0 only before the first
    // one.
    if (name == "run" && record.runs > 0) records.push_back(record);
    Apply(record, name, value);
  }
  if (record.runs > 0) records.push_back(record);
  return records;
}

}  // namespace e2e

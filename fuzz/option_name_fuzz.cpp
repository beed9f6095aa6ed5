// Option names: the input is one token text.
#include <cstddef>
#include <string>
#include <string_view>

#include "fuzz/fuzz_targets.h"
#include "fuzz/round_trip.h"
#include "tokenizer/token_list.h"

namespace quillmere::fuzz {

void FuzzOptionName(const uint8_t* data, std::size_t size) {
  const std::string_view t(reinterpret_cast<const char*>(data), size);
  const std::string name = OptionNameOf(t);
  const std::string shown = " for " + Printable(t);
  if (name.empty()) {
    // No name: no slash in front, or a colon (or the end) right behind it.
    Check(t.size() < 2 || t[0] != '/' || t[1] == ':', "an option name was missed" + shown);
  } else {
    Check(t[0] == '/', "an option without a slash" + shown);
    Check(t.substr(1, name.size()) == name, "the name is not the text behind the slash" + shown);
    Check(name.find(':') == std::string::npos, "the name runs past the first colon" + shown);
    Check(t.size() == name.size() + 1 || t[name.size() + 1] == ':',
          "the name stops short of the colon" + shown);
  }

  // The list gives the same name for the token at any index.
  TokenList list;
  list.Insert(std::string(t), 0);
  list.Insert("x.obj", 0);
  Check(list.Token(1) == t, "the token changed on insertion" + shown);
  Check(list.OptionName(1) == name, "the list names the option differently" + shown);
}

}  // namespace quillmere::fuzz

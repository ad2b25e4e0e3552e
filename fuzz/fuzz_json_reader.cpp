// The one-pass JSON reader: it takes a text exactly when nlohmann's reader does, whatever
// the text holds, and a string it reads is the string nlohmann reads.
#include <nlohmann/json.hpp>

#include "core/json_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunevane;
  const std::string_view text = fuzz::asText(data, size);
  JsonReader in(text);
  const bool read = in.skipValue() && in.finish();
  const bool accepted = nlohmann::json::accept(text);
  FUZZ_CHECK(read == accepted, in.error());

  // A top-level string reads as nlohmann reads it.
  JsonReader again(text);
  std::string value;
  if (accepted && again.peek() == JsonReader::Kind::string) {
    FUZZ_CHECK(again.readString(value));
    FUZZ_CHECK(value == nlohmann::json::parse(text).get<std::string>(), value);
  }
  return 0;
}

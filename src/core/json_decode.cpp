#include "core/json_decode.h"

#include <utility>
#include <vector>

namespace tunevane {

namespace {

using nlohmann::json;

Error invalidJson(std::string_view what) {
  // nlohmann prefixes its messages with "[json.exception.<id>] "; the rest is the reason.
  if (what.starts_with("[json.exception.")) {
    const size_t end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return Error("invalid JSON: " + std::string(what));
}

// Builds the document as nlohmann's own reader does (a repeated member keeps its last
// value), except that a member whose name is not kept is skipped with all it holds.
class KeepingBuilder final : public nlohmann::json_sax<json> {
 public:
  KeepingBuilder(json& root, std::initializer_list<std::string_view> keep)
      : root_(root), keep_(keep) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t& value) override { return put(json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (skipDepth_ > 0) return true;
    for (std::string_view kept : keep_) {
      if (kept == name) {
        member_ = &(*open_.back())[std::move(name)];
        return true;
      }
    }
    skipNext_ = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    error_ = error.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // False when the value is skipped.
  bool taking() {
    if (skipDepth_ > 0) return false;
    if (!skipNext_) return true;
    skipNext_ = false;
    return false;
  }

  json* place(json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    if (open_.back()->is_array()) {
      open_.back()->push_back(std::move(value));
      return &open_.back()->back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool put(json&& value) {
    if (taking()) place(std::move(value));
    return true;
  }

  bool open(json&& value) {
    if (skipDepth_ > 0 || !taking()) {
      ++skipDepth_;
      return true;
    }
    open_.push_back(place(std::move(value)));
    return true;
  }

  bool close() {
    if (skipDepth_ > 0) {
      --skipDepth_;
    } else {
      open_.pop_back();
    }
    return true;
  }

  json& root_;
  std::initializer_list<std::string_view> keep_;
  std::vector<json*> open_;  // the objects and arrays being filled, innermost last
  json* member_ = nullptr;   // where the value of the last kept member goes
  int skipDepth_ = 0;        // how deep inside a skipped value the reader is
  bool skipNext_ = false;    // the next value belongs to a member that is not kept
  std::string error_;
};

}  // namespace

Result<nlohmann::json> parseJson(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(invalidJson(e.what()));
  }
}

Result<nlohmann::json> parseJsonKeeping(std::string_view text,
                                        std::initializer_list<std::string_view> keep) {
  json document;
  KeepingBuilder builder(document, keep);
  if (!json::sax_parse(text, &builder)) return fail(invalidJson(builder.error()));
  return document;
}

std::string jsonKind(const nlohmann::json& value) {
  const std::string_view name = value.type_name();
  return (name.find_first_of("aeiou") == 0 ? "an " : "a ") + std::string(name);
}

Status readJsonText(const nlohmann::json& object, const char* key, std::string_view where,
                    std::string& field) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) {
    return fail(std::string(where) + " \"" + key + "\" holds " + jsonKind(*it) +
                ", expected a string");
  }
  field = it->get<std::string>();
  return {};
}

}  // namespace tunevane

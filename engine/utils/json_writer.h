// Writing JSON text directly, for the records the engine writes in bulk (cache entries): the same
// text nlohmann-json's dump writes, without building a value first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::engine::utils {

// A JSON string with its quotes: control characters escaped as dump escapes them, bytes that are
// not UTF-8 replaced by U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// Writes one object's members in order: key(...) then exactly one value.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~JsonObjectWriter() { out_ += '}'; }
  JsonObjectWriter(const JsonObjectWriter&) = delete;
  JsonObjectWriter& operator=(const JsonObjectWriter&) = delete;

  void field(std::string_view key, std::string_view value);
  void field(std::string_view key, const char* value) { field(key, std::string_view(value)); }
  void field(std::string_view key, std::int64_t value);
  void field(std::string_view key, bool value);
  void field(std::string_view key, const std::vector<std::string>& values);
  // A member whose value is already JSON text.
  void raw_field(std::string_view key, std::string_view json);

 private:
  void key(std::string_view key);

  std::string& out_;
  bool first_ = true;
};

}  // namespace zelvo::engine::utils

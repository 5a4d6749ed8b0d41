/*
 * Parses and writes JSON without throwing on bad input, and reads loosely typed values as text,
 * number, integer or boolean. Parsing goes through a SAX handler that builds the value and keeps
 * the parser's message for the error result. The accessors take a pointer that may be null, as
 * member() returns for a missing key, and answer with an empty optional for whatever they cannot
 * convert. The numeric ones fall back on parse_number for texts, and text_of uses number_text for
 * floating-point values.
 */
#include "engine/utils/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/utils/utf8.h"

namespace zelvo::engine {
namespace {

constexpr std::size_t kPreviewChars = 100;

// A SAX handler that builds the value like nlohmann's own DOM parser but keeps the parse error's
// message instead of throwing it.
template <class J>
class CapturingParser {
 public:
  // The false turns off exceptions in the DOM builder, which writes straight into `root`; `root`
  // must therefore outlive the handler.
  explicit CapturingParser(J& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(typename J::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(typename J::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(typename J::number_float_t v, const typename J::string_t& s) {
    return dom_.number_float(v, s);
  }
  bool string(typename J::string_t& v) { return dom_.string(v); }
  bool binary(typename J::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(typename J::string_t& v) { return dom_.key(v); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  // The message is copied here because the exception object belongs to the parser. Returning false
  // ends the parse and makes sax_parse report failure.
  bool parse_error(std::size_t pos, const std::string& token,
                   const nlohmann::detail::exception& e) {
    message_ = e.what();
    dom_.parse_error(pos, token, e);
    return false;
  }

  const std::string& message() const { return message_; }

 private:
  nlohmann::detail::json_sax_dom_parser<J> dom_;
  std::string message_;
};

template <class J>
Result<J> parse_any(std::string_view text) {
  J root;
  CapturingParser<J> sax(root);
  // The true demands that the whole input is one value, so trailing text is an error; the false
  // makes comments errors too.
  const bool ok = J::sax_parse(text.begin(), text.end(), &sax,
                               nlohmann::detail::input_format_t::json, true, false);
  if (!ok) return err(sax.message().empty() ? "invalid JSON" : sax.message());
  return root;
}

// No indentation, and non-ASCII characters stay as UTF-8. The replace handler matters: the
// library's default throws on malformed UTF-8.
template <class J>
std::string dump_any(const J& value) {
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  return parse_any<Json>(text);
}

std::string dump(const Json& value) {
  return dump_any(value);
}
std::string dump(const MapJson& value) {
  return dump_any(value);
}

// The preview is cut by characters, not bytes, so a multi-byte character at the cut is kept whole.
std::string error_answer(std::string_view message, std::string_view input) {
  Json answer = Json::object();
  answer["_error"] = std::string(message);
  answer["_preview"] = std::string(utils::utf8_prefix(input, kPreviewChars));
  return dump(answer);
}

template <class J>
std::optional<std::string> text_of(const J* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) return value->template get_ref<const std::string&>();
  if (value->is_boolean()) return value->template get<bool>() ? "true" : "false";
  if (value->is_number_integer()) {
    // is_number_integer is true for both signed and unsigned values; reading each by its own type
    // keeps numbers above the signed 64-bit maximum from turning negative.
    return value->is_number_unsigned() ? std::to_string(value->template get<std::uint64_t>())
                                       : std::to_string(value->template get<std::int64_t>());
  }
  if (value->is_number_float()) return number_text(value->template get<double>());
  return std::nullopt;
}

template <class J>
std::optional<double> number_of(const J* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number()) {
    const double d = value->template get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  }
  if (value->is_string()) return parse_number(value->template get_ref<const std::string&>());
  return std::nullopt;
}

// Signed integers are returned exactly. Everything else, unsigned ones included, passes through a
// double and is cut toward zero: "12.9" gives 12 and -3.7 gives -3. The 9.0e15 limit lies below
// 2^53, so whole numbers within it are exact as doubles and the cast cannot overflow.
template <class J>
std::optional<std::int64_t> integer_of(const J* value) {
  if (value != nullptr && value->is_number_integer() && !value->is_number_unsigned()) {
    return value->template get<std::int64_t>();
  }
  auto d = number_of(value);
  if (!d || *d > 9.0e15 || *d < -9.0e15) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(*d));
}

// Numbers are not taken as booleans, and the texts must match in case: 1 and "TRUE" both read as
// absent.
template <class J>
std::optional<bool> bool_of(const J* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->template get<bool>();
  if (value->is_string()) {
    const auto& s = value->template get_ref<const std::string&>();
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return std::nullopt;
}

// The bodies live in this file and the header only declares them, so each accessor must be
// instantiated here for both JSON types or its users fail to link.
template std::optional<std::string> text_of<Json>(const Json*);
template std::optional<std::string> text_of<MapJson>(const MapJson*);
template std::optional<double> number_of<Json>(const Json*);
template std::optional<double> number_of<MapJson>(const MapJson*);
template std::optional<std::int64_t> integer_of<Json>(const Json*);
template std::optional<std::int64_t> integer_of<MapJson>(const MapJson*);
template std::optional<bool> bool_of<Json>(const Json*);
template std::optional<bool> bool_of<MapJson>(const MapJson*);

// The scan is stricter than strtod, which would also take spaces, exponents and hex. "5." and ".5"
// pass, since one digit anywhere is enough; "." and "1e3" do not.
std::optional<double> parse_number(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t digits = 0;
  bool dot = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && !dot) {
      dot = true;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || text.size() > 64) return std::nullopt;
  // strtod needs a terminating NUL, which a string_view does not promise.
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

// from_chars does not accept a leading plus, so it is stepped over. It also stops quietly at the
// first non-digit, so the end pointer is compared to refuse "12a". The limit of 19 characters
// includes the sign, and a 19-digit value too large for 64 bits comes back as a range error.
std::optional<std::int64_t> parse_integer(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::size_t start = text[0] == '+' ? 1 : 0;
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || start == text.size()) {
    return std::nullopt;
  }
  return v;
}

std::string number_text(double value) {
  if (!std::isfinite(value))
    return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  // Whole numbers below 1e21 have at most 21 digits, so they fit the buffer and are written
  // without an exponent.
  if (value == std::trunc(value) && std::fabs(value) < 1e21) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    // Negative zero prints as "-0" and is turned into "0".
    return buf == std::string("-0") ? "0" : buf;
  }
  char buf[40];
  // Takes the fewest digits that read back as the same double: 0.1 stops at precision 1 instead of
  // showing 17 digits. Seventeen are enough for every double, so the loop ends with an exact text.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, value);
    if (std::strtod(buf, nullptr) == value) break;
  }
  return buf;
}

}  // namespace zelvo::engine

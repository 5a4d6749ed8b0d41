// Reading records from an already parsed JSON value (command arguments). The errors carry no
// position; an object's members are visited in the value's own order.
#include "records/json_reader.h"

namespace zelvo::records {

using Json = nlohmann::json;

Unexpected unexpected_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return Unexpected::of_bool(v.get<bool>());
    case Json::value_t::number_unsigned:
      return Unexpected::of_unsigned(v.get<uint64_t>());
    // A signed integer that is not negative is described as unsigned, so 5 reads the same in an
    // error however the value stores it.
    case Json::value_t::number_integer: {
      auto i = v.get<int64_t>();
      if (i >= 0) return Unexpected::of_unsigned(static_cast<uint64_t>(i));
      return Unexpected::of_signed(i);
    }
    case Json::value_t::number_float:
      return Unexpected::of_float(v.get<double>());
    case Json::value_t::string:
      return Unexpected::of_string(v.get_ref<const std::string&>());
    case Json::value_t::array:
    case Json::value_t::binary:
      return Unexpected::sequence();
    case Json::value_t::object:
      return Unexpected::map();
    case Json::value_t::null:
    case Json::value_t::discarded:
      break;
  }
  return Unexpected::null();
}

namespace {

// Reads from a value it refers to but does not own, so that value must outlive it. A child is read
// through a fresh deserializer made for the one call, and nothing is consumed: reading twice gives
// the same result.
class ValueDeserializer final : public Deserializer {
 public:
  explicit ValueDeserializer(const Json& value) : v_(value) {}

  ReadStatus read_string(std::string& out) override {
    if (!v_.is_string()) return invalid_type(unexpected_value(v_), "a string");
    out = v_.get_ref<const std::string&>();
    return {};
  }

  ReadStatus read_bool(bool& out) override {
    if (!v_.is_boolean()) return invalid_type(unexpected_value(v_), "a boolean");
    out = v_.get<bool>();
    return {};
  }

  ReadStatus read_number(std::string_view expected,
                         FunctionRef<ReadStatus(const Number&)> visit) override {
    Number n;
    // The unsigned test has to come first, because is_number_integer() is true for unsigned
    // numbers as well; taken as int64_t, 18446744073709551615 would turn into -1. `n.kind` is set
    // just for negative and floating numbers, so the other branches rely on its initial value.
    if (v_.is_number_unsigned()) {
      n.u = v_.get<uint64_t>();
    } else if (v_.is_number_integer()) {
      auto i = v_.get<int64_t>();
      if (i >= 0) {
        n.u = static_cast<uint64_t>(i);
      } else {
        n.kind = Number::Kind::signed_int;
        n.i = i;
      }
    } else if (v_.is_number_float()) {
      n.kind = Number::Kind::floating;
      n.f = v_.get<double>();
    } else {
      return invalid_type(unexpected_value(v_), expected);
    }
    return visit(n);
  }

  ReadStatus take_null(bool& was_null) override {
    was_null = v_.is_null() || v_.is_discarded();
    return {};
  }

  ReadStatus read_seq(FunctionRef<ReadStatus(SeqAccess&)> visit) override {
    if (!v_.is_array()) return invalid_type(unexpected_value(v_), "a sequence");
    ValueSeqAccess seq(v_);
    if (auto st = visit(seq); !st) return st;
    // Reached when the visitor succeeded: one that took two elements of a three-element array
    // fails here, while an error of its own is returned first.
    return seq.check_consumed();
  }

  ReadStatus read_struct(StructVisitor& visitor) override {
    if (v_.is_array()) {
      ValueSeqAccess seq(v_);
      if (auto st = visitor.visit_seq(seq); !st) return st;
      return seq.check_consumed();
    }
    if (v_.is_object()) {
      ValueMapAccess map(v_);
      if (auto st = visitor.visit_map(map); !st) return st;
      return map.check_consumed();
    }
    return invalid_type(unexpected_value(v_), fmt::format("struct {}", visitor.record_name()));
  }

  // Accepts the name as a string, or an object whose single key is the name and whose value is
  // null. The name is looked up before the content is checked, so an unknown name is reported even
  // if the content is wrong too.
  ReadStatus read_unit_variant(std::span<const std::string_view> variants,
                               std::size_t& index) override {
    const Json* content = nullptr;
    std::string_view name;
    if (v_.is_object()) {
      if (v_.size() != 1) return invalid_value(Unexpected::map(), "map with a single key");
      auto it = v_.begin();
      name = it.key();
      content = &it.value();
    } else if (v_.is_string()) {
      name = v_.get_ref<const std::string&>();
    } else {
      return invalid_type(unexpected_value(v_), "string or map");
    }
    std::size_t i = 0;
    while (i < variants.size() && variants[i] != name) ++i;
    if (i == variants.size()) return unknown_variant(name, variants);
    if (content != nullptr && !content->is_null())
      return invalid_type(unexpected_value(*content), "unit");
    // Set last, so a failure leaves the caller's index as it was.
    index = i;
    return {};
  }

 private:
  class ValueSeqAccess final : public SeqAccess {
   public:
    explicit ValueSeqAccess(const Json& array) : array_(array) {}

    ReadStatus next_element(bool& has_element, ReadInto read) override {
      has_element = next_ < array_.size();
      if (!has_element) return {};
      // The position moves on before the element is read, so an element whose read fails still
      // counts as handed out.
      ValueDeserializer element(array_[next_++]);
      return read(element);
    }

    ReadStatus check_consumed() const {
      if (next_ == array_.size()) return {};
      return invalid_length(array_.size(), "fewer elements in array");
    }

   private:
    const Json& array_;
    std::size_t next_ = 0;
  };

  // The iterator stays on an entry while its key is given out, and next_value() or skip_value()
  // moves it on. Without one of them next_key() would give the same key again; at the end neither
  // may be called, as there is no entry to leave.
  class ValueMapAccess final : public MapAccess {
   public:
    explicit ValueMapAccess(const Json& object) : object_(object), it_(object.begin()) {}

    ReadStatus next_key(std::optional<std::string>& key) override {
      if (it_ == object_.end()) {
        key.reset();
      } else {
        key = it_.key();
      }
      return {};
    }

    ReadStatus next_value(ReadInto read) override {
      // Bound to the entry's value before the iterator moves; it refers to the value itself, so
      // the increment does not affect it.
      ValueDeserializer value(it_.value());
      ++it_;
      return read(value);
    }

    ReadStatus skip_value() override {
      ++it_;
      return {};
    }

    ReadStatus check_consumed() const {
      if (it_ == object_.end()) return {};
      return invalid_length(object_.size(), "fewer elements in map");
    }

   private:
    const Json& object_;
    Json::const_iterator it_;
  };

  const Json& v_;
};

}  // namespace

// No check for trailing content as with text: a parsed value has nothing after it.
ReadStatus read_json_value(const nlohmann::json& value, ReadInto read) {
  ValueDeserializer de(value);
  return read(de);
}

}  // namespace zelvo::records

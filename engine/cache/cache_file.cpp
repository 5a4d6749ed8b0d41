/*
 * Turns JSON text into cache entries while the parser runs, without a tree of the whole document.
 * The parser sends events to CacheFileSax, whose stack_ of Ctx values records which container is
 * open and so decides what a key, value or bracket means. Record fields gather in entry_ and
 * become an EmailIndex when the record closes. Only settings and folder metadata are built as JSON
 * values, by passing their events to a nested DOM builder. Both entry functions create one
 * handler, run sax_parse and then take the outcome from result().
 */
#include "engine/cache/cache_file.h"

#include <memory>
#include <vector>

#include "engine/host/host.h"

namespace zelvo::engine::cache {
namespace {

// What the innermost open container stands for. Skip and Capture cover a whole subtree with one
// stack entry and a depth counter; the others take one stack entry per container.
enum class Ctx { Root, Folders, Folder, EmailsMap, EmailsList, Entry, EntryList, Skip, Capture };
enum class Target { Settings, Meta };

// One instance serves one parse: result() moves the contents out, and started_ admits a single
// top-level container. A handler method that returns false stops the parser.
class CacheFileSax {
 public:
  // With a `list_folder`, the text is one list of records for that folder instead of a state.
  CacheFileSax(std::string_view fallback_user, const std::string* list_folder)
      : list_folder_(list_folder) {
    out_.username = std::string(fallback_user);
  }

  bool null() {
    if (capturing()) return forward([&] { return capture_->null(); });
    return scalar(Scalar::Null, {}, 0);
  }
  bool boolean(bool v) {
    if (capturing()) return forward([&] { return capture_->boolean(v); });
    return scalar(Scalar::Bool, v ? "true" : "false", v ? 1 : 0);
  }
  bool number_integer(MapJson::number_integer_t v) {
    if (capturing()) return forward([&] { return capture_->number_integer(v); });
    return scalar(Scalar::Number, std::to_string(v), static_cast<double>(v));
  }
  bool number_unsigned(MapJson::number_unsigned_t v) {
    if (capturing()) return forward([&] { return capture_->number_unsigned(v); });
    // The text keeps digits that a double loses: 9007199254740993 becomes 9007199254740992 as a
    // double but stays exact as text.
    return scalar(Scalar::Number, std::to_string(v), static_cast<double>(v));
  }
  bool number_float(MapJson::number_float_t v, const std::string& text) {
    if (capturing()) return forward([&] { return capture_->number_float(v, text); });
    return scalar(Scalar::Number, number_text(v), v);
  }
  bool string(std::string& v) {
    if (capturing()) return forward([&] { return capture_->string(v); });
    return scalar(Scalar::Text, v, 0);
  }
  bool binary(MapJson::binary_t&) { return fail("invalid type: binary value"); }
  bool start_object(std::size_t n) { return open(true, n); }
  bool start_array(std::size_t n) { return open(false, n); }
  bool end_object() { return close(true); }
  bool end_array() { return close(false); }
  bool key(std::string& k) {
    if (capturing()) return forward([&] { return capture_->key(k); });
    key_ = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (error_.empty()) error_ = e.what();
    return false;
  }

  Result<CacheFileContents> result(bool parsed) {
    if (!parsed || !error_.empty()) return err(error_.empty() ? "invalid JSON" : error_);
    if (!started_) {
      return err(list_folder_ ? "invalid type: expected a list of messages"
                              : "invalid type: expected the cache state");
    }
    return std::move(out_);
  }

 private:
  enum class Scalar { Null, Bool, Number, Text };

  bool capturing() const { return !stack_.empty() && stack_.back() == Ctx::Capture; }

  template <class F>
  bool forward(F&& event) {
    event();
    return true;
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool scalar(Scalar kind, std::string text, double number) {
    if (stack_.empty()) return fail("invalid type: expected the cache state, found a value");
    switch (stack_.back()) {
      case Ctx::Root:
        if (key_ == "username" && kind == Scalar::Text) out_.username = std::move(text);
        return true;
      case Ctx::Folders:
        return fail("invalid type: folder " + key_ + " is not a map");
      case Ctx::Folder:
        // A null emails or meta counts as absent, which lets export_json write null for a folder
        // without metadata.
        if (kind == Scalar::Null) return true;
        if (key_ == "emails")
          return fail("invalid type: emails of folder " + folder_name_ + " is not a map");
        // Bad metadata costs only the metadata: the folder's messages still load, while a wrong
        // type for emails fails the whole read.
        if (key_ == "meta") meta_failed("invalid type: expected folder metadata");
        return true;
      case Ctx::EmailsMap:
      case Ctx::EmailsList:
        return fail("invalid type: expected a message record in folder " + folder_name_);
      case Ctx::Entry:
        if (kind == Scalar::Bool)
          entry_.set_bool(key_, number != 0);
        else if (kind == Scalar::Number)
          entry_.set_number(key_, number, std::move(text));
        else if (kind == Scalar::Text)
          entry_.set_text(key_, std::move(text));
        return true;
      case Ctx::EntryList:
        // Numbers and booleans join the list as text, so [1, true, null] gives "1" and "true".
        if (kind != Scalar::Null) list_.push_back(std::move(text));
        return true;
      case Ctx::Skip:
      case Ctx::Capture:
        return true;
    }
    return true;
  }

  bool open(bool object, std::size_t n) {
    if (capturing()) {
      // Containers nested in a capture only raise the depth, so close() can tell the bracket that
      // ends the capture from inner ones.
      ++capture_depth_;
      return forward([&] { return object ? capture_->start_object(n) : capture_->start_array(n); });
    }
    if (stack_.empty()) {
      if (list_folder_ != nullptr) {
        if (started_ || object) return fail("invalid type: expected a list of messages");
        started_ = true;
        folder_name_ = *list_folder_;
        folder_ = &out_.folders[folder_name_];
        stack_.push_back(Ctx::EmailsList);
        return true;
      }
      if (started_ || !object) return fail("invalid type: expected the cache state");
      started_ = true;
      stack_.push_back(Ctx::Root);
      return true;
    }
    switch (stack_.back()) {
      case Ctx::Root:
        if (key_ == "folders") {
          if (!object) return fail("invalid type: folders is not a map");
          stack_.push_back(Ctx::Folders);
        } else if (key_ == "settings" && object) {
          begin_capture(Target::Settings, object, n);
        } else {
          push_skip();
        }
        return true;
      case Ctx::Folders:
        if (!object) return fail("invalid type: folder " + key_ + " is not a map");
        folder_name_ = key_;
        // The pointer stays valid while more folders are added, because std::map does not move its
        // elements. A folder name that occurs twice continues the same FolderState.
        folder_ = &out_.folders[folder_name_];
        stack_.push_back(Ctx::Folder);
        return true;
      case Ctx::Folder:
        if (key_ == "emails") {
          stack_.push_back(object ? Ctx::EmailsMap : Ctx::EmailsList);
        } else if (key_ == "meta") {
          begin_capture(Target::Meta, object, n);
        } else {
          push_skip();
        }
        return true;
      case Ctx::EmailsMap:
      case Ctx::EmailsList:
        if (!object)
          return fail("invalid type: expected a message record in folder " + folder_name_);
        // Inside an array key_ still holds an older key, so list records get an empty one and must
        // bring their own uid.
        entry_key_ = stack_.back() == Ctx::EmailsMap ? key_ : std::string();
        entry_ = EntryFields{};
        stack_.push_back(Ctx::Entry);
        return true;
      case Ctx::Entry:
        if (object) {
          push_skip();
        } else {
          // The name is saved because an object inside the list is skipped but its keys still
          // overwrite key_.
          list_key_ = key_;
          list_.clear();
          stack_.push_back(Ctx::EntryList);
        }
        return true;
      case Ctx::EntryList:
      case Ctx::Skip:
        push_skip();
        return true;
      case Ctx::Capture:
        return true;
    }
    return true;
  }

  bool close(bool object) {
    if (capturing()) {
      object ? capture_->end_object() : capture_->end_array();
      if (--capture_depth_ == 0) end_capture();
      return true;
    }
    if (stack_.empty()) return true;
    const Ctx ctx = stack_.back();
    stack_.pop_back();
    if (ctx == Ctx::Skip) {
      // Skip goes back on the stack until its outermost container closes. For a skipped {"a":[{}]}
      // the depth rises to 3, and the third closing bracket returns to the context below.
      if (--skip_depth_ > 0) stack_.push_back(Ctx::Skip);
    } else if (ctx == Ctx::EntryList) {
      entry_.set_list(list_key_, std::move(list_));
      list_.clear();
    } else if (ctx == Ctx::Entry) {
      // A uid inside the record wins over its key in the emails map.
      if (!entry_.uid && !entry_key_.empty()) entry_.uid = entry_key_;
      EmailIndex e = finish_entry(std::move(entry_), folder_name_, out_.username);
      if (!e.uid.empty()) {
        std::string uid = e.uid;
        // A later record with the same uid replaces the earlier one.
        folder_->emails.insert_or_assign(std::move(uid), std::move(e));
      }
    }
    return true;
  }

  void push_skip() {
    if (!stack_.empty() && stack_.back() == Ctx::Skip) {
      ++skip_depth_;
      return;
    }
    skip_depth_ = 1;
    stack_.push_back(Ctx::Skip);
  }

  // The builder writes through a reference to captured_, so captured_ is reset before the builder
  // is created and must stay untouched until end_capture. The opening bracket has already been
  // received, which is why the depth starts at 1 and the event is replayed here.
  void begin_capture(Target target, bool object, std::size_t n) {
    target_ = target;
    captured_ = MapJson();
    capture_ = std::make_unique<nlohmann::detail::json_sax_dom_parser<MapJson>>(captured_, false);
    capture_depth_ = 1;
    stack_.push_back(Ctx::Capture);
    object ? capture_->start_object(n) : capture_->start_array(n);
  }

  void end_capture() {
    stack_.pop_back();
    // The builder goes before its target is moved away. An array captured as metadata also reaches
    // folder_meta_from, which rejects it, and the read goes on.
    capture_.reset();
    if (target_ == Target::Settings) {
      out_.settings = std::move(captured_);
      return;
    }
    auto meta = folder_meta_from(captured_);
    if (meta)
      folder_->meta = std::move(*meta);
    else
      meta_failed(meta.error());
  }

  void meta_failed(const std::string& error) {
    host::console_error("[WASM] cacheLoadFromJson: folder meta of " + folder_name_ +
                        " does not decode: " + error);
  }

  const std::string* list_folder_;
  CacheFileContents out_;
  std::vector<Ctx> stack_;
  bool started_ = false;
  std::string key_;
  std::string error_;
  std::string folder_name_;
  // Points into out_.folders; set before any record or metadata of that folder is handled.
  FolderState* folder_ = nullptr;
  std::string entry_key_;
  EntryFields entry_;
  std::string list_key_;
  std::vector<std::string> list_;
  int skip_depth_ = 0;
  Target target_ = Target::Settings;
  MapJson captured_;
  std::unique_ptr<nlohmann::detail::json_sax_dom_parser<MapJson>> capture_;
  int capture_depth_ = 0;
};

}  // namespace

Result<CacheFileContents> read_cache_file(std::string_view text, std::string_view fallback_user) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  CacheFileSax sax(fallback_user, nullptr);
  // The two flags make text after the end of the document an error and refuse comments.
  const bool parsed = MapJson::sax_parse(text.begin(), text.end(), &sax,
                                         nlohmann::detail::input_format_t::json, true, false);
  return sax.result(parsed);
}

Result<std::vector<EmailIndex>> read_entry_list(std::string_view text, std::string_view folder,
                                                std::string_view user) {
  // The handler keeps a pointer to this string, so it must outlive the parse.
  const std::string name(folder);
  CacheFileSax sax(user, &name);
  const bool parsed = MapJson::sax_parse(text.begin(), text.end(), &sax,
                                         nlohmann::detail::input_format_t::json, true, false);
  auto contents = sax.result(parsed);
  if (!contents) return std::move(contents).take_error();
  std::vector<EmailIndex> out;
  // Entries come out sorted by uid as text, not in input order, and a repeated uid yields one
  // entry, the last.
  for (auto& [uid, entry] : contents->folders[name].emails) out.push_back(std::move(entry));
  return out;
}

}  // namespace zelvo::engine::cache

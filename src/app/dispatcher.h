// The command dispatcher: the page's named commands, each with a JSON argument object, answered
// through a responder with a JSON value or an error text.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/bridge_state.h"
#include "base/expected.h"

namespace zelvo::app {

// Settles one pending call of the page exactly once. The host's implementation may be called
// from any thread and delivers the answer on the main thread.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(nlohmann::json value) = 0;
  virtual void reject(std::string message) = 0;
};

struct Call {
  std::string name;
  nlohmann::json args;  // the page's argument object (camelCase keys)
  std::string window;   // label of the window the call came from
  std::shared_ptr<Responder> responder;
};

// Reads a command's arguments; every error is already the full "invalid args ..." text.
class ArgReader {
 public:
  ArgReader(const nlohmann::json& args, std::string command)
      : args_(args), command_(std::move(command)) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<std::vector<std::string>> texts(std::string_view key) const;
  Result<nlohmann::json> value(std::string_view key) const;
  Result<uint16_t> u16(std::string_view key) const;
  Result<uint32_t> u32(std::string_view key) const;
  Result<std::optional<uint32_t>> optional_u32(std::string_view key) const;
  Result<double> f64(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;

  // The full argument error for a key whose value failed a record reader.
  Unexpected<Error> invalid(std::string_view key, const std::string& message) const;
  const std::string& command() const { return command_; }

 private:
  const nlohmann::json* find(std::string_view key) const;
  const nlohmann::json& args_;
  std::string command_;
};

struct CommandContext {
  const ArgReader& args;
  BridgeState& state;
  const std::string& window;
};

// A command body: its result as JSON (null for "no value") or its error text.
using Handler = std::function<Result<nlohmann::json>(CommandContext&)>;

enum class Mode {
  kSync,   // runs on the calling (main) thread and answers before dispatch returns
  kAsync,  // runs as a task on the runtime's pool
};

class CommandTable {
 public:
  // Each name is bound once; binding it again is a programming error.
  void add(std::string name, Mode mode, Handler handler);

  struct Entry {
    Mode mode;
    Handler handler;
  };
  const Entry* find(std::string_view name) const;
  size_t size() const { return entries_.size(); }
  std::vector<std::string> names() const;

 private:
  std::unordered_map<std::string, Entry> entries_;
};

// Matches the call's name exactly. Unknown names return false without answering (the host
// then rejects with "Command {} not found"); known ones are answered by the command.
bool invoke_dispatcher(const CommandTable& table, BridgeState& state, Call call);

}  // namespace zelvo::app

// Calling the page's commands from the sign-in and credential tests: one command table with a
// group registered, each call through the dispatcher, waiting for its answer.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "app/bridge_state.h"
#include "app/dispatcher.h"
#include "support/recording_responder.h"

namespace zelvo::test {

struct CommandAnswer {
  std::optional<nlohmann::json> value;
  std::optional<std::string> error;
};

class CommandCaller {
 public:
  template <class Register>
  explicit CommandCaller(Register register_group) {
    register_group(table_);
  }

  CommandAnswer call(const std::string& name, nlohmann::json args) {
    auto responder = std::make_shared<RecordingResponder>();
    bool handled =
        app::invoke_dispatcher(table_, state_, app::Call{name, std::move(args), "main", responder});
    EXPECT_TRUE(handled) << name;
    EXPECT_TRUE(responder->wait()) << name << " did not answer";
    return {responder->value(), responder->error()};
  }

 private:
  app::CommandTable table_;
  app::BridgeState state_ = app::make_bridge_state({}, std::make_shared<app::BackendFactories>());
};

}  // namespace zelvo::test

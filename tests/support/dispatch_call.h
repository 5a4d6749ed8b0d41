// Calling one command through the dispatcher from a test and waiting for its answer, as JSON.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>

#include "app/bridge_state.h"
#include "app/dispatcher.h"
#include "support/recording_responder.h"

namespace zelvo::test {

// The command's reply: its value, or its error text as a JSON string under "error". Fails the test
// when the dispatcher does not take the call or no answer comes within `timeout`.
inline nlohmann::json dispatch_call(const app::CommandTable& table, app::BridgeState& state,
                                    const std::string& name, nlohmann::json args,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  auto responder = std::make_shared<RecordingResponder>();
  EXPECT_TRUE(
      app::invoke_dispatcher(table, state, app::Call{name, std::move(args), "main", responder}))
      << name;
  EXPECT_TRUE(responder->wait(timeout)) << name;
  if (auto error = responder->error()) return nlohmann::json{{"error", *error}};
  return responder->value().value_or(nullptr);
}

}  // namespace zelvo::test

// Runs commands of a table through the dispatcher, as the host does, and waits for the answer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/bridge_state.h"
#include "app/dispatcher.h"
#include "support/recording_responder.h"

namespace zelvo::test {

struct Answer {
  std::optional<nlohmann::json> value;
  std::optional<std::string> error;
  bool answered_within_call = false;  // true for the commands that run inside the dispatcher
};

class CommandHarness {
 public:
  CommandHarness() : state_(app::make_bridge_state({}, nullptr)) {}

  app::CommandTable table;

  Answer call(const std::string& name, nlohmann::json args,
              std::chrono::milliseconds wait = std::chrono::seconds(60)) {
    auto responder = std::make_shared<RecordingResponder>();
    app::Call call{name, std::move(args), "main", responder};
    Answer answer;
    EXPECT_TRUE(app::invoke_dispatcher(table, state_, std::move(call))) << name;
    answer.answered_within_call = responder->answered();
    EXPECT_TRUE(responder->wait(wait)) << name << " was not answered";
    answer.value = responder->value();
    answer.error = responder->error();
    return answer;
  }

 private:
  app::BridgeState state_;
};

}  // namespace zelvo::test

/*
 * Gives the page the steps of an OAuth sign-in as async commands. Each handler takes one argument
 * from the call, a whole JSON payload or the state token, and returns what the matching oauth
 * function answers; an argument that cannot be read ends the call before that function runs.
 */
#include "commands/oauth_commands.h"

#include "oauth/complete.h"
#include "oauth/refresh.h"
#include "oauth/start.h"

namespace zelvo::commands {

namespace {

Result<nlohmann::json> oauth_start(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(nlohmann::json payload, context.args.value("payload"));
  return oauth::oauth_start_body(payload);
}

Result<nlohmann::json> oauth_complete(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string state_token, context.args.text("stateToken"));
  return oauth::oauth_complete_body(state_token);
}

Result<nlohmann::json> oauth_refresh(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(nlohmann::json payload, context.args.value("payload"));
  return oauth::oauth_refresh_body(payload);
}

}  // namespace

void register_oauth_commands(app::CommandTable& table) {
  table.add("oauth_start", app::Mode::kAsync, oauth_start);
  table.add("oauth_complete", app::Mode::kAsync, oauth_complete);
  table.add("oauth_refresh", app::Mode::kAsync, oauth_refresh);
}

}  // namespace zelvo::commands

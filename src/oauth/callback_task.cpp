/*
 * Runs one sign-in from the open listener to a stored outcome. Connections are handled one at a
 * time: each request is read, parsed, judged and answered, and the verdict either ends the wait or
 * lets it go on. A code is then exchanged for tokens, and tokens or failure text go into the slot
 * shared with whoever collects them.
 */
#include "oauth/callback_task.h"

#include <fmt/format.h>

#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "oauth/callback_pages.h"
#include "oauth/callback_request.h"
#include "oauth/code_exchange.h"

namespace zelvo::oauth {

namespace {

using platform::runtime::Deadline;

constexpr std::string_view kCallbackPath = "/callback";

// What one connection to the listener came to.
struct Verdict {
  std::string answer;                    // what the browser is sent
  std::optional<std::string> failure;    // ends the flow with this text
  std::optional<std::string> code;       // ends the flow with the exchange of this code
  std::optional<std::string> rejection;  // kept as the outcome should the window close
};

// At most one of failure, code and rejection is set; a wrong path sets none, so a browser's
// favicon request leaves no trace in the outcome.
Verdict judge(const CallbackRequest& request, const std::string& expected_state) {
  if (request.path != kCallbackPath) {
    return {sign_in_not_completed_answer("404 Not Found"), {}, {}, {}};
  }
  if (!request.state) {
    return {sign_in_not_completed_answer("400 Bad Request"), {}, {}, "missing 'state' in callback"};
  }
  // The state is checked before "error" and "code", so a redirect that belongs to another flow can
  // neither fail this one nor supply its code.
  if (*request.state != expected_state) {
    return {sign_in_not_completed_answer("400 Bad Request"),
            {},
            {},
            fmt::format("state mismatch (got {}, expected {})", *request.state, expected_state)};
  }
  if (request.error) {
    return {sign_in_not_completed_answer("400 Bad Request"),
            fmt::format("OAuth provider returned error: {}", *request.error),
            {},
            {}};
  }
  if (!request.code) {
    return {sign_in_not_completed_answer("400 Bad Request"), "missing 'code' in callback", {}, {}};
  }
  return {sign_in_complete_answer(), {}, request.code, {}};
}

// Waits for the redirect that carries the flow's state and answers every connection until then.
// Answers the code to exchange, or the flow's failure. The listener closes when this returns.
std::variant<std::string, FlowFailed> wait_for_redirect(LoopbackListener listener,
                                                        const std::string& expected_state,
                                                        const CallbackLimits& limits) {
  // One deadline spans all connections, so rejected requests do not extend the window. Reading and
  // answering each get a fresh limit of their own, so a connection accepted near the end may
  // finish after the window.
  Deadline window = Deadline::after(limits.accept_window);
  std::optional<std::string> last_rejection;
  while (true) {
    auto accepted = listener.accept_until(window);
    if (!accepted.ok()) return FlowFailed{accepted.error()};
    if (!accepted->has_value()) {
      return FlowFailed{last_rejection.value_or("OAuth flow timed out (5 minutes)")};
    }
    SocketFd connection = std::move(**accepted);
    std::string request = read_http_request(connection, Deadline::after(limits.read_limit));
    Verdict verdict = judge(parse_callback_request(request), expected_state);
    // The answer goes out before the verdict is acted on, so the browser gets its page even when
    // the flow ends here.
    answer_http_request(connection, verdict.answer, Deadline::after(limits.read_limit));
    if (verdict.failure) return FlowFailed{*verdict.failure};
    if (verdict.code) return std::move(*verdict.code);
    if (verdict.rejection) last_rejection = std::move(verdict.rejection);
  }
}

FlowOutcome run_flow(LoopbackListener listener, const CallbackFlow& flow,
                     const CallbackLimits& limits) {
  auto redirect = wait_for_redirect(std::move(listener), flow.expected_state, limits);
  // By now the listener is closed, so the port is not held during the exchange.
  if (auto* failed = std::get_if<FlowFailed>(&redirect)) return std::move(*failed);
  auto tokens = exchange_authorization_code(flow.provider, std::get<std::string>(redirect),
                                            flow.verifier, flow.redirect_uri);
  if (!tokens.ok()) return FlowFailed{tokens.error()};
  return std::move(*tokens);
}

}  // namespace

void oauth_callback_task(LoopbackListener listener, const CallbackFlow& flow,
                         CallbackLimits limits) {
  FlowOutcome outcome = run_flow(std::move(listener), flow, limits);
  flow.slot->write(std::move(outcome));
}

Status spawn_oauth_callback_task(LoopbackListener listener, CallbackFlow flow,
                                 CallbackLimits limits) {
  try {
    // The thread keeps its own moved copies of the arguments, so the reference taken by the task
    // stays valid after this function returns. If the start fails, the slot is never written and
    // only the returned error tells the caller.
    std::thread(oauth_callback_task, std::move(listener), std::move(flow), limits).detach();
  } catch (const std::system_error& e) {
    return err(fmt::format("sign-in task: {}", e.what()));
  }
  return {};
}

}  // namespace zelvo::oauth

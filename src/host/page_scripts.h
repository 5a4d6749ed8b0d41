// The scripts the host puts into its own pages at document start, in the top frame only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo::host {

// Name of the script message channel that carries invoke calls.
inline constexpr std::string_view kInvokeChannel = "ostraneInvoke";

// __OSTRANE_INTERNALS__ (invoke, transformCallback, runCallback, settle, window metadata) and
// __OSTRANE_EVENT_PLUGIN_INTERNALS__ (unregisterListener) for the window `label`. Each call carries
// `token`, which only this script knows, so the host can tell its own top frame from any other.
std::string bridge_script(std::string_view label, std::string_view token);

// The link-click rule: a primary-button click (no Meta, no Alt, not already handled) on an anchor
// whose target is "_blank", or made with Ctrl or Shift, whose URL is http, https, mailto or tel,
// is cancelled and the URL handed to plugin:opener|open_url.
std::string link_click_script();

// The JavaScript call that settles the call `id` of the page load `life` with `answer_json`
// ({"ok":true,"value":...} or {"ok":false,"error":"..."}).
std::string reply_delivery_script(std::string_view life, uint64_t id, std::string_view answer_json);

// The JavaScript call that runs the page callback `handler` with one delivered event.
std::string event_delivery_script(uint32_t handler, std::string_view event, uint64_t event_id,
                                  std::string_view payload_json);

}  // namespace zelvo::host

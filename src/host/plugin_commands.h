// The host's own "plugin:" commands that the pages use: event listen, unlisten, emit and emit_to,
// window hide, the autostart entry and the URL opener. The caller has checked the window's grant.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace zelvo::host {

class Host;
class PageReply;

void run_plugin_command(Host& host, const std::string& window, const std::string& key,
                        const nlohmann::json& args, std::shared_ptr<PageReply> reply);

}  // namespace zelvo::host

/*
 * Connects the page's cache-file commands to files::. One command turns a user name into a path;
 * the other three take a path and never see the user name, so the page has to keep the path
 * between calls. Each handler stops at the first missing argument or failed file operation and
 * returns that error.
 */
#include "commands/cache_commands.h"

#include "files/cache_files.h"

namespace zelvo::commands {

using nlohmann::json;

void register_cache_commands(app::CommandTable& table) {
  table.add("get_cache_file_path", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string user, ctx.args.text("username"));
    ZELVO_ASSIGN_OR_RETURN(std::string path, files::cache_file_path(user));
    return json(std::move(path));
  });
  table.add("read_cache_file", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string path, ctx.args.text("filePath"));
    ZELVO_ASSIGN_OR_RETURN(std::string content, files::read_cache_file(path));
    return json(std::move(content));
  });
  table.add("write_cache_file", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string path, ctx.args.text("filePath"));
    ZELVO_ASSIGN_OR_RETURN(const std::string content, ctx.args.text("content"));
    ZELVO_RETURN_IF_ERROR(files::write_cache_file(path, content));
    // Success is always true here: a failed write has already returned its error, so the page
    // never receives false.
    return json(true);
  });
  table.add("delete_cache_file", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string path, ctx.args.text("filePath"));
    ZELVO_RETURN_IF_ERROR(files::delete_cache_file(path));
    return json(true);
  });
}

}  // namespace zelvo::commands

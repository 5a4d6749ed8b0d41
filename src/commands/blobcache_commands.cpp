/*
 * Connects the page's blob commands to the blob functions of files::. Each handler reads its
 * arguments by name, returns the first error it meets and otherwise wraps the result as JSON; blob
 * content crosses this layer as text, without being decoded here. The handlers keep no state of
 * their own, so the key is what links one call to the next.
 */
#include "commands/blobcache_commands.h"

#include "files/blob_dir.h"
#include "files/blobcache.h"

namespace zelvo::commands {

using nlohmann::json;

void register_blob_commands(app::CommandTable& table) {
  table.add("blob_stage", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string key, ctx.args.text("key"));
    ZELVO_ASSIGN_OR_RETURN(const std::string data, ctx.args.text("dataBase64"));
    ZELVO_RETURN_IF_ERROR(files::blob_stage(key, data));
    return json(nullptr);
  });
  table.add("blob_read", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string key, ctx.args.text("key"));
    // Not const, unlike key, so that the move into the reply avoids copying the text.
    ZELVO_ASSIGN_OR_RETURN(std::string encoded, files::blob_read(key));
    return json(std::move(encoded));
  });
  table.add("blob_exists", app::Mode::kSync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string key, ctx.args.text("key"));
    // A blob that does not exist answers false; an error is kept for a check that could not be
    // made.
    ZELVO_ASSIGN_OR_RETURN(const bool exists, files::blob_exists(key));
    return json(exists);
  });
  table.add("blob_delete", app::Mode::kSync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string key, ctx.args.text("key"));
    ZELVO_RETURN_IF_ERROR(files::blob_delete(key));
    return json(nullptr);
  });
  table.add("blob_clear_all", app::Mode::kSync, [](app::CommandContext&) -> Result<json> {
    // Clearing reports nothing to the page: a folder left partly removed stays so.
    (void)files::clear_blob_dir();
    return json(nullptr);
  });
}

}  // namespace zelvo::commands

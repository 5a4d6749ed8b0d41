/*
 * Lets the page open URLs, view files and download. Opening a URL passes a scheme check and then
 * goes to the desktop's default application; content sent as base64 is decoded, stored and opened
 * from a file; the download commands leave the transfer to files:: and return a path or the
 * encoded content. Each handler ends at its first error, so later steps run only when the earlier
 * ones succeeded.
 */
#include "commands/files_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "files/downloads.h"
#include "files/launcher.h"
#include "files/view.h"
#include "platform/codec/base64.h"

namespace zelvo::commands {

using nlohmann::json;

Status check_openable_url(std::string_view url) {
  const auto colon = url.find(':');
  // Without a colon the length is 0, so the scheme is empty and the URL is refused like an unknown
  // one.
  std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool allowed =
      scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
  // A NUL is refused since C interfaces would take the URL to end there, making it differ from the
  // text checked.
  if (!allowed || url.find('\0') != std::string_view::npos) {
    return err("open failed: only http, https, mailto and tel URLs are opened");
  }
  return {};
}

void register_files_commands(app::CommandTable& table) {
  table.add("open_url", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string url, ctx.args.text("url"));
    // Has to come before the open call, as it is this handler's only test of the scheme.
    ZELVO_RETURN_IF_ERROR(check_openable_url(url));
    ZELVO_RETURN_IF_ERROR(files::open_with_default_app(url));
    return json("opened");
  });
  table.add(
      "save_to_temp_and_open", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
        ZELVO_ASSIGN_OR_RETURN(const std::string data, ctx.args.text("base64Data"));
        ZELVO_ASSIGN_OR_RETURN(const std::string filename, ctx.args.text("filename"));
        ZELVO_ASSIGN_OR_RETURN(const std::string mime_type, ctx.args.text("mimeType"));
        ZELVO_ASSIGN_OR_RETURN(const auto program, ctx.args.optional_text("program"));
        (void)mime_type;  // accepted for the page's sake; the file's name decides
        // The folder comes first, so it exists even when the data does not decode.
        ZELVO_RETURN_IF_ERROR(files::ensure_view_files_dir());
        ZELVO_ASSIGN_OR_RETURN(const auto bytes, platform::codec::base64_decode(
                                                     data, platform::codec::Base64Form::standard));
        // A view over the decoded bytes, without a copy; bytes must stay alive until the store
        // call below is done.
        const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ZELVO_ASSIGN_OR_RETURN(std::string path,
                               files::store_and_open_view_file(filename, raw, program));
        return json(std::move(path));
      });
  // Takes the same naming arguments as save_to_temp_and_open, but a URL in place of the data;
  // mimeType must be present here too, although its value is not used.
  table.add("download_and_open", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string url, ctx.args.text("url"));
    ZELVO_ASSIGN_OR_RETURN(const std::string filename, ctx.args.text("filename"));
    ZELVO_ASSIGN_OR_RETURN(const std::string mime_type, ctx.args.text("mimeType"));
    ZELVO_ASSIGN_OR_RETURN(const auto program, ctx.args.optional_text("program"));
    (void)mime_type;
    ZELVO_ASSIGN_OR_RETURN(std::string path, files::download_and_open(url, filename, program));
    return json(std::move(path));
  });
  table.add("download_file_base64", app::Mode::kAsync,
            [](app::CommandContext& ctx) -> Result<json> {
              ZELVO_ASSIGN_OR_RETURN(const std::string url, ctx.args.text("url"));
              // The content comes back already encoded, since a JSON string cannot carry arbitrary
              // bytes.
              ZELVO_ASSIGN_OR_RETURN(std::string encoded, files::download_file_base64(url));
              return json(std::move(encoded));
            });
  table.add("download_to_disk", app::Mode::kAsync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string url, ctx.args.text("url"));
    ZELVO_ASSIGN_OR_RETURN(const std::string suggested, ctx.args.text("suggestedFilename"));
    // The reply is the path returned by the download, not the suggested name, so the page should
    // use that path afterwards.
    ZELVO_ASSIGN_OR_RETURN(std::string path, files::download_to_disk(url, suggested));
    return json(std::move(path));
  });
}

}  // namespace zelvo::commands

#include "commands/clipboard_commands.h"

#include <gtk/gtk.h>

namespace zelvo::commands {

using nlohmann::json;

Status copy_text_to_clipboard(const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return err("clipboard unavailable: no connection to a display");
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return err("clipboard unavailable: the display has no clipboard");
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Hands the text to a clipboard manager, if one runs; without one this returns at once and
  // the text stays available for as long as this program owns the selection.
  gtk_clipboard_store(clipboard);
  return {};
}

void register_clipboard_commands(app::CommandTable& table) {
  table.add("copy_to_clipboard", app::Mode::kSync, [](app::CommandContext& ctx) -> Result<json> {
    ZELVO_ASSIGN_OR_RETURN(const std::string text, ctx.args.text("text"));
    ZELVO_RETURN_IF_ERROR(copy_text_to_clipboard(text));
    return json(nullptr);
  });
}

}  // namespace zelvo::commands

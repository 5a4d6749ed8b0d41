#include "host/test_file_chooser.h"

#include <gtk/gtk.h>

namespace zelvo::host {

namespace {

// The shown toplevel that is a file chooser (the dialog behind WebKit's native chooser), or null.
GtkWidget* shown_file_chooser() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = toplevels; l != nullptr && found == nullptr; l = l->next) {
    GtkWidget* widget = GTK_WIDGET(l->data);
    if (GTK_IS_FILE_CHOOSER(widget) && gtk_widget_get_visible(widget)) found = widget;
  }
  g_list_free(toplevels);
  return found;
}

// The chooser widget inside the dialog: the one that owns the location field's key bindings.
GtkWidget* chooser_widget(GtkWidget* widget) {
  if (GTK_IS_FILE_CHOOSER_WIDGET(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* l = children; l != nullptr && found == nullptr; l = l->next)
    found = chooser_widget(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

}  // namespace

Status type_into_file_chooser(const std::string& path) {
  GtkWidget* dialog = shown_file_chooser();
  if (dialog == nullptr) return err("no file chooser open");
  GtkWidget* chooser = chooser_widget(dialog);
  if (chooser == nullptr) return err("the file chooser has no location field");
  // What "/" or Ctrl+L does: the location field shows, focused, holding the text. A dialog that
  // has just opened may not take the focus yet; the caller asks again.
  g_signal_emit_by_name(chooser, "location-popup", path.c_str());
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  if (!GTK_IS_ENTRY(focus) || path != gtk_entry_get_text(GTK_ENTRY(focus)))
    return err("the file chooser's location field is not ready");
  // What Enter in that field does: the dialog's default button, once the typed text has made it
  // sensitive (the dialog does so on its own time). The dialog checks the path and then closes,
  // handing the file to the page.
  GtkWidget* open = gtk_window_get_default_widget(GTK_WINDOW(dialog));
  if (open == nullptr || !gtk_widget_is_sensitive(open))
    return err("the file chooser's default button is not ready");
  if (!gtk_window_activate_default(GTK_WINDOW(dialog)))
    return err("the file chooser's default button is not ready");
  return {};
}

}  // namespace zelvo::host

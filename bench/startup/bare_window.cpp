// The baseline of the start-up benchmark: a bare WebKitGTK window that loads the same page from
// the same asset table on the same scheme, and says "loaded" on standard output when it has.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "host/asset_response.h"
#include "host/embedded_asset_table.h"

namespace {

// A global because serve is registered without user data; main fills it before the registration.
const zelvo::host::EmbeddedAssetTable* g_table;

void serve(WebKitURISchemeRequest* request, gpointer) {
  zelvo::host::AssetResponse r =
      zelvo::host::serve_asset(*g_table, webkit_uri_scheme_request_get_uri(request));
  // Copies the body out of r, which ends with this call, whereas WebKit reads the stream
  // asynchronously.
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(r.body.size()),
                                   r.content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  static const zelvo::host::EmbeddedAssetTable table(zelvo::host::embedded_asset_data());
  g_table = &table;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "ostrane", serve, nullptr, nullptr);
  // Makes WebKit treat the custom scheme as a secure one, as it does https; done before the first
  // load so that the page starts under that rule.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "ostrane");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     // Earlier stages such as started and committed arrive through the same signal
                     // and are passed over.
                     if (e == WEBKIT_LOAD_FINISHED) {
                       std::printf("loaded\n");
                       // time_to_marker in startup_bench.cpp reads this through a socket, where
                       // standard output is fully buffered. The process stays in gtk_main
                       // afterwards, so without the flush the marker would not arrive and the run
                       // would last to its 60 s limit.
                       std::fflush(stdout);
                     }
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ostrane://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

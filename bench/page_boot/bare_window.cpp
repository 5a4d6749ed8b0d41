// The baseline of the page boot benchmark: a bare WebKitGTK window that serves the web client from
// the same asset table on the same scheme, with no bridge, and once the page has loaded prints
// "interactive <epoch ms>" when the login view is shown and one more frame drawn.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "host/asset_response.h"
#include "host/embedded_asset_table.h"
#include "interactive_script.h"

namespace {

// Set in main before the scheme is registered, since serve dereferences it without a check; the
// table behind it is a static local, so it outlives the main loop.
const zelvo::host::EmbeddedAssetTable* g_table;

void serve(WebKitURISchemeRequest* request, gpointer) {
  zelvo::host::AssetResponse r =
      zelvo::host::serve_asset(*g_table, webkit_uri_scheme_request_get_uri(request));
  // g_bytes_new copies the body, so r may go out of scope when serve returns while WebKit is still
  // reading the stream.
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(r.body.size()),
                                   r.content_type.c_str());
  // The request holds its own reference to the stream, and the stream one to the bytes; these
  // calls drop only the references taken here.
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void report(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // No value means the script threw or could not run, and error is then set. The word goes to
  // standard output because bare_run in page_boot_bench.cpp ends its run on a line "failed"
  // instead of waiting out its 60 s deadline.
  if (!value) {
    std::fprintf(stderr, "measure failed: %s\n", error->message);
    g_error_free(error);
    std::printf("failed\n");
  } else {
    std::printf("interactive %.3f\n", jsc_value_to_double(value));
    g_object_unref(value);
  }
  // Under the bench standard output is a socket and so fully buffered; as gtk_main keeps running,
  // an unflushed line would not reach the reader.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  static const zelvo::host::EmbeddedAssetTable table(zelvo::host::embedded_asset_data());
  g_table = &table;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "ostrane", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ostrane");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ostrane");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer) {
                     // The signal also fires for earlier stages such as started and committed,
                     // when the page's document is not complete yet.
                     if (e != WEBKIT_LOAD_FINISHED) return;
                     const char* body = zelvo::bench::kInteractiveScript;
                     webkit_web_view_call_async_javascript_function(
                         v, body, static_cast<gssize>(std::strlen(body)), nullptr, nullptr, nullptr,
                         nullptr, report, nullptr);
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ostrane://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

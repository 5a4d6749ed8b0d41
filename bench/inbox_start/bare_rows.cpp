// The baseline of the inbox start benchmark: a bare WebKitGTK window painting a list of 50 static
// rows. Once the page has loaded and two more frames were drawn it prints "painted <epoch ms>" (the
// page's clock) and quits; "failed" when the page could not be measured.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPainted = R"JS(
  return await new Promise((resolve) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => resolve(performance.timeOrigin + performance.now()))));
)JS";

std::string page() {
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
      "body{font:13px sans-serif;margin:0}.row{display:flex;gap:12px;padding:4px 8px;"
      "border-bottom:1px solid #ddd}.from{width:200px;font-weight:600}</style></head><body>";
  for (int i = 1; i <= 50; ++i) {
    const std::string n = std::to_string(i);
    html += "<div class=\"row\" data-uid=\"" + n + "\"><span class=\"from\">Sender " + n +
            "</span><span>Message " + n + "</span><span>12:" + n + "</span></div>";
  }
  return html + "</body></html>";
}

void report(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::fprintf(stderr, "measure failed: %s\n", error->message);
    g_error_free(error);
    std::printf("failed\n");
  } else {
    std::printf("painted %.3f\n", jsc_value_to_double(value));
    g_object_unref(value);
  }
  std::fflush(stdout);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer) {
                     if (e != WEBKIT_LOAD_FINISHED) return;
                     webkit_web_view_call_async_javascript_function(
                         v, kPainted, static_cast<gssize>(std::strlen(kPainted)), nullptr, nullptr,
                         nullptr, nullptr, report, nullptr);
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page().c_str(), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

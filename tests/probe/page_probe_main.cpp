// The real program with one addition for the desktop tests: a Unix socket at
// $DUNRA_PROBE_SOCKET on which a test runs script in a window's page or takes a snapshot of it.
// One request per connection, one JSON line each way:
//   {"window": "menu", "script": "return document.title"}  ->  {"value": ...} or {"error": "..."}
//   {"window": "menu", "snapshot": "/tmp/menu.png"}         ->  {"value": true} or {"error": "..."}
//   {"window": "menu", "show": true}                        ->  {"value": true}, the window shown as
//                                                               the tray's item shows it
// Everything else is the program as built; the socket lives in the test's private runtime folder.
#include <cairo.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/linux/gtk_shell.h"
#include "shell_hook_platform.h"

namespace dunra {
namespace {

// One answered request: the connection stays open until its reply is written.
struct Request {
  GSocketConnection* connection;
  ~Request() { g_object_unref(connection); }

  void reply(const nlohmann::json& answer) {
    std::string line = answer.dump() + "\n";
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    delete this;
  }
};

void run_script(WebKitWebView* view, const std::string& body, Request* request) {
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<Request*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        nlohmann::json answer = {{"value", nullptr}};
        if (error) {
          answer = {{"error", error->message}};
          g_error_free(error);
        } else if (value && !jsc_value_is_undefined(value)) {
          char* json = jsc_value_to_json(value, 0);
          answer["value"] = nlohmann::json::parse(json ? json : "null", nullptr, false);
          g_free(json);
        }
        if (value) g_object_unref(value);
        request->reply(answer);
      },
      request);
}

struct SnapshotRequest {
  Request* request;
  std::string path;
};

void take_snapshot(WebKitWebView* view, const std::string& path, Request* request) {
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<SnapshotRequest> snapshot(static_cast<SnapshotRequest*>(data));
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        bool written = surface && cairo_surface_write_to_png(surface, snapshot->path.c_str()) == CAIRO_STATUS_SUCCESS;
        if (surface) cairo_surface_destroy(surface);
        snapshot->request->reply(written ? nlohmann::json{{"value", true}} : nlohmann::json{{"error", "no snapshot"}});
      },
      new SnapshotRequest{request, path});
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* shell = *static_cast<GtkShell**>(data);
  auto* request = new Request{G_SOCKET_CONNECTION(g_object_ref(connection))};
  GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  char* line = g_data_input_stream_read_line_utf8(in, nullptr, nullptr, nullptr);
  g_object_unref(in);
  nlohmann::json ask = nlohmann::json::parse(line ? line : "", nullptr, false);
  g_free(line);
  WebKitWebView* view = nullptr;
  if (shell && ask.is_object() && ask.value("window", nlohmann::json()).is_string()) {
    view = shell->web_view(ask["window"].get<std::string>());
  }
  if (!view) request->reply({{"error", "no such window"}});
  else if (ask.contains("script") && ask["script"].is_string()) run_script(view, ask["script"], request);
  else if (ask.contains("snapshot") && ask["snapshot"].is_string()) take_snapshot(view, ask["snapshot"], request);
  else if (ask.value("show", nlohmann::json()) == true) {
    shell->show_window_now(ask["window"].get<std::string>());
    request->reply({{"value", true}});
  }
  else request->reply({{"error", "unknown request"}});
  return TRUE;
}

// The program's platform; the shell it builds is also served on the socket.
class ProbedPlatform final : public ShellHookPlatform {
 protected:
  void shell_built(GtkShell& shell, const std::vector<WindowSpec>&) override {
    shell_ = &shell;
    listen();
  }

 private:
  void listen() {
    const char* path = std::getenv("DUNRA_PROBE_SOCKET");
    if (!path || !*path) return;
    GSocketService* service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(path);
    g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                  G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    g_object_unref(address);
    g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), &shell_);
    g_socket_service_start(service);
  }

  GtkShell* shell_ = nullptr;
};

}  // namespace
}  // namespace dunra

int main() { return dunra::run(std::make_unique<dunra::ProbedPlatform>()); }

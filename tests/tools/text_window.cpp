// A window for the desktop tests to paste into, from outside the test process:
//   text_window APP_ID DIR
// One text entry in a window whose application id (Wayland app_id, X11 WM_CLASS) is APP_ID. DIR
// receives "text", the entry's whole text after each change, and "keys", one line per key press
// that reaches the window (its key name), both written whole; "ready" once the window is shown; and
// "focus", a line "in" or "out" for each change of the window's keyboard focus.
// The display server is GTK's choice (GDK_BACKEND picks it).
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::filesystem::path g_dir;

// Written beside and renamed, so that a reader never sees half of it.
void write_whole(const std::string& name, const std::string& text) {
  std::filesystem::path part = g_dir / (name + ".part");
  std::ofstream(part, std::ios::binary) << text;
  std::filesystem::rename(part, g_dir / name);
}

std::string g_keys;

gboolean on_key_press(GtkWidget*, GdkEventKey* key, gpointer) {
  const char* name = gdk_keyval_name(key->keyval);
  g_keys += std::string(name ? name : "?") + "\n";
  write_whole("keys", g_keys);
  return FALSE;
}

void on_changed(GtkEditable* entry, gpointer) { write_whole("text", gtk_entry_get_text(GTK_ENTRY(entry))); }

std::string g_focus;

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer) {
  g_focus += event->in ? "in\n" : "out\n";
  write_whole("focus", g_focus);
  return FALSE;
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  write_whole("ready", "");
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    g_printerr("usage: text_window APP_ID DIR\n");
    return 2;
  }
  g_set_prgname(argv[1]);
  g_dir = argv[2];
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[1]);
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(window), entry);
  write_whole("text", "");
  write_whole("keys", "");
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(entry, "changed", G_CALLBACK(on_changed), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), nullptr);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

#include "platform/linux/gtk_clipboard.h"

#include <memory>

namespace dunra {

namespace {

using TextReply = std::function<void(std::optional<std::string>)>;

// Offers `text` under every text target; false when the selection could not be taken.
bool own_with_text(GtkClipboard* selection, const std::string& text) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);

  auto* owned = new std::string(text);  // freed by the clear callback, or below
  gboolean taken = gtk_clipboard_set_with_data(
      selection, targets, guint(count),
      +[](GtkClipboard*, GtkSelectionData* data, guint, gpointer text) {
        const auto* s = static_cast<const std::string*>(text);
        gtk_selection_data_set_text(data, s->data(), gint(s->size()));
      },
      +[](GtkClipboard*, gpointer text) { delete static_cast<std::string*>(text); }, owned);
  gtk_target_table_free(targets, count);
  if (!taken) delete owned;
  return taken;
}

void request_text(GtkClipboard* selection, TextReply done) {
  gtk_clipboard_request_text(
      selection,
      +[](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<TextReply> done(static_cast<TextReply*>(data));
        (*done)(text ? std::optional<std::string>(text) : std::nullopt);
      },
      new TextReply(std::move(done)));
}

}  // namespace

GtkTextClipboard::GtkTextClipboard()
    : clipboard_(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)), primary_(gtk_clipboard_get(GDK_SELECTION_PRIMARY)) {
  owner_change_ = g_signal_connect(
      clipboard_, "owner-change",
      G_CALLBACK(+[](GtkClipboard*, GdkEvent*, gpointer self) { ++static_cast<GtkTextClipboard*>(self)->changes_; }),
      this);
}

GtkTextClipboard::~GtkTextClipboard() { g_signal_handler_disconnect(clipboard_, owner_change_); }

Result<void> GtkTextClipboard::write_text(const std::string& text) {
  if (!own_with_text(clipboard_, text)) return fail("the clipboard could not be taken");
  return {};
}

Result<void> GtkTextClipboard::write_text_and_marked(const std::string& text) {
  if (!own_with_text(clipboard_, text)) return fail("the clipboard could not be taken");
  if (!own_with_text(primary_, text)) return fail("the primary selection could not be taken");
  return {};
}

void GtkTextClipboard::read_text(TextReply done) { request_text(clipboard_, std::move(done)); }

void GtkTextClipboard::read_marked_text(TextReply done) { request_text(primary_, std::move(done)); }

}  // namespace dunra

#include "platform/linux/gtk_clipboard.h"

#include <memory>

#include "platform/linux/one_shot_timer.h"

namespace dunra {

// The text a selection offers, and whose it is (null once that clipboard is gone), so that reads
// and the loss of ownership reach it.
struct GtkTextClipboard::Offer {
  GtkTextClipboard* owner;
  GtkClipboard* selection;
  std::string text;
};

namespace {

using TextReply = std::function<void(std::optional<std::string>)>;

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

GtkTextClipboard::~GtkTextClipboard() {
  forget_lent();
  // What we offer stays offered; its callbacks no longer reach us.
  for (Offer* offer : {clipboard_offer_, primary_offer_}) {
    if (offer) offer->owner = nullptr;
  }
  g_signal_handler_disconnect(clipboard_, owner_change_);
}

// Offers `text` under every text target; false when the selection could not be taken.
bool GtkTextClipboard::own(GtkClipboard* selection, const std::string& text) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);

  auto* offer = new Offer{this, selection, text};  // freed by the clear callback, or below
  gboolean taken = gtk_clipboard_set_with_data(
      selection, targets, guint(count),
      +[](GtkClipboard*, GtkSelectionData* data, guint, gpointer offer) {
        const auto* o = static_cast<const Offer*>(offer);
        gtk_selection_data_set_text(data, o->text.data(), gint(o->text.size()));
        if (o->owner) o->owner->read_served();
      },
      +[](GtkClipboard*, gpointer offer) {
        auto* o = static_cast<Offer*>(offer);
        if (o->owner) o->owner->released(o);
        delete o;
      },
      offer);
  gtk_target_table_free(targets, count);
  if (!taken) {
    delete offer;
    return false;
  }
  offer_of(selection) = offer;
  return true;
}

Result<void> GtkTextClipboard::write_text(const std::string& text) {
  if (!own(clipboard_, text)) return fail("the clipboard could not be taken");
  return {};
}

Result<void> GtkTextClipboard::write_text_and_marked(const std::string& text) {
  if (!own(clipboard_, text)) return fail("the clipboard could not be taken");
  // A paste that follows one still holding PRIMARY gives back what was there before both.
  if (lent_ && primary_offer_) {
    if (lent_->timer) g_source_remove(lent_->timer);
    lent_->timer = 0;
    lent_->returning = false;
    lent_->carried = true;
  } else {
    forget_lent();
    lent_.emplace();
  }
  if (!own(primary_, text)) {
    forget_lent();
    return fail("the primary selection could not be taken");
  }
  return {};
}

void GtkTextClipboard::give_back_marked_text(std::optional<std::string> previous, std::chrono::milliseconds bound) {
  if (!lent_ || !primary_offer_ || lent_->returning) return;
  if (!lent_->carried) lent_->previous = std::move(previous);
  lent_->returning = true;
  give_back_soon(guint(bound.count()));
}

// The paste has read the text (from either selection): PRIMARY goes back once this read has
// been answered, outside the handler that answers it.
void GtkTextClipboard::read_served() {
  if (lent_ && lent_->returning) give_back_soon(0);
}

// Another program took the selection: what the user selected there stays.
void GtkTextClipboard::released(Offer* offer) {
  Offer*& current = offer_of(offer->selection);
  if (current == offer) current = nullptr;
  if (offer->selection == primary_ && lent_ && lent_->returning && !primary_offer_) forget_lent();
}

void GtkTextClipboard::give_back_soon(guint after_ms) {
  restart_one_shot(lent_->timer, after_ms, [this] { give_back(); });
}

void GtkTextClipboard::give_back() {
  if (!lent_) return;
  std::optional<std::string> previous = std::move(lent_->previous);
  forget_lent();
  if (!primary_offer_) return;
  if (previous) own(primary_, *previous);
  else gtk_clipboard_clear(primary_);
}

void GtkTextClipboard::forget_lent() {
  if (lent_ && lent_->timer) g_source_remove(lent_->timer);
  lent_.reset();
}

void GtkTextClipboard::read_text(TextReply done) { request_text(clipboard_, std::move(done)); }

void GtkTextClipboard::read_marked_text(TextReply done) { request_text(primary_, std::move(done)); }

}  // namespace dunra

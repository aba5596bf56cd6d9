#pragma once
// The CLIPBOARD and PRIMARY selections through GTK. Made and used on the main thread, after
// gtk_init; the main loop serves other programs' reads of what we wrote.
#include <gtk/gtk.h>

#include "platform/clipboard.h"

namespace dunra {

class GtkTextClipboard : public Clipboard {
 public:
  GtkTextClipboard();
  ~GtkTextClipboard() override;
  GtkTextClipboard(const GtkTextClipboard&) = delete;
  GtkTextClipboard& operator=(const GtkTextClipboard&) = delete;

  /// Fails when the selection's ownership could not be taken.
  Result<void> write_text(const std::string& text) override;
  /// Fails when either selection could not be taken.
  Result<void> write_text_and_marked(const std::string& text) override;
  void give_back_marked_text(std::optional<std::string> previous, std::chrono::milliseconds bound) override;
  void read_text(std::function<void(std::optional<std::string>)> done) override;
  void read_marked_text(std::function<void(std::optional<std::string>)> done) override;
  std::uint64_t change_count() override { return changes_; }

  struct Offer;

 private:
  // PRIMARY lent to a paste, while it holds the pasted text.
  struct Lent {
    std::optional<std::string> previous;  // what it held before the first of overlapping pastes
    bool carried = false;                 // a later paste took over from one still lent
    bool returning = false;               // give_back_marked_text has been called
    guint timer = 0;
  };

  bool own(GtkClipboard* selection, const std::string& text);
  Offer*& offer_of(GtkClipboard* selection) { return selection == primary_ ? primary_offer_ : clipboard_offer_; }
  void read_served();
  void released(Offer* offer);
  void give_back_soon(guint after_ms);
  void give_back();
  void forget_lent();

  GtkClipboard* clipboard_;
  GtkClipboard* primary_;
  gulong owner_change_ = 0;
  std::uint64_t changes_ = 0;
  // What each selection offers while it is ours.
  Offer* clipboard_offer_ = nullptr;
  Offer* primary_offer_ = nullptr;
  std::optional<Lent> lent_;
};

}  // namespace dunra

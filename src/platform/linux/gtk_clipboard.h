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
  void read_text(std::function<void(std::optional<std::string>)> done) override;
  void read_marked_text(std::function<void(std::optional<std::string>)> done) override;
  std::uint64_t change_count() override { return changes_; }

 private:
  GtkClipboard* clipboard_;
  GtkClipboard* primary_;
  gulong owner_change_ = 0;
  std::uint64_t changes_ = 0;
};

}  // namespace dunra

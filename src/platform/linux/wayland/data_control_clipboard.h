#pragma once
// The clipboard and PRIMARY on Wayland through zwlr_data_control_manager_v1, which lets a
// program without a focused window set and read them (GTK's own clipboard needs a keyboard
// serial there and silently does nothing without one). The program serves its own selections:
// each read of another program is written from a thread of its own, so the main loop never
// waits for the reader. Main thread only; the connection is served by the GLib main loop.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/clipboard.h"

struct wl_display;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace dunra {

class DataControlClipboard : public Clipboard {
 public:
  /// Null when the compositor offers no data-control manager or no seat.
  static std::unique_ptr<DataControlClipboard> connect();
  ~DataControlClipboard() override;

  Result<void> write_text(const std::string& text) override;
  void read_text(std::function<void(std::optional<std::string>)> done) override;
  Result<void> write_text_and_marked(const std::string& text) override;
  void read_marked_text(std::function<void(std::optional<std::string>)> done) override;
  void give_back_marked_text(std::optional<std::string> previous, std::chrono::milliseconds bound) override;
  std::uint64_t change_count() override { return changes_; }

  // The compositor's reports (listener callbacks).
  void offered(zwlr_data_control_offer_v1* offer, const char* mime) { mimes_[offer].insert(mime); }
  void selection(zwlr_data_control_offer_v1* offer, bool primary);
  void source_cancelled(zwlr_data_control_source_v1* source);
  void device_finished();

 private:
  DataControlClipboard() = default;
  Result<void> take(const std::string& text, bool primary);
  void read(zwlr_data_control_offer_v1* offer, std::function<void(std::optional<std::string>)> done);
  void forget(zwlr_data_control_offer_v1* offer);
  void give_back_soon(unsigned after_ms);
  void give_back();

  // PRIMARY lent to a paste: what it held before, given back once the paste was read.
  struct Lent {
    std::optional<std::string> previous;
    bool returning = false;
    unsigned timer = 0;
  };

  wl_display* display_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_data_control_manager_v1* manager_ = nullptr;
  zwlr_data_control_device_v1* device_ = nullptr;
  unsigned watch_ = 0;
  std::map<zwlr_data_control_offer_v1*, std::set<std::string>> mimes_;
  zwlr_data_control_offer_v1* clipboard_offer_ = nullptr;
  zwlr_data_control_offer_v1* primary_offer_ = nullptr;
  std::set<zwlr_data_control_source_v1*> cancelled_;  // since the last take
  zwlr_data_control_source_v1* primary_source_ = nullptr;  // while PRIMARY is ours
  std::optional<Lent> lent_;
  std::uint64_t changes_ = 0;
};

}  // namespace dunra

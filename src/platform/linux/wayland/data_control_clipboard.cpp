#include "platform/linux/wayland/data_control_clipboard.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cerrno>
#include <thread>

#include "platform/linux/one_shot_timer.h"
#include "platform/linux/wayland/wayland_globals.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace dunra {

namespace {

using Clip = DataControlClipboard;

// The text types offered, and asked for in this order.
constexpr std::array<const char*, 5> kTextTypes = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING",
                                                   "TEXT"};
constexpr guint kReadLimitMs = 2000;

struct SourceText {
  Clip* self;
  std::string text;
};

void on_source_send(void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
  // The reader may take its time: the main loop does not wait for it.
  std::thread([fd, text = static_cast<SourceText*>(data)->text] {
    std::size_t written = 0;
    while (written < text.size()) {
      ssize_t n = write(fd, text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += std::size_t(n);
    }
    close(fd);
  }).detach();
}

void on_source_cancelled(void* data, zwlr_data_control_source_v1* source) {
  auto* owned = static_cast<SourceText*>(data);
  owned->self->source_cancelled(source);
  delete owned;
  zwlr_data_control_source_v1_destroy(source);
}

const zwlr_data_control_source_v1_listener kSourceListener = {on_source_send, on_source_cancelled};

void on_offer_type(void* data, zwlr_data_control_offer_v1* offer, const char* mime) {
  static_cast<Clip*>(data)->offered(offer, mime);
}

const zwlr_data_control_offer_v1_listener kOfferListener = {on_offer_type};

void on_data_offer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, data);
}
void on_clipboard_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  static_cast<Clip*>(data)->selection(offer, false);
}
void on_device_finished(void* data, zwlr_data_control_device_v1*) { static_cast<Clip*>(data)->device_finished(); }
void on_primary_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  static_cast<Clip*>(data)->selection(offer, true);
}

const zwlr_data_control_device_v1_listener kDeviceListener = {on_data_offer, on_clipboard_selection, on_device_finished, on_primary_selection};

gboolean dispatch_wayland(gint, GIOCondition condition, gpointer data) {
  auto* display = static_cast<wl_display*>(data);
  if ((condition & (G_IO_HUP | G_IO_ERR)) || wl_display_dispatch(display) < 0) return G_SOURCE_REMOVE;
  wl_display_flush(display);
  return G_SOURCE_CONTINUE;
}

// One read of an offer, until its writer closes the pipe or the limit passes.
struct Reading {
  int fd;
  std::string text;
  std::function<void(std::optional<std::string>)> done;
  guint watch = 0, limit = 0;

  void finish(std::optional<std::string> result) {
    if (watch) g_source_remove(watch);
    if (limit) g_source_remove(limit);
    close(fd);
    done(std::move(result));
    delete this;
  }
};

gboolean on_readable(gint fd, GIOCondition, gpointer data) {
  auto* reading = static_cast<Reading*>(data);
  char chunk[4096];
  ssize_t n = read(fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  if (n > 0) {
    reading->text.append(chunk, std::size_t(n));
    return G_SOURCE_CONTINUE;
  }
  reading->watch = 0;
  if (n == 0) reading->finish(std::move(reading->text));
  else reading->finish(std::nullopt);
  return G_SOURCE_REMOVE;
}

gboolean on_read_limit(gpointer data) {
  auto* reading = static_cast<Reading*>(data);
  reading->limit = 0;
  reading->finish(std::nullopt);
  return G_SOURCE_REMOVE;
}

void answer_later(std::function<void(std::optional<std::string>)> done) {
  auto* call = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* call = static_cast<std::function<void(std::optional<std::string>)>*>(data);
        (*call)(std::nullopt);
        delete call;
        return G_SOURCE_REMOVE;
      },
      call);
}

}  // namespace

std::unique_ptr<DataControlClipboard> DataControlClipboard::connect() {
  std::unique_ptr<DataControlClipboard> self(new DataControlClipboard());
  self->display_ = wl_display_connect(nullptr);
  if (!self->display_) return nullptr;
  for_each_global(self->display_, [&](const WaylandGlobal& global) {
    if (!self->seat_ && global.interface == wl_seat_interface.name) {
      self->seat_ = global.bind<wl_seat>(wl_seat_interface, 1);
    }
    // PRIMARY came in version 2
    if (global.interface == zwlr_data_control_manager_v1_interface.name && global.version >= 2) {
      self->manager_ = global.bind<zwlr_data_control_manager_v1>(zwlr_data_control_manager_v1_interface, 2);
    }
  });
  if (!self->seat_ || !self->manager_) return nullptr;
  self->device_ = zwlr_data_control_manager_v1_get_data_device(self->manager_, self->seat_);
  zwlr_data_control_device_v1_add_listener(self->device_, &kDeviceListener, self.get());
  if (wl_display_roundtrip(self->display_) < 0) return nullptr;
  self->watch_ = g_unix_fd_add(wl_display_get_fd(self->display_), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                               dispatch_wayland, self->display_);
  return self;
}

DataControlClipboard::~DataControlClipboard() {
  if (lent_ && lent_->timer) g_source_remove(lent_->timer);
  if (watch_) g_source_remove(watch_);
  if (display_) wl_display_disconnect(display_);
}

void DataControlClipboard::forget(zwlr_data_control_offer_v1* offer) {
  if (!offer || offer == clipboard_offer_ || offer == primary_offer_) return;
  mimes_.erase(offer);
  zwlr_data_control_offer_v1_destroy(offer);
}

void DataControlClipboard::selection(zwlr_data_control_offer_v1* offer, bool primary) {
  zwlr_data_control_offer_v1*& slot = primary ? primary_offer_ : clipboard_offer_;
  zwlr_data_control_offer_v1* before = slot;
  slot = offer;
  forget(before);
  if (!primary) ++changes_;
}

void DataControlClipboard::source_cancelled(zwlr_data_control_source_v1* source) {
  cancelled_.insert(source);
  // Another program took PRIMARY: what the user selected there stays.
  if (source != primary_source_) return;
  primary_source_ = nullptr;
  if (lent_ && lent_->timer) g_source_remove(lent_->timer);
  lent_.reset();
}

// Given back after the bound only: the compositor itself may read a new selection (KWin does) before
// the terminal does, so a first read says nothing of the paste.
void DataControlClipboard::give_back_marked_text(std::optional<std::string> previous, std::chrono::milliseconds bound) {
  if (!primary_source_) return;
  if (!lent_) lent_ = Lent{std::move(previous)};
  lent_->returning = true;
  give_back_soon(unsigned(bound.count()));
}

void DataControlClipboard::give_back_soon(unsigned after_ms) {
  restart_one_shot(lent_->timer, after_ms, [this] { give_back(); });
}

void DataControlClipboard::give_back() {
  std::optional<std::string> previous = std::move(lent_->previous);
  lent_.reset();
  if (!primary_source_ || !device_) return;
  if (previous) {
    (void)take(*previous, true);
    return;
  }
  zwlr_data_control_device_v1_set_primary_selection(device_, nullptr);
  wl_display_flush(display_);
  primary_source_ = nullptr;
}

void DataControlClipboard::device_finished() {
  zwlr_data_control_device_v1_destroy(device_);
  device_ = nullptr;
}

Result<void> DataControlClipboard::take(const std::string& text, bool primary) {
  if (!device_) return fail("the compositor ended the clipboard's data device");
  zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager_);
  for (const char* type : kTextTypes) zwlr_data_control_source_v1_offer(source, type);
  zwlr_data_control_source_v1_add_listener(source, &kSourceListener, new SourceText{this, text});
  if (primary) zwlr_data_control_device_v1_set_primary_selection(device_, source);
  else zwlr_data_control_device_v1_set_selection(device_, source);
  cancelled_.clear();
  if (primary) primary_source_ = source;
  // The compositor's answer tells whether the selection is ours now.
  if (wl_display_roundtrip(display_) < 0) return fail("the compositor's connection of the clipboard is lost");
  if (cancelled_.contains(source)) {
    if (primary) primary_source_ = nullptr;
    return fail("the compositor gave the clipboard to another program at once");
  }
  return {};
}

Result<void> DataControlClipboard::write_text(const std::string& text) { return take(text, false); }

Result<void> DataControlClipboard::write_text_and_marked(const std::string& text) {
  if (auto marked = take(text, true); !marked) return marked;
  return take(text, false);
}

void DataControlClipboard::read_text(std::function<void(std::optional<std::string>)> done) {
  read(clipboard_offer_, std::move(done));
}

void DataControlClipboard::read_marked_text(std::function<void(std::optional<std::string>)> done) {
  read(primary_offer_, std::move(done));
}

void DataControlClipboard::read(zwlr_data_control_offer_v1* offer,
                                std::function<void(std::optional<std::string>)> done) {
  const char* type = nullptr;
  if (offer) {
    const auto& offered = mimes_[offer];
    for (const char* t : kTextTypes) {
      if (offered.contains(t)) {
        type = t;
        break;
      }
    }
  }
  int pipe_fds[2];
  if (!type || pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return answer_later(std::move(done));
  zwlr_data_control_offer_v1_receive(offer, type, pipe_fds[1]);
  wl_display_flush(display_);
  close(pipe_fds[1]);
  auto* reading = new Reading{pipe_fds[0], {}, std::move(done)};
  reading->watch = g_unix_fd_add(pipe_fds[0], GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, reading);
  reading->limit = g_timeout_add(kReadLimitMs, on_read_limit, reading);
}

}  // namespace dunra

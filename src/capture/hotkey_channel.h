#pragma once
// The hotkey channel's sending end: true when the bound combination became fully held, false
// when it stopped being fully held. Set once at start-up, before the listener thread starts.
#include "core/once_cell.h"
#include "support/channel.h"

namespace dunra {

using HotkeyEvent = bool;

inline OnceCell<Sender<HotkeyEvent>> HOTKEY_TX;

}  // namespace dunra

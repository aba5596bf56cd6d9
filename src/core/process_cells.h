#pragma once
// The once-set process-wide cells of start-up and the set-up step.
#include "core/once_cell.h"
#include "support/channel.h"

namespace dunra {

struct App;

/// The application handle; until the set-up step fills it, hotkey events are ignored.
OnceCell<App*>& app_handle_cell();
/// The sending end of the hotkey channel (true: the combination became fully held).
OnceCell<Sender<bool>>& hotkey_tx_cell();

}  // namespace dunra

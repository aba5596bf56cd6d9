#include "core/process_cells.h"

namespace dunra {

OnceCell<App*>& app_handle_cell() {
  static OnceCell<App*> cell;
  return cell;
}

OnceCell<Sender<bool>>& hotkey_tx_cell() {
  static OnceCell<Sender<bool>> cell;
  return cell;
}

}  // namespace dunra

#include "core/device_cell.h"

#include "core/once_cell.h"

namespace dunra {

namespace {
OnceCell<std::string>& cell() {
  static OnceCell<std::string> device;
  return device;
}
}  // namespace

void set_device_id(std::string id) { cell().set(std::move(id)); }

std::optional<std::string> device_id() { return cell().get(); }

}  // namespace dunra

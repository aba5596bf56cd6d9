#include "core/dunra_state.h"

namespace dunra {

Config clone_config(const DunraState& state) {
  std::lock_guard lock(state.config->mutex);
  return state.config->value;
}

}  // namespace dunra

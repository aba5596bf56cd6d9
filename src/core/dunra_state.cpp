#include "core/dunra_state.h"

namespace dunra {

Config clone_config(const DunraState& state) {
  return copy_of(*state.config);
}

}  // namespace dunra

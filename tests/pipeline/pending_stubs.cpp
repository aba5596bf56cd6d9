// Stand-ins for capture functions that have not landed yet; removed as each one lands.
#include <cmath>

#include "capture/level.h"
#include "core/app.h"
#include "platform/shell.h"

namespace dunra {

void emit_level(App& app, double level) {
  app.shell->emit("dunra://level", std::isfinite(level) ? nlohmann::ordered_json(level) : nullptr);
}

}  // namespace dunra

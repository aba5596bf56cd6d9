#include "capture/level.h"

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "platform/shell.h"

namespace dunra {

void emit_level(App& app, double level) {
  nlohmann::ordered_json payload = std::isfinite(level) ? nlohmann::ordered_json(level) : nullptr;
  app.shell->emit("dunra://level", payload);
}

double level_of(std::span<const std::int16_t> samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (std::int16_t s : samples) {
    double x = s / 32768.0;
    sum += x * x;
  }
  return std::min(1.0, 3.5 * std::sqrt(sum / samples.size()));
}

}  // namespace dunra

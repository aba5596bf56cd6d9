#pragma once
#include <cstdint>
#include <span>

namespace dunra {

struct App;

/// "dunra://level" with `level` (null when not finite); a failed emit is ignored.
void emit_level(App& app, double level);

/// 3.5 times the RMS of `samples` scaled to plus or minus 1, capped at 1.
double level_of(std::span<const std::int16_t> samples);

}  // namespace dunra

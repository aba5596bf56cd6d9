#include "capture/level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/app.h"
#include "fakes/fake_shell.h"

namespace dunra {
namespace {

TEST(Level, ThreePointFiveTimesRmsCappedAtOne) {
  EXPECT_EQ(level_of({}), 0.0);
  std::vector<std::int16_t> square(480, 32767);
  for (std::size_t i = 0; i < square.size(); i += 2) square[i] = -32767;
  EXPECT_EQ(level_of(square), 1.0);
  std::vector<std::int16_t> quiet = {1000, -1000, 1000, -1000};
  EXPECT_NEAR(level_of(quiet), 3.5 * 1000 / 32768.0, 1e-12);
  std::vector<std::int16_t> silence(100, 0);
  EXPECT_EQ(level_of(silence), 0.0);
}

TEST(Level, EmitsANumberOrNullWhenNotFinite) {
  FakeShell shell;
  App app;
  app.shell = &shell;
  emit_level(app, 0.25);
  emit_level(app, std::numeric_limits<double>::quiet_NaN());
  emit_level(app, std::numeric_limits<double>::infinity());
  shell.emit_works = false;
  emit_level(app, 1.0);  // a failed emit is not an error
  auto events = shell.events();
  ASSERT_EQ(events.size(), 4u);
  for (const auto& e : events) EXPECT_EQ(e.name, "dunra://level");
  EXPECT_EQ(events[0].payload, 0.25);
  EXPECT_TRUE(events[1].payload.is_null());
  EXPECT_TRUE(events[2].payload.is_null());
}

}  // namespace
}  // namespace dunra

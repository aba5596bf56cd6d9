#include "capture/frontmost.h"

#include <gtest/gtest.h>

#include "core/app.h"
#include "fakes/fake_frontmost.h"

namespace dunra {
namespace {

TEST(ContextForBundle, CategoryTable) {
  struct Case {
    const char* bundle;
    const char* context;
  } cases[] = {
      {"com.apple.terminal", "dev"},
      {"com.apple.mobilesms", "casual"},
      {"com.apple.mail", "email"},
      {"com.apple.safari", "other"},
      {"com.example.casanova", "dev"},        // entries match inside words
      {"org.example.signalboost", "casual"},
      {"com.spark.slack", "email"},           // the first row that matches wins
      {"com.apple.Mail", "other"},            // no case folding of its own
      {"", "other"},
      {"com.tinyspeck.slackmacgap", "work"},
      {"org.mozilla.thunderbird", "email"},
  };
  for (const auto& c : cases) EXPECT_EQ(context_for_bundle(c.bundle), c.context) << c.bundle;
}

TEST(ActiveWindowInfo, LowerCasesAsciiOfTheIdentifierOnly) {
  FakeFrontmost source;
  source.window = FrontmostWindow{"com.apple.Mail", "Pošta"};
  App app;
  app.frontmost = &source;
  EXPECT_EQ(active_window_info(app).dump(), R"({"app":"com.apple.mail","context":"email","title":"Pošta"})");
}

TEST(ActiveWindowInfo, NoFrontmostApplication) {
  FakeFrontmost source;
  App app;
  app.frontmost = &source;
  EXPECT_EQ(active_window_info(app).dump(), R"({"app":"","context":"other","title":""})");
}

}  // namespace
}  // namespace dunra

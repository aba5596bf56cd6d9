#include "support/json_string_at.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

TEST(JsonStringAt, ReadsOnlyAStringThatStandsAtThePointer) {
  struct Case {
    const char* body;
    const char* pointer;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {R"({"text": "ahoj"})", "/text", "ahoj"},
      {R"({"error": {"message": "limit"}})", "/error/message", "limit"},
      {R"({"content": [{"text": "x"}]})", "/content/0/text", "x"},
      {R"({"content": []})", "/content/0/text", std::nullopt},
      {R"({"text": 3})", "/text", std::nullopt},
      {R"({"text": null})", "/text", std::nullopt},
      {R"({"other": "a"})", "/text", std::nullopt},
      {R"(["text"])", "/text", std::nullopt},
      {R"("text")", "/text", std::nullopt},
      {"null", "/text", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(string_at(nlohmann::json::parse(c.body), c.pointer), c.expected) << c.body << " " << c.pointer;
  }
}

}  // namespace
}  // namespace dunra

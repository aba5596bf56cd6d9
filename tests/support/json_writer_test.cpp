#include "support/json_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace dunra {
namespace {

TEST(JsonWriter, FloatsInTheShortestFormThatReadsBack) {
  struct Case {
    double value;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{{1.0, "1.0"},
                                         {100.0, "100.0"},
                                         {0.6, "0.6"},
                                         {12.25, "12.25"},
                                         {0.045, "0.045"},
                                         {0.00012, "0.00012"},
                                         {0.00001, "0.00001"},
                                         {0.000001, "1e-6"},
                                         {1.5e-7, "1.5e-7"},
                                         {1e15, "1000000000000000.0"},
                                         {1.5e15, "1500000000000000.0"},
                                         {1e16, "1e16"},
                                         {1.25e20, "1.25e20"},
                                         {0.1 + 0.2, "0.30000000000000004"},
                                         {-2.5, "-2.5"},
                                         {0.0, "0.0"},
                                         {-0.0, "0.0"},
                                         {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
                                         {std::numeric_limits<double>::infinity(), "null"},
                                         {std::nan(""), "null"}}) {
    EXPECT_EQ(format_json_float(c.value), c.text) << c.value;
  }
}

TEST(JsonWriter, PrettyFormIndentsTwoBlanksPerDepthWithoutFinalLineFeed) {
  nlohmann::ordered_json value = {{"z", 1}, {"a", {{"list", {1, 2.5}}, {"empty", nlohmann::json::array()}}},
                                  {"none", nlohmann::json::object()}, {"flag", false}, {"n", nullptr}};
  EXPECT_EQ(write_json_pretty(value),
            "{\n"
            "  \"z\": 1,\n"
            "  \"a\": {\n"
            "    \"list\": [\n"
            "      1,\n"
            "      2.5\n"
            "    ],\n"
            "    \"empty\": []\n"
            "  },\n"
            "  \"none\": {},\n"
            "  \"flag\": false,\n"
            "  \"n\": null\n"
            "}");
  EXPECT_EQ(write_json_compact(value), R"({"z":1,"a":{"list":[1,2.5],"empty":[]},"none":{},"flag":false,"n":null})");
}

TEST(JsonWriter, PlainJsonValuesWriteMembersByName) {
  auto value = nlohmann::json::parse(R"({"b": -4, "a": 18446744073709551615})");
  EXPECT_EQ(write_json_compact(value), R"({"a":18446744073709551615,"b":-4})");
}

TEST(JsonWriter, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(json_quote("a\"b\\c/\b\t\n\f\r\x01\x1f\x7f žluť 😀"),
            "\"a\\\"b\\\\c/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f žluť 😀\"");
  // Bytes that are not UTF-8 (a lone lead byte, an overlong form, a surrogate) become U+FFFD.
  EXPECT_EQ(json_quote("a\xC3"), "\"a\xEF\xBF\xBD\"");
  EXPECT_EQ(json_quote("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(json_quote("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonWriter, NumbersIgnoreTheProcessLocale) {
  // GTK sets the process locale; a decimal comma must never reach the files.
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "cs_CZ.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  EXPECT_EQ(format_json_float(0.5), "0.5");
  EXPECT_EQ(write_json_compact(nlohmann::json{1234567, 2.25}), "[1234567,2.25]");
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace dunra

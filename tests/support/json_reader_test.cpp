#include "support/json_reader.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, KeepsRepeatedMembersInTextOrderWithPlaces) {
  auto tree = read_json_tree("{\"b\": 1,\n \"a\": true,\n \"b\": \"x\"}");
  ASSERT_TRUE(tree) << tree.error();
  ASSERT_EQ(tree->members.size(), 3u);
  EXPECT_EQ(tree->members[0].name, "b");
  EXPECT_EQ(tree->members[1].name, "a");
  EXPECT_EQ(tree->members[2].name, "b");
  EXPECT_EQ(tree->members[2].value.value, "x");
  EXPECT_EQ(tree->place, (JsonPlace{1, 1}));
  EXPECT_EQ(tree->members[0].place, (JsonPlace{1, 4}));
  EXPECT_EQ(tree->members[0].value.place, (JsonPlace{1, 7}));  // the number's last digit
  EXPECT_EQ(tree->members[1].value.place, (JsonPlace{2, 10}));
  EXPECT_EQ(tree->members[2].value.place, (JsonPlace{3, 9}));
  EXPECT_EQ(tree->end, (JsonPlace{3, 10}));
}

struct RefusedText {
  std::string text;
  std::string error;
  friend void PrintTo(const RefusedText& c, std::ostream* os) { *os << testing::PrintToString(c.error); }
};

class JsonReaderRefuses : public testing::TestWithParam<RefusedText> {};

TEST_P(JsonReaderRefuses, WithTheProblemAndItsPlace) {
  auto tree = read_json_tree(GetParam().text);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonReaderRefuses,
    testing::Values(RefusedText{"{} x", "trailing characters at line 1 column 4"},
                    RefusedText{"{}\n\n{}", "trailing characters at line 3 column 1"},
                    RefusedText{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
                    RefusedText{nested_arrays(129), "recursion limit exceeded at line 1 column 129"},
                    RefusedText{std::string("\"\"\0" "0", 4), "trailing characters at line 1 column 3"},
                    RefusedText{std::string("{}\n\0", 4), "trailing characters at line 2 column 1"},
                    RefusedText{"[1e400]", "number overflow parsing '1e400' at line 1 column 7"},
                    RefusedText{"\"\xC3\x28\"",
                                "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last "
                                "read: '\"\xC3\x28' at line 1 column 3"}));

TEST(JsonReader, RefusesMalformedTextWithTheReadersMessage) {
  for (std::string text : {"", "   ", "{", "{\"a\" 1}", "[1,]", "nul", "\xE9", "\"\\ud800\"", "{\"a\":1}}"}) {
    auto tree = read_json_tree(text);
    ASSERT_FALSE(tree) << text;
    EXPECT_NE(tree.error().find(" at line "), std::string::npos) << tree.error();
  }
}

TEST(JsonReader, AcceptsWhiteSpaceAroundAndTheDeepestAllowedNesting) {
  EXPECT_TRUE(read_json_tree(" \t\r\n{\"a\" : [ 1 , 2 ] } \n\r\t "));
  EXPECT_TRUE(read_json_tree(nested_arrays(128)));
  EXPECT_TRUE(read_json_tree("\"\xC5\xBElu\xC5\xA5 \\ud83d\\ude00\""));
}

TEST(JsonReader, StrictValueRefusesRepeatedNamesAtAnyDepth) {
  auto value = read_json("{\"a\": {\"x\": 1, \"y\": 2}, \"b\": [1.5, null]}");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, nlohmann::json::parse("{\"a\": {\"x\": 1, \"y\": 2}, \"b\": [1.5, null]}"));

  auto repeated = read_json("[{\"x\": 1,\n \"x\": 2}]");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error(), "duplicate field `x` at line 2 column 4");
}

TEST(JsonReader, NodesFromValuesHaveNoPlacesAndMembersByName) {
  auto read = node_from_value(nlohmann::json::parse("{\"b\": [1], \"a\": \"x\"}"));
  ASSERT_TRUE(read) << read.error();
  const JsonNode& node = *read;
  ASSERT_EQ(node.members.size(), 2u);
  EXPECT_EQ(node.members[0].name, "a");
  EXPECT_FALSE(node.place);
  EXPECT_FALSE(node.members[1].value.elements[0].place);
  EXPECT_EQ(node_to_value(node), nlohmann::json::parse("{\"b\": [1], \"a\": \"x\"}"));
}

TEST(JsonReader, RefusesADeepValueBeforeWalkingIt) {
  auto deep = nlohmann::json::parse(nested_arrays(20000));
  auto node = node_from_value(deep);
  ASSERT_FALSE(node);
  EXPECT_EQ(node.error(), "recursion limit exceeded");
  EXPECT_TRUE(node_from_value(nlohmann::json::parse(nested_arrays(128))));
  EXPECT_FALSE(node_from_value(nlohmann::json::parse("{\"a\": " + nested_arrays(128) + "}")));
}

TEST(JsonReader, ValueFormKeepsTheLastOfRepeatedNames) {
  auto value = read_json_value("{\"a\": 1, \"a\": [2]}");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, nlohmann::json::parse("{\"a\": [2]}"));
  EXPECT_FALSE(read_json_value(nested_arrays(150000)));
}

TEST(JsonReader, DescribesValuesTheWayProblemTextsNameThem) {
  struct Case {
    nlohmann::json value;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{{nullptr, "null"},
                                         {true, "boolean `true`"},
                                         {3, "integer `3`"},
                                         {-3, "integer `-3`"},
                                         {18446744073709551615ull, "integer `18446744073709551615`"},
                                         {0.5, "floating point `0.5`"},
                                         {1.0, "floating point `1.0`"},
                                         {"a\"b", "string \"a\\\"b\""},
                                         {nlohmann::json::array(), "sequence"},
                                         {nlohmann::json::object(), "map"}}) {
    EXPECT_EQ(describe_json_value(c.value), c.text);
  }
}

}  // namespace
}  // namespace dunra

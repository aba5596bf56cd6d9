#include "pipeline/soniox_messages.h"

#include <gtest/gtest.h>

namespace dunra {
namespace {

TEST(SonioxMessages, StartMessageHasItsMembersInOrderAndTheHintOnlyForALanguage) {
  const std::pair<const char*, const char*> cases[] = {
      {"cs", R"(,"language_hints":["cs"])"},
      {"Auto", R"(,"language_hints":["Auto"])"},
      {"auto", ""},
      {"", ""},
  };
  for (const auto& [language, hints] : cases) {
    Config settings;
    settings.soniox_key = " key \"1\" ";
    settings.language = language;
    EXPECT_EQ(soniox_start_text(settings, 44100),
              std::string(R"({"api_key":" key \"1\" ","audio_format":"pcm_s16le","enable_endpoint_detection":true)") +
                  hints + R"(,"model":"stt-rt-v4","num_channels":1,"sample_rate":44100})")
        << language;
  }
}

TEST(SonioxMessages, RepliesAreReadStrictly) {
  auto ok = read_soniox_response(
      R"({"tokens":[{"text":"Ahoj","is_final":true},{"text":" sv"}],"finished":false,"error_code":null,"x":[1]})");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->tokens.size(), 2u);
  EXPECT_EQ(ok->tokens[0].text, "Ahoj");
  EXPECT_TRUE(ok->tokens[0].is_final);
  EXPECT_FALSE(ok->tokens[1].is_final);
  EXPECT_FALSE(ok->error_code);

  auto error = read_soniox_response(R"({"error_code":-401,"error_message":"bad"} )");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_code, -401);
  EXPECT_EQ(error->error_message, "bad");
  EXPECT_TRUE(error->tokens.empty());
  EXPECT_FALSE(error->finished);

  auto lossy = read_soniox_response("{\"tokens\":[{\"text\":\"a\xff\",\"is_final\":true}]}");
  ASSERT_TRUE(lossy);
  EXPECT_EQ(lossy->tokens[0].text, "a\xEF\xBF\xBD");

  for (const char* unreadable : {
           R"([])",
           R"("text")",
           R"({"tokens":null})",
           R"({"finished":null})",
           R"({"finished":1})",
           R"({"error_code":401.0})",
           R"({"error_code":"401"})",
           R"({"error_code":9223372036854775808})",
           R"({"error_message":5})",
           R"({"tokens":[{"is_final":true}]})",
           R"({"tokens":[{"text":"a","is_final":null}]})",
           R"({"tokens":[{"text":"a","text":"b"}]})",
           R"({"finished":true,"finished":true})",
           R"({"finished":true} x)",
           R"({"tokens":["a"]})",
       }) {
    EXPECT_FALSE(read_soniox_response(unreadable)) << unreadable;
  }
}

TEST(SonioxMessages, ErrorClasses) {
  const std::tuple<std::int64_t, const char*, const char*> cases[] = {
      {402, "anything", "ASRCODE:billing: Soniox 402: anything"},
      {500, "Low BALANCE", "ASRCODE:billing: Soniox 500: Low BALANCE"},
      {401, "no Credit left", "ASRCODE:billing: Soniox 401: no Credit left"},
      {401, "", "ASRCODE:auth: Soniox 401: "},
      {500, "Invalid API Key", "ASRCODE:auth: Soniox 500: Invalid API Key"},
      {403, "Unauthorized", "ASRCODE:auth: Soniox 403: Unauthorized"},
      {500, "internal", "ASRCODE:server: Soniox 500: internal"},
      {-3, "", "ASRCODE:server: Soniox -3: "},
  };
  for (const auto& [code, message, text] : cases) EXPECT_EQ(soniox_error_text(code, message), text);
}

}  // namespace
}  // namespace dunra

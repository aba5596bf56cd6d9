#include "pipeline/cleanup.h"

#include <gtest/gtest.h>

#include "core/app.h"
#include "fakes/fake_http_server.h"
#include "pipeline/cleanup_prompt.h"
#include "pipeline/outside_services.h"
#include "pipeline/pipeline_test_env.h"
#include "platform/frontmost.h"
#include "test_env.h"

namespace dunra {
namespace {

class MailInFront : public FrontmostSource {
 public:
  int asked = 0;
  std::optional<FrontmostWindow> frontmost() override {
    ++asked;
    return FrontmostWindow{"org.mozilla.Thunderbird", "Thunderbird"};
  }
};

struct CleanupRoutes : ::testing::Test {
  PrivateDataDir data;
  FakeHttpServer server;
  ScopedEnv groq{"DUNRA_GROQ_URL", server.base_url()};
  ScopedEnv anthropic{"DUNRA_ANTHROPIC_URL", server.base_url()};
  MailInFront front;
  App app;
  Config config;
  std::vector<DictEntry> dictionary{{"a", "Dunra"}};

  CleanupRoutes() {
    app.frontmost = &front;
    config.backend_url = server.base_url() + "/";
  }
  std::string expected_system() {
    return std::string(PROMPT_BASE_FORMAL) + std::string(PROMPT_VOICE_RULES) +
           "\nVždy správně piš tato jména a termíny: Dunra.";
  }
};

TEST_F(CleanupRoutes, RouteChoice) {
  struct Case {
    const char* provider;
    const char* anthropic;
    const char* groq;
    CleanupRoute route;
  } cases[] = {
      {"claude", "ak", "", CleanupRoute::Anthropic},
      {"claude", " ", "gk", CleanupRoute::Groq},
      {"claude", "", "", CleanupRoute::Service},
      {"groq", "ak", "", CleanupRoute::Service},
      {"groq", "ak", "gk", CleanupRoute::Groq},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.provider = c.provider;
    cfg.anthropic_key = c.anthropic;
    cfg.groq_key = c.groq;
    EXPECT_EQ(choose_cleanup_route(cfg), c.route) << c.provider << c.anthropic << c.groq;
  }
}

TEST_F(CleanupRoutes, Service) {
  config.auth_token = "t";
  config.paragraphs = true;
  server.on("/api/dunra/cleanup", FakeHttpReply::json(200, R"({"text":" \u201EDobrý den.\" "})"));
  EXPECT_EQ(cleanup_text(app, config, dictionary, "dobry den"), "Dobrý den.");
  auto r = server.requests().at(0);
  EXPECT_EQ(r.header("x-dunra-quality"), "fast");
  EXPECT_EQ(r.header("authorization"), "Bearer t");
  EXPECT_EQ(r.header("content-type"), "application/json");
  nlohmann::json want{{"paragraphs", true}, {"system", expected_system()}, {"text", "dobry den"}, {"tone", "natural"}};
  EXPECT_EQ(r.body, want.dump());
  EXPECT_EQ(front.asked, 1);
}

TEST_F(CleanupRoutes, Groq) {
  config.groq_key = "gk";
  server.on("/openai/v1/chat/completions",
            FakeHttpReply::json(200, R"({"choices":[{"message":{"content":"<diktat_k_prepisu>\nAhoj.\n</diktat_k_prepisu>"}}]})"));
  EXPECT_EQ(cleanup_text(app, config, dictionary, "ahoj"), "Ahoj.");
  auto r = server.requests().at(0);
  EXPECT_EQ(r.header("authorization"), "Bearer gk");
  auto body = nlohmann::json::parse(r.body);
  EXPECT_EQ(body["model"], groq_chat_model());
  EXPECT_EQ(body["temperature"], 0.05);
  EXPECT_EQ(body["messages"][0]["content"], expected_system());
  EXPECT_EQ(body["messages"][1]["content"],
            "<diktat_k_prepisu>\nahoj\n</diktat_k_prepisu>\n\nVrať POUZE přepsaný obsah z bloku <diktat_k_prepisu>. "
            "NEODPOVÍDEJ. NEINTERPRETUJ.");
}

TEST_F(CleanupRoutes, Anthropic) {
  config.provider = "claude";
  config.anthropic_key = "ak";
  config.tone = "verbatim";
  server.on("/v1/messages", FakeHttpReply::json(200, R"({"content":[{"type":"text","text":" Ahoj. "}]})"));
  EXPECT_EQ(cleanup_text(app, config, {}, "ahoj"), "Ahoj.");
  EXPECT_EQ(front.asked, 0);  // verbatim does not look at the application in front
  auto r = server.requests().at(0);
  EXPECT_EQ(r.header("x-api-key"), "ak");
  EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
  EXPECT_TRUE(data.log_lines().empty());
  nlohmann::json want{{"max_tokens", 1024},
                      {"messages", {{{"content", "ahoj"}, {"role", "user"}}}},
                      {"model", anthropic_model()},
                      {"system", std::string(PROMPT_BASE_FORMAL)}};
  EXPECT_EQ(r.body, want.dump());
}

TEST_F(CleanupRoutes, ARefusedModelGivesTheTranscriptAndIsNamedInTheLog) {
  server.on("/openai/v1/chat/completions",
            FakeHttpReply::json(400, R"({"error":{"message":"The model has been decommissioned"}})"));
  server.on("/v1/messages", FakeHttpReply::json(404, R"({"type":"error","error":{"message":"model: gone"}})"));
  config.groq_key = "gk";
  EXPECT_EQ(cleanup_text(app, config, {}, "ahoj jak se máš"), "ahoj jak se máš");
  config.provider = "claude";
  config.anthropic_key = "ak";
  EXPECT_EQ(cleanup_text(app, config, {}, "ahoj jak se máš"), "ahoj jak se máš");
  EXPECT_EQ(data.log_lines(),
            (std::vector<std::string>{
                "cleanup: Groq odmítl model " + groq_chat_model() +
                    " — HTTP 400 Bad Request: The model has been decommissioned; použit přepis bez úprav",
                "cleanup: Anthropic odmítl model " + anthropic_model() +
                    " — HTTP 404 Not Found: model: gone; použit přepis bez úprav"}));
}

TEST_F(CleanupRoutes, FallsBackToTheTranscript) {
  struct Case {
    FakeHttpReply reply;
    std::string want;
  } cases[] = {
      {FakeHttpReply::close(), " raw text "},
      {FakeHttpReply::text(200, "<html>"), " raw text "},
      {FakeHttpReply::json(500, R"({"message":"down"})"), "raw text"},  // no text member: trimmed
      {FakeHttpReply::json(200, std::string("{\"text\":\"x\"}\0junk", 17)), " raw text "},
      {FakeHttpReply::json(200, std::string(100000, '[') + std::string(100000, ']')), " raw text "},
  };
  for (const auto& c : cases) {
    FakeHttpServer s;
    s.on("/api/dunra/cleanup", c.reply);
    config.backend_url = s.base_url();
    EXPECT_EQ(cleanup_text(app, config, {}, " raw text "), c.want);
  }
  // Every route: a reply that never comes, and a number the JSON library would throw on.
  for (const auto& reply : {FakeHttpReply::hang(), FakeHttpReply::json(200, "1e400")}) {
    for (const char* route : {"/api/dunra/cleanup", "/openai/v1/chat/completions", "/v1/messages"}) {
      FakeHttpServer s;
      s.on(route, reply);
      ScopedEnv g("DUNRA_GROQ_URL", s.base_url()), a("DUNRA_ANTHROPIC_URL", s.base_url());
      Config cfg = config;
      cfg.backend_url = s.base_url();
      if (std::string_view(route) != "/api/dunra/cleanup") cfg.groq_key = "gk";
      if (std::string_view(route) == "/v1/messages") cfg.provider = "claude", cfg.anthropic_key = "ak";
      EXPECT_EQ(cleanup_text(app, cfg, {}, " raw text ", std::chrono::milliseconds(200)), " raw text ") << route;
    }
  }
  config.backend_url = "http://example.invalid";  // refused before sending: not https
  EXPECT_EQ(cleanup_text(app, config, {}, " raw text "), " raw text ");
}

}  // namespace
}  // namespace dunra

#include "support/http.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <chrono>

#include "fakes/closed_port.h"
#include "fakes/fake_http_server.h"
#include "fakes/raw_http_capture.h"
#include "fakes/test_certificates.h"
#include "support/extra_ca.h"
#include "test_env.h"

namespace dunra::http {
namespace {

using namespace std::chrono_literals;

Client client(ClientSettings settings = {"dunra-test", std::nullopt, 10s}) { return *Client::make(std::move(settings)); }

TEST(Http, SendsJsonWithItsContentTypeAndHeadersInOrder) {
  FakeHttpServer server;
  auto reply = FakeHttpReply::json(201, R"({"ok":true})");
  reply.headers = {{"x-reply", "yes"}};
  server.on("/api/x", reply);

  auto response = client().send(Request::post(server.base_url() + "/api/x?language=cs")
                                    .header("x-first", "1")
                                    .json({{"text", "ahoj"}, {"paragraphs", false}}));

  ASSERT_TRUE(response) << response.error().text;
  EXPECT_EQ(response->status, 201);
  EXPECT_TRUE(response->success());
  EXPECT_EQ(response->body, R"({"ok":true})");
  EXPECT_EQ(response->header("X-Reply"), "yes");
  ASSERT_EQ(server.requests().size(), 1u);
  const auto got = server.requests().at(0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, "/api/x");
  EXPECT_EQ(got.query, "language=cs");
  EXPECT_EQ(got.body, R"({"paragraphs":false,"text":"ahoj"})");
  EXPECT_EQ(got.header("content-type"), "application/json");
  EXPECT_EQ(got.header_count("content-type"), 1u);
  EXPECT_EQ(got.header("user-agent"), "dunra-test");
  EXPECT_EQ(got.header("x-first"), "1");
}

TEST(Http, SendsHeadersInOrderAndValuesAsGiven) {
  RawHttpCapture capture;
  ASSERT_TRUE(client().send(Request::post(capture.base_url() + "/t")
                                .header("x-first", "1")
                                .header("authorization", "Bearer token ")
                                .header("x-empty", "")));
  std::vector<std::string> mine;
  for (const auto& line : capture.head_lines())
    if (line.starts_with("x-") || line.starts_with("authorization")) mine.push_back(line);
  EXPECT_EQ(mine, (std::vector<std::string>{"x-first: 1", "authorization: Bearer token ", "x-empty:"}));
}

TEST(Http, ReadsTheReplyWhateverItsStatus) {
  FakeHttpServer server;
  server.on("/down", FakeHttpReply::json(503, R"({"message":"later"})"));
  auto response = client().send(Request::post(server.base_url() + "/down"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 503);
  EXPECT_FALSE(response->success());
  EXPECT_EQ(read_json(*response)->at("message"), "later");
}

TEST(Http, SendsAMultipartFormInOrder) {
  FakeHttpServer server;
  server.on("/upload", FakeHttpReply::json(200, "{}"));
  std::string wav("RIFF\0\x01\xff\r\n--", 11);
  Form form;
  form.file("file", "audio.wav", "audio/wav", wav).text("model", "whisper-large-v3").text("temperature", "0");

  ASSERT_TRUE(client().send(Request::post(server.base_url() + "/upload").form(form)));

  const auto got = server.requests().at(0);
  EXPECT_TRUE(got.header("content-type")->starts_with("multipart/form-data; boundary="));
  ASSERT_EQ(got.fields.size(), 3u);
  EXPECT_EQ(got.fields[0].name, "file");
  EXPECT_EQ(got.fields[0].file_name, "audio.wav");
  EXPECT_EQ(got.fields[0].content_type, "audio/wav");
  EXPECT_EQ(got.fields[0].content, wav);
  EXPECT_EQ(got.fields[1].name, "model");
  EXPECT_EQ(got.fields[1].content, "whisper-large-v3");
  EXPECT_EQ(got.fields[1].file_name, "");
  EXPECT_EQ(got.fields[2].name, "temperature");
  EXPECT_EQ(got.fields[2].content, "0");
}

TEST(Http, LargeBodyGoesWithoutExpectContinueAndWithItsOwnContentType) {
  FakeHttpServer server;
  server.on("/big", FakeHttpReply::json(200, "{}"));
  std::string body(2 * 1024 * 1024, 'a');
  ASSERT_TRUE(client().send(Request::post(server.base_url() + "/big").header("content-type", "application/octet-stream").bytes(body)));
  const auto got = server.requests().at(0);
  EXPECT_EQ(got.header_count("expect"), 0u);
  EXPECT_EQ(got.header_count("content-type"), 1u);
  EXPECT_EQ(got.header("content-type"), "application/octet-stream");
  EXPECT_EQ(got.body.size(), body.size());
}

// A body the caller keeps goes out byte for byte as a body of the request's own does, an empty one
// as an empty POST.
TEST(Http, ABorrowedBodyIsSentAsItIs) {
  FakeHttpServer server;
  server.on("/borrowed", FakeHttpReply::json(200, "{}"));
  const std::string recording("RIFF\0\x01\xff\r\n--", 11);
  for (std::string_view body : {std::string_view(recording), std::string_view()}) {
    ASSERT_TRUE(client().send(Request::post(server.base_url() + "/borrowed").borrowed_bytes(body, "audio/wav")));
    const auto got = server.requests().back();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.body, body);
    EXPECT_EQ(got.header("content-type"), "audio/wav");
    EXPECT_EQ(got.header("content-length"), std::to_string(body.size()));
  }
}

TEST(Http, FailuresCarryTheirKind) {
  FakeHttpServer server;
  server.on("/hang", FakeHttpReply::hang());
  auto slow = FakeHttpReply::json(200, "{}");
  slow.delay = 5s;
  server.on("/slow", slow);
  server.on("/close", FakeHttpReply::close());
  auto quick = client({"dunra-test", 2s, 300ms});

  struct Case {
    std::string url;
    ErrorKind kind;
  } cases[] = {
      {server.base_url() + "/hang", ErrorKind::Timeout},
      {server.base_url() + "/slow", ErrorKind::Timeout},
      {server.base_url() + "/close", ErrorKind::Request},
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/x", ErrorKind::Connect},
  };
  for (const auto& c : cases) {
    auto response = quick.send(Request::post(c.url));
    ASSERT_FALSE(response) << c.url;
    EXPECT_EQ(response.error().kind, c.kind) << c.url << ": " << response.error().text;
    EXPECT_FALSE(response.error().text.empty());
  }
}

TEST(Http, ErrorTextLeavesOutTheQuery) {
  auto response = client().send(Request::post("http://127.0.0.1:" + std::to_string(closed_port()) + "/t?prompt=secret"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text.find("secret"), std::string::npos) << response.error().text;
  EXPECT_NE(response.error().text.find("/t"), std::string::npos) << response.error().text;
}

TEST(Http, RefusesHeaderValuesWithControlCharactersWithoutShowingThem) {
  FakeHttpServer server;
  server.on("/h", FakeHttpReply::json(200, "{}"));
  const std::string refused[] = {"secret\r\nx-evil: 1", "secret\nx", std::string("secret\0x", 8), "secret\x7f",
                                 "secret\x1b"};
  for (const auto& value : refused) {
    auto response = client().send(Request::post(server.base_url() + "/h").header("x-dunra-device-id", value));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::Request);
    EXPECT_NE(response.error().text.find("x-dunra-device-id"), std::string::npos);
    EXPECT_EQ(response.error().text.find("secret"), std::string::npos) << response.error().text;
  }
  auto bad_name = client().send(Request::post(server.base_url() + "/h").header("x-a\r\nx-b", "v"));
  ASSERT_FALSE(bad_name);
  EXPECT_EQ(bad_name.error().kind, ErrorKind::Request);
  EXPECT_TRUE(server.requests().empty());

  ASSERT_TRUE(client().send(Request::post(server.base_url() + "/h").header("x-tab", "a\tb")));
  EXPECT_EQ(server.requests().at(0).header("x-tab"), "a\tb");
}

TEST(Http, ReadJsonFailsWithDecodeKind) {
  Response response;
  response.status = 200;
  response.body = "<html>";
  auto parsed = read_json(response);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().kind, ErrorKind::Decode);
  response.body = R"({"text":"ahoj"})";
  EXPECT_EQ(read_json(response)->at("text"), "ahoj");
}

TEST(Http, ReadJsonRefusesWhatTheStrictReaderRefusesWithoutThrowing) {
  Response response;
  for (int status : {200, 500}) {
    response.status = status;
    for (std::string body : {std::string("1e400"), std::string("{\"text\":\"x\"}\0junk", 17),
                             std::string(150000, '[') + std::string(150000, ']')}) {
      response.body = body;
      auto parsed = read_json(response);
      ASSERT_FALSE(parsed) << body.substr(0, 20);
      EXPECT_EQ(parsed.error().kind, ErrorKind::Decode);
      EXPECT_TRUE(parsed.error().text.starts_with("error decoding response body: ")) << parsed.error().text;
    }
  }
  response.body = R"({"a": 1, "a": 2})";  // replies keep the last of repeated names
  EXPECT_EQ(read_json(response)->at("a"), 2);
}

TEST(Http, StatusTexts) {
  const std::pair<int, std::string> cases[] = {
      {200, "200 OK"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {429, "429 Too Many Requests"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {599, "599 <unknown status code>"},
      {299, "299 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(status_text(status), text);
}

TEST(Http, VerifiesTheServerCertificate) {
  TempDir dir;
  auto certificates = make_test_certificates(dir.path());
  FakeHttpServer server(certificates);
  server.on("/tls", FakeHttpReply::json(200, "{}"));
  std::string by_ip = server.base_url() + "/tls";
  std::string by_name = "https://localhost:" + std::to_string(server.port()) + "/tls";

  auto untrusted = client().send(Request::post(by_ip));
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, ErrorKind::Connect) << untrusted.error().text;

  {
    TrustedCa trusted(certificates.ca_file);
    auto verified = client().send(Request::post(by_ip));
    ASSERT_TRUE(verified) << verified.error().text;
    EXPECT_EQ(verified->status, 200);
    EXPECT_TRUE(client().send(Request::post(by_ip)));  // the shared store serves the next one
    // The certificate names 127.0.0.1 only.
    auto wrong_name = client().send(Request::post(by_name));
    ASSERT_FALSE(wrong_name);
    EXPECT_EQ(wrong_name.error().kind, ErrorKind::Connect) << wrong_name.error().text;
    EXPECT_NE(wrong_name.error().text.find("name"), std::string::npos) << wrong_name.error().text;
  }
  // Without the extra file the store is made again without its certificates.
  auto dropped = client().send(Request::post(by_ip));
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().kind, ErrorKind::Connect) << dropped.error().text;
  EXPECT_EQ(server.requests().size(), 2u);
}

// The system's certificates stay trusted beside the extra ones: a public certificate authority of
// the system's bundle signs nothing here, so what is checked is that the store holds them.
TEST(Http, TheSharedStoreHoldsTheSystemsCertificates) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  ASSERT_TRUE(use_trusted_certificates(ctx));
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(ctx));
  EXPECT_GT(sk_X509_OBJECT_num(objects), 50);
  SSL_CTX_free(ctx);
}

TEST(Http, AReplyBodyPastTheClientsLimitFailsTheCall) {
  FakeHttpServer server;
  server.on("/small", FakeHttpReply::text(200, std::string(1000, 'a')));
  server.on("/big", FakeHttpReply::text(200, std::string(1001, 'a')));
  server.on("/huge", FakeHttpReply::text(200, std::string(kDefaultMaxBodyBytes + 1, 'a')));

  auto limited = client({"dunra-test", std::nullopt, 10s, 1000});
  auto small = limited.send(Request::get(server.base_url() + "/small"));
  ASSERT_TRUE(small) << small.error().text;
  EXPECT_EQ(small->body.size(), 1000u);
  auto big = limited.send(Request::get(server.base_url() + "/big?q=secret"));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, ErrorKind::Body);
  EXPECT_EQ(big.error().text,
            "error reading the body for url (" + server.base_url() + "/big): the reply body is larger than 1000 bytes");

  // The default holds every JSON reply and stops an endless one.
  auto huge = client().send(Request::get(server.base_url() + "/huge"));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().kind, ErrorKind::Body);
  auto raised = client({"dunra-test", std::nullopt, 10s, 2 * kDefaultMaxBodyBytes}).send(Request::get(server.base_url() + "/huge"));
  ASSERT_TRUE(raised) << raised.error().text;
  EXPECT_EQ(raised->body.size(), kDefaultMaxBodyBytes + 1);
}

// A thread sends its requests through one libcurl handle: nothing a request set may stay set
// for the next one on that thread.
TEST(Http, ARequestCarriesNothingOfTheOneBeforeItOnItsThread) {
  FakeHttpServer server;
  auto moved = FakeHttpReply::json(302, "");
  moved.headers = {{"Location", "/target"}};
  server.on("/moved", moved);
  server.on("/target", FakeHttpReply::json(200, R"({"at":"target"})"));
  server.on("/echo", FakeHttpReply::json(200, R"({"at":"echo"})"));
  auto slow = FakeHttpReply::json(200, R"({"at":"slow"})");
  slow.delay = 300ms;
  server.on("/slow", slow);
  const std::string base = server.base_url();

  // A warm-up stops its transfer before the request; a request after it is sent.
  ASSERT_TRUE(client().warm_up(base + "/echo"));
  auto after_warm_up = client().send(Request::get(base + "/echo"));
  ASSERT_TRUE(after_warm_up) << after_warm_up.error().text;
  EXPECT_EQ(after_warm_up->body, R"({"at":"echo"})");

  ClientSettings following{"dunra-test", std::nullopt, 10s};
  following.follow_redirects = true;
  ASSERT_EQ(client(following).send(Request::get(base + "/moved"))->body, R"({"at":"target"})");
  auto not_followed = client().send(Request::get(base + "/moved"));
  ASSERT_TRUE(not_followed);
  EXPECT_EQ(not_followed->status, 302);

  ASSERT_TRUE(client({"agent-one", std::nullopt, 10s})
                  .send(Request::post(base + "/echo").header("x-first", "1").json({{"text", "ahoj"}})));
  ASSERT_TRUE(client({"", std::nullopt, 10s}).send(Request::get(base + "/echo")));
  const auto plain = server.requests().back();
  EXPECT_EQ(plain.method, "GET");
  EXPECT_EQ(plain.body, "");
  EXPECT_EQ(plain.header("x-first"), std::nullopt);
  EXPECT_EQ(plain.header("content-type"), std::nullopt);
  EXPECT_NE(plain.header("user-agent"), "agent-one");

  Request head = Request::get(base + "/echo");
  head.method = "HEAD";
  ASSERT_TRUE(client().send(head));
  EXPECT_EQ(client().send(Request::get(base + "/echo"))->body, R"({"at":"echo"})");

  ASSERT_TRUE(client({"dunra-test", 100ms, 100ms}).send(Request::get(base + "/echo")));
  auto unlimited = client({"dunra-test", std::nullopt, std::nullopt}).send(Request::get(base + "/slow"));
  ASSERT_TRUE(unlimited) << unlimited.error().text;
  EXPECT_EQ(unlimited->body, R"({"at":"slow"})");
}

TEST(Http, ABodySinkMaySendARequestOfItsOwn) {
  FakeHttpServer server;
  server.on("/outer", FakeHttpReply::text(200, "outer"));
  server.on("/inner", FakeHttpReply::text(200, "inner"));
  std::string outer, inner;
  auto sent = client().send(Request::get(server.base_url() + "/outer"), [&](const Response&, std::string_view piece) {
    outer.append(piece);
    auto nested = client().send(Request::get(server.base_url() + "/inner"));
    if (nested) inner = nested->body;
    return nested.has_value();
  });
  ASSERT_TRUE(sent) << sent.error().text;
  EXPECT_EQ(outer, "outer");
  EXPECT_EQ(inner, "inner");
  // The thread's handle serves the next request as before.
  EXPECT_EQ(client().send(Request::get(server.base_url() + "/inner"))->body, "inner");
}

}  // namespace
}  // namespace dunra::http

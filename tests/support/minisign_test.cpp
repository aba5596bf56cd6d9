// The signature check against files signed by the minisign tool itself, and tampered variants.
#include "support/minisign.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/minisign_tool.h"
#include "test_env.h"

namespace dunra {
namespace {

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = make_minisign_keys(dir_.path() / "keys");
    other_ = make_minisign_keys(dir_.path() / "other");
    file_ = dir_.path() / "update.tar.gz";
    std::ofstream(file_, std::ios::binary) << std::string("archive bytes \0\x01\xff", 17);
  }
  minisign::PublicKey key(const MinisignKeys& keys) const {
    auto parsed = minisign::parse_public_key(keys.public_text);
    EXPECT_TRUE(parsed) << parsed.error();
    return *parsed;
  }
  Result<void> check(const std::string& signature_text) const {
    auto signature = minisign::parse_signature(signature_text);
    if (!signature) return fail(signature.error());
    return minisign::verify_file(key(keys_), *signature, file_);
  }

  TempDir dir_;
  MinisignKeys keys_, other_;
  std::filesystem::path file_;
};

TEST_F(Minisign, BothAlgorithmsOfTheToolVerify) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed" : "ED");
    std::string text = minisign_sign(keys_, file_, legacy);
    auto signature = minisign::parse_signature(text);
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->algorithm, legacy ? minisign::Algorithm::Ed : minisign::Algorithm::ED);
    EXPECT_EQ(signature->trusted_comment, "timestamp:0\tfile:update.tar.gz");
    auto ok = minisign::verify_file(key(keys_), *signature, file_);
    EXPECT_TRUE(ok) << ok.error();
  }
  // The build setting's form: the whole public-key file in one Base64 line.
  auto file = minisign::decode_base64(keys_.pubkey_setting);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, keys_.public_text);
}

TEST_F(Minisign, TamperedFilesAndSignaturesAreRefused) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed" : "ED");
    std::string good = minisign_sign(keys_, file_, legacy);

    // Another key.
    std::string foreign = minisign_sign(other_, file_, legacy);
    auto refused = check(foreign);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("another key"), std::string::npos) << refused.error();

    // An altered trusted comment.
    std::string comment = good;
    comment.replace(comment.find("timestamp:0"), 11, "timestamp:1");
    refused = check(comment);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the trusted comment's signature does not match");

    // Trailing and missing lines.
    EXPECT_FALSE(check(good + "untrusted comment: more\n"));
    EXPECT_FALSE(check(good + "\n"));
    EXPECT_FALSE(check(good.substr(0, good.rfind('\n', good.size() - 2) + 1)));
    EXPECT_TRUE(check(good.substr(0, good.size() - 1)));  // the last newline may be missing

    // A flipped byte of the archive.
    std::string bytes;
    {
      std::ifstream in(file_, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string flipped = bytes;
    flipped[3] ^= 0x01;
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << flipped;
    refused = check(good);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the signature does not match the file");
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_TRUE(check(good));
  }
}

TEST_F(Minisign, MalformedTextsAreRefused) {
  std::string good = minisign_sign(keys_, file_);
  std::size_t line2 = good.find('\n') + 1;
  std::string sig_line = good.substr(line2, good.find('\n', line2) - line2);
  auto record = minisign::decode_base64(sig_line);
  ASSERT_TRUE(record);

  auto with_record = [&](std::string bytes) {
    std::string text = good;
    text.replace(line2, sig_line.size(), base64_line(bytes));
    return text;
  };
  std::string unknown = *record;
  unknown[1] = 'x';  // "Ex"
  const std::pair<std::string, std::string> cases[] = {
      {with_record(unknown), "unknown signature algorithm"},
      {with_record(record->substr(0, 73)), "the signature has 73 bytes instead of 74"},
      {good.substr(0, line2) + "@@@" + good.substr(line2 + 3), "the signature is not valid Base64"},
      {"untrusted: x\n" + good.substr(line2), "the signature's first line is not an untrusted comment"},
      {"", "a signature has four lines"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = minisign::parse_signature(text);
    ASSERT_FALSE(parsed) << error;
    EXPECT_EQ(parsed.error(), error);
  }

  EXPECT_FALSE(minisign::parse_public_key(keys_.public_text + "extra\n"));
  EXPECT_FALSE(minisign::parse_public_key(keys_.public_text.substr(keys_.public_text.find('\n') + 1)));
  EXPECT_FALSE(minisign::decode_base64("abc"));
  EXPECT_FALSE(minisign::decode_base64("YWJj\n"));
  EXPECT_EQ(minisign::decode_base64("YWJj").value_or(""), "abc");
}

}  // namespace
}  // namespace dunra

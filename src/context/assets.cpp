#include "context/assets.h"

#include <brotli/decode.h>

#include <memory>

namespace dunra {

std::uint64_t asset_key_hash(std::string_view key) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::optional<std::span<const std::uint8_t>> AssetTable::find(std::string_view key) const {
  if (slots_.empty()) return std::nullopt;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = asset_key_hash(key) & mask, probes = 0; probes < slots_.size(); i = (i + 1) & mask, ++probes) {
    const AssetSlot& slot = slots_[i];
    if (slot.key.empty()) return std::nullopt;
    if (slot.key == key) return slot.data;
  }
  return std::nullopt;
}

Result<std::string> AssetTable::get(std::string_view key) const {
  auto stream = find(key);
  if (!stream) return fail("no asset " + std::string(key));
  return brotli_decode(*stream);
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> out;
  for (const AssetSlot& slot : slots_) {
    if (!slot.key.empty()) out.push_back(slot.key);
  }
  return out;
}

Result<std::string> brotli_decode(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return fail("brotli: out of memory");
  std::string out;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  std::uint8_t buffer[16384];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), next_out - buffer);
    switch (r) {
      case BrotliDecoderResult::BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return fail("brotli: data after the end of the stream");
        return out;
      case BrotliDecoderResult::BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BrotliDecoderResult::BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return fail("brotli: truncated stream");
      case BrotliDecoderResult::BROTLI_DECODER_RESULT_ERROR:
        return fail(std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes stay as written.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::vector<std::string> resolve_candidates(std::string_view request_path) {
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "index.html";
  std::string key = "/" + path;
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

std::string resolve(const AssetTable& table, std::string_view request_path) {
  auto candidates = resolve_candidates(request_path);
  for (const auto& key : candidates) {
    if (table.find(key)) return key;
  }
  return candidates.back();
}

std::string_view asset_mime_type(std::string_view key) {
  if (ends_with(key, ".html")) return "text/html";
  if (ends_with(key, ".js")) return "text/javascript";
  if (ends_with(key, ".svg")) return "image/svg+xml";
  if (ends_with(key, ".jpg") || ends_with(key, ".jpeg")) return "image/jpeg";
  if (ends_with(key, ".woff2")) return "application/font-woff";
  if (ends_with(key, ".css")) return "text/css";
  if (ends_with(key, ".png")) return "image/png";
  return "application/octet-stream";
}

std::optional<Asset> serve_asset(const AssetTable& table, std::string_view request_path) {
  for (const auto& key : resolve_candidates(request_path)) {
    auto bytes = table.get(key);
    if (bytes) return Asset{std::move(*bytes), std::string(asset_mime_type(key))};
  }
  return std::nullopt;
}

}  // namespace dunra

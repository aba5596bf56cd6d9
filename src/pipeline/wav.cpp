#include "pipeline/wav.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "pipeline/resample.h"

namespace dunra {

namespace {

class LittleEndianWriter {
 public:
  explicit LittleEndianWriter(std::uint8_t* out) : out_(out) {}
  void tag(std::string_view four) {
    for (char c : four) *out_++ = static_cast<std::uint8_t>(c);
  }
  void u16(std::uint16_t v) {
    *out_++ = static_cast<std::uint8_t>(v);
    *out_++ = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }

 private:
  std::uint8_t* out_;
};

}  // namespace

std::array<std::uint8_t, kWavHeaderSize> wav_header(std::size_t sample_count) {
  const auto data_size = static_cast<std::uint32_t>(2 * sample_count);
  std::array<std::uint8_t, kWavHeaderSize> header{};
  LittleEndianWriter w(header.data());
  w.tag("RIFF");
  w.u32(36 + data_size);
  w.tag("WAVE");
  w.tag("fmt ");
  w.u32(16);
  w.u16(1);  // PCM
  w.u16(1);  // mono
  w.u32(kUploadRate);
  w.u32(kUploadRate * 2);
  w.u16(2);
  w.u16(16);
  w.tag("data");
  w.u32(data_size);
  return header;
}

std::vector<std::uint8_t> encode_wav(std::span<const std::int16_t> samples) {
  std::vector<std::uint8_t> out(kWavHeaderSize + 2 * samples.size());
  const auto header = wav_header(samples.size());
  std::copy(header.begin(), header.end(), out.begin());
  if constexpr (std::endian::native == std::endian::little) {
    if (!samples.empty()) std::memcpy(out.data() + kWavHeaderSize, samples.data(), 2 * samples.size());
  } else {
    LittleEndianWriter w(out.data() + kWavHeaderSize);
    for (std::int16_t s : samples) w.u16(static_cast<std::uint16_t>(s));
  }
  return out;
}

}  // namespace dunra

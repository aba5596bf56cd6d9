#include "pipeline/wav.h"

#include <bit>
#include <string_view>

#include "pipeline/resample.h"

namespace dunra {

namespace {

constexpr std::size_t kHeaderSize = 44;

class LittleEndianWriter {
 public:
  explicit LittleEndianWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void tag(std::string_view four) { out_.insert(out_.end(), four.begin(), four.end()); }
  void u16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace

std::vector<std::uint8_t> encode_wav(std::span<const std::int16_t> samples) {
  const auto data_size = static_cast<std::uint32_t>(2 * samples.size());
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderSize + data_size);
  LittleEndianWriter w(out);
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
  if constexpr (std::endian::native == std::endian::little) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    out.insert(out.end(), bytes, bytes + data_size);
  } else {
    for (std::int16_t s : samples) w.u16(static_cast<std::uint16_t>(s));
  }
  return out;
}

}  // namespace dunra

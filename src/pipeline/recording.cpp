#include "pipeline/recording.h"

#include <cmath>
#include <cstring>

#include "pipeline/resample.h"
#include "pipeline/wav.h"

namespace dunra {

// In whole numbers, which add up exactly in any order, and in blocks of a fixed length, which the
// compiler sums in vector steps: a double added sample by sample waited on each addition.
std::uint64_t sum_of_squares(std::span<const std::int16_t> samples) {
  constexpr std::size_t kBlock = 16;
  auto square = [](std::int16_t s) { return static_cast<std::uint32_t>(s * s); };
  std::uint64_t sum = 0;
  std::size_t i = 0;
  for (; i + kBlock <= samples.size(); i += kBlock) {
    std::uint64_t block = 0;
    for (std::size_t j = 0; j < kBlock; ++j) block += square(samples[i + j]);
    sum += block;
  }
  for (; i < samples.size(); ++i) sum += square(samples[i]);
  return sum;
}

double full_scale_rms(std::uint64_t sum_of_squares, std::uint64_t count) {
  return std::sqrt(static_cast<double>(sum_of_squares) / static_cast<double>(count)) / 32768.0;
}

Recording::Recording(std::uint32_t rate)
    : rate_(rate), step_(rate % kUploadRate == 0 ? rate / kUploadRate : 0), wav_(kWavHeaderSize, '\0') {}

Recording::Recording(std::vector<std::int16_t> samples, std::uint32_t rate) : Recording(rate) {
  add(samples);
}

void Recording::add(std::span<const std::int16_t> block) {
  const std::size_t start = count_;
  count_ += block.size();
  sum_of_squares_ += sum_of_squares(block);
  if (step_ == 0) {
    samples_.insert(samples_.end(), block.begin(), block.end());
    return;
  }
  for (; next_kept_ < count_; next_kept_ += step_) {
    const auto s = static_cast<std::uint16_t>(block[next_kept_ - start]);
    wav_.push_back(static_cast<char>(s & 0xFF));
    wav_.push_back(static_cast<char>(s >> 8));
  }
}

double Recording::speech_rms() const {
  return count_ == 0 ? 0.0 : full_scale_rms(sum_of_squares_, count_);
}

const std::string& Recording::wav() { return finished_wav(); }

std::string& Recording::finished_wav() {
  if (finished_) return wav_;
  finished_ = true;
  if (step_ == 0) {
    auto wav = encode_wav(resample_to_16k(samples_, rate_));
    wav_.assign(wav.begin(), wav.end());
    return wav_;
  }
  // The body kept a sample at every step-th position; a last position with fewer than `step`
  // samples from it gives none, as in the resampling.
  const std::size_t kept = count_ / step_;
  wav_.resize(kWavHeaderSize + 2 * kept);
  const auto header = wav_header(kept);
  std::memcpy(wav_.data(), header.data(), header.size());
  return wav_;
}

}  // namespace dunra

#pragma once
// One recording as the dictation task collects it, with what the upload needs of it (the speech
// level, the 16 kHz WAV file) worked out block by block while the user speaks: at the end of the
// recording only its last block is left to do.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dunra {

/// The sum of the squares of the samples, exact in any order and over any blocks.
std::uint64_t sum_of_squares(std::span<const std::int16_t> samples);
/// The root mean square of `count` samples scaled to plus or minus 1, from their sum of squares.
double full_scale_rms(std::uint64_t sum_of_squares, std::uint64_t count);

class Recording {
 public:
  /// An empty recording at `rate` Hz (positive).
  explicit Recording(std::uint32_t rate);
  /// A whole recording at once: the same as adding its samples in blocks.
  Recording(std::vector<std::int16_t> samples, std::uint32_t rate);

  void add(std::span<const std::int16_t> block);

  std::uint32_t rate() const { return rate_; }
  /// The number of samples added.
  std::size_t size() const { return count_; }
  /// The root mean square of the samples scaled to plus or minus 1; 0 for none.
  double speech_rms() const;
  /// encode_wav(resample_to_16k(samples, rate)) as bytes in a string, made at the first call:
  /// the recording then takes no more blocks. The bytes stay the recording's.
  const std::string& wav();
  /// The same bytes, moved out of the recording (once).
  std::string take_wav() { return std::move(finished_wav()); }

 private:
  std::uint32_t rate_;
  // Samples per 16 kHz sample when the rate is a whole multiple of 16 kHz (every step-th sample
  // goes into the WAV body as it is, and the samples are not kept), else 0: the samples are kept
  // and the WAV file is made from them at the end.
  std::size_t step_;
  std::vector<std::int16_t> samples_;
  std::size_t count_ = 0;
  std::uint64_t sum_of_squares_ = 0;
  std::size_t next_kept_ = 0;  // the position of the next sample the 16 kHz body keeps
  std::string wav_;            // the header's room, then the 16 kHz body so far; the file once finished
  bool finished_ = false;

  std::string& finished_wav();
};

}  // namespace dunra

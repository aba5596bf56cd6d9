#pragma once
// What the audio worker is told, and what it tells back.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "support/channel.h"
#include "support/result.h"

namespace dunra {

enum class SampleKind { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

struct CaptureFormat {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 48000;
  SampleKind kind = SampleKind::F32;
  bool operator==(const CaptureFormat&) const = default;
};

// Mono signed 16-bit samples of one recording, in blocks as the input callback delivers them.
using SampleBlock = std::vector<std::int16_t>;

// The outcome of a Start: the format of the stream actually opened, or the error text.
using StartReport = Result<CaptureFormat>;

struct AudioStart {
  Sender<SampleBlock> samples;
  Sender<StartReport> report;
};
struct AudioStop {};
struct AudioSetDevice {
  std::string name;  // empty: the system default
};

using AudioCommand = std::variant<AudioStart, AudioStop, AudioSetDevice>;

}  // namespace dunra

#include "capture/sample_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dunra {

std::string_view sample_kind_name(SampleKind kind) {
  switch (kind) {
    case SampleKind::I8: return "I8";
    case SampleKind::I16: return "I16";
    case SampleKind::I32: return "I32";
    case SampleKind::I64: return "I64";
    case SampleKind::U8: return "U8";
    case SampleKind::U16: return "U16";
    case SampleKind::U32: return "U32";
    case SampleKind::U64: return "U64";
    case SampleKind::F32: return "F32";
    case SampleKind::F64: return "F64";
  }
  return "?";
}

std::size_t sample_size(SampleKind kind) {
  switch (kind) {
    case SampleKind::I8:
    case SampleKind::U8: return 1;
    case SampleKind::I16:
    case SampleKind::U16: return 2;
    case SampleKind::I32:
    case SampleKind::U32:
    case SampleKind::F32: return 4;
    case SampleKind::I64:
    case SampleKind::U64:
    case SampleKind::F64: return 8;
  }
  return 1;
}

bool recording_supports(SampleKind kind) {
  return kind == SampleKind::F32 || kind == SampleKind::I16 || kind == SampleKind::U16;
}

std::int16_t sample_to_i16(float x) {
  if (std::isnan(x)) return 0;
  return static_cast<std::int16_t>(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
}

std::int16_t sample_to_i16(std::int16_t x) { return x; }

std::int16_t sample_to_i16(std::uint16_t x) { return static_cast<std::int16_t>(int(x) - 32768); }

namespace {

// Buffers come straight from the sound server, so their alignment is not relied upon.
template <class T>
T sample_at(const SampleBuffer& buffer, std::size_t index) {
  T value;
  std::memcpy(&value, buffer.bytes.data() + index * sizeof(T), sizeof(T));
  return value;
}

template <class T>
SampleBlock first_channel_of(const SampleBuffer& buffer, std::size_t step) {
  std::size_t n = sample_count(buffer);
  SampleBlock out;
  out.reserve((n + step - 1) / step);
  for (std::size_t i = 0; i < n; i += step) out.push_back(sample_to_i16(sample_at<T>(buffer, i)));
  return out;
}

float magnitude(float x) { return std::fabs(x); }
float magnitude(std::int16_t x) { return std::fabs(x / 32768.0f); }
float magnitude(std::uint16_t x) { return std::fabs((int(x) - 32768) / 32768.0f); }

template <class T>
float peak_of_kind(const SampleBuffer& buffer) {
  float peak = 0;
  for (std::size_t i = 0, n = sample_count(buffer); i < n; ++i) {
    float m = magnitude(sample_at<T>(buffer, i));
    if (m > peak) peak = m;  // false for NaN
  }
  return peak;
}

}  // namespace

std::size_t sample_count(const SampleBuffer& buffer) {
  return buffer.bytes.size() / sample_size(buffer.kind);
}

SampleBlock first_channel_i16(const SampleBuffer& buffer, std::uint16_t channels) {
  std::size_t step = std::max<std::size_t>(channels, 1);
  switch (buffer.kind) {
    case SampleKind::F32: return first_channel_of<float>(buffer, step);
    case SampleKind::I16: return first_channel_of<std::int16_t>(buffer, step);
    case SampleKind::U16: return first_channel_of<std::uint16_t>(buffer, step);
    default: return {};
  }
}

float peak_of(const SampleBuffer& buffer) {
  switch (buffer.kind) {
    case SampleKind::F32: return peak_of_kind<float>(buffer);
    case SampleKind::I16: return peak_of_kind<std::int16_t>(buffer);
    case SampleKind::U16: return peak_of_kind<std::uint16_t>(buffer);
    default: return 0;
  }
}

}  // namespace dunra

#include "capture/sample_sink.h"

#include <mutex>

#include "capture/sample_conversion.h"

namespace dunra {

SampleSink make_sample_sink(Sender<SampleBlock> samples) {
  return make_shared_guarded<std::optional<Sender<SampleBlock>>>(std::move(samples));
}

void empty_sample_sink(const SampleSink& sink) {
  std::optional<Sender<SampleBlock>> dropped;
  std::lock_guard lock(sink->mutex);
  dropped.swap(sink->value);
}

void forward_input_samples(const SampleSink& sink, std::uint16_t channels,
                           const SampleBuffer& buffer) {
  std::unique_lock lock(sink->mutex, std::try_to_lock);
  if (!lock.owns_lock() || !sink->value || buffer.bytes.empty()) return;
  SampleBlock block = first_channel_i16(buffer, channels);
  if (!block.empty()) sink->value->send(std::move(block));  // a reader that left is ignored
}

}  // namespace dunra

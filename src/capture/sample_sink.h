#pragma once
// Where a recording stream's data callback sends its samples. The sink holds the only sender of
// the recording's sample channel, so emptying it ends that channel.
#include <cstdint>
#include <optional>

#include "core/dunra_state.h"
#include "platform/audio_command.h"
#include "platform/audio_host.h"

namespace dunra {

using SampleSink = Shared<std::optional<Sender<SampleBlock>>>;

SampleSink make_sample_sink(Sender<SampleBlock> samples);

/// Drops the sink's sender, which closes the sample channel.
void empty_sample_sink(const SampleSink& sink);

/// The data callback of a recording stream of `channels` channels: the first channel of each
/// frame as one block. Never waits: a buffer that arrives while the sink is locked is dropped.
void forward_input_samples(const SampleSink& sink, std::uint16_t channels,
                           const SampleBuffer& buffer);

}  // namespace dunra

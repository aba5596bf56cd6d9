#include "pipeline/collect_and_transcribe.h"

#include "pipeline/dictation_steps.h"
#include "pipeline/engines.h"
#include "pipeline/samples.h"

namespace dunra {

Result<std::string> collect_and_transcribe(App& app, Receiver<SampleBlock>& samples, CaptureFormat format,
                                           const Config& settings, const std::vector<DictEntry>& dictionary,
                                           UploadEngine& upload, std::optional<Recording>& recording) {
  recording.emplace(collect_samples(app, samples, format.sample_rate));
  dictation_step("stop");
  return upload.transcribe(app, *recording, settings, dictionary);
}

}  // namespace dunra

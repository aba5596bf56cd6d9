#include "pipeline/collect_and_transcribe.h"

#include "pipeline/engines.h"
#include "pipeline/samples.h"

namespace dunra {

Result<std::string> collect_and_transcribe(App& app, Receiver<SampleBlock>& samples, CaptureFormat format,
                                           const Config& settings, const std::vector<DictEntry>& dictionary,
                                           UploadEngine& upload) {
  return upload.transcribe(app, collect_samples(app, samples, format.sample_rate), settings, dictionary);
}

}  // namespace dunra

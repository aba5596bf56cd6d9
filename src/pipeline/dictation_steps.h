#pragma once
// Where a dictation's time goes between the user's end of the recording and the paste: each step
// of the task ends with a lap, so the steps cover the whole time and a slow run says which step
// was slow. The task's thread holds one while it runs; the engines it calls mark their own steps.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/recording_handoff.h"
#include "support/clock.h"

namespace dunra {

class DictationSteps {
 public:
  /// Marks steps of the dictation on this thread until it is destroyed. The first step counts
  /// from the user's end of the recording, or from its own start when the user has not ended it
  /// (the capture ended by itself).
  DictationSteps(Clock& clock, std::shared_ptr<const RecordingEnd> ended);
  ~DictationSteps();
  DictationSteps(const DictationSteps&) = delete;
  DictationSteps& operator=(const DictationSteps&) = delete;

  /// The time since the previous lap (or the start) is added to `step`.
  void lap(std::string_view step);
  /// "steps=stop:…,asr:…,paste:… total_ms=…": each step in the order it first ran, in whole
  /// milliseconds that add up to the total.
  std::string fields() const;

 private:
  Clock& clock_;
  std::shared_ptr<const RecordingEnd> ended_;
  bool begun_ = false;
  Clock::TimePoint start_{};
  Clock::TimePoint last_{};
  std::vector<std::pair<std::string, Clock::Duration>> steps_;
};

/// A duration in whole milliseconds, rounded toward zero.
long long whole_ms(Clock::Duration d);

/// Ends the current step of the dictation on this thread as `step`; nothing without one.
void dictation_step(std::string_view step);

}  // namespace dunra

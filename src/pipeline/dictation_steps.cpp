#include "pipeline/dictation_steps.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace dunra {

namespace {

thread_local DictationSteps* current_steps = nullptr;

}  // namespace

long long whole_ms(Clock::Duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

DictationSteps::DictationSteps(Clock& clock, std::shared_ptr<const RecordingEnd> ended)
    : clock_(clock), ended_(std::move(ended)) {
  current_steps = this;
}

DictationSteps::~DictationSteps() {
  if (current_steps == this) current_steps = nullptr;
}

void DictationSteps::lap(std::string_view step) {
  const auto now = clock_.now();
  if (!begun_) {
    begun_ = true;
    start_ = last_ = std::min(now, ended_ ? ended_->when().value_or(now) : now);
  }
  auto found = std::find_if(steps_.begin(), steps_.end(), [&](const auto& s) { return s.first == step; });
  if (found == steps_.end()) found = steps_.insert(steps_.end(), {std::string(step), Clock::Duration::zero()});
  found->second += now - last_;
  last_ = now;
}

std::string DictationSteps::fields() const {
  // Each step is the difference of the whole milliseconds at its ends, so the steps add up to
  // the total exactly and none is more than a millisecond off.
  std::string out = "steps=";
  Clock::Duration elapsed{};
  long long shown = 0;
  for (const auto& [name, took] : steps_) {
    elapsed += took;
    const long long until = whole_ms(elapsed);
    if (out.back() != '=') out += ',';
    out += fmt::format("{}:{}", name, until - shown);
    shown = until;
  }
  return out + fmt::format(" total_ms={}", whole_ms(last_ - start_));
}

void dictation_step(std::string_view step) {
  if (current_steps) current_steps->lap(step);
}

}  // namespace dunra

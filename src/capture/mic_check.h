#pragma once
// The microphone diagnosis of the settings page: a short capture of its own, independent of the
// audio worker, and a Czech report of what it found.
#include <string>

namespace dunra {

class AudioHost;
class Clock;

/// Listens 2 s on the device `configured_name` names (the system default when it is blank or
/// unknown) and returns the report. Blocking; never fails: every problem is in the text.
std::string probe_microphone(AudioHost& host, Clock& clock, const std::string& configured_name);

/// The error callback of the check's stream: "mic_check stream err: {}" on standard error.
void report_mic_check_stream_error(const std::string& text);

}  // namespace dunra

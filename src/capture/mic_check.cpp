#include "capture/mic_check.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "capture/input_devices.h"
#include "capture/level_meter.h"
#include "capture/sample_conversion.h"
#include "platform/audio_host.h"
#include "support/clock.h"

namespace dunra {

namespace {

constexpr auto kListening = std::chrono::seconds(2);
constexpr float kSilencePeak = 0.002f;

std::string device_list_line(AudioHost& host) {
  auto names = input_device_names(host);
  std::string listed = names.empty() ? "❌ ŽÁDNÉ" : fmt::format("{}", fmt::join(names, " · "));
  return fmt::format("Vstupní zařízení: {}\n", listed);
}

std::string default_device_line(AudioHost& host) {
  std::string name = "—";
  if (auto device = host.default_input_device()) {
    if (auto read = host.device_name(*device)) name = *read;
  }
  return fmt::format("Systémový výchozí: {}\n", name);
}

std::string verdict(std::uint64_t samples, float peak) {
  if (samples == 0) {
    return "❌ ŽÁDNÉ vzorky nedorazily — appka mikrofon nevidí (Nastavení zvuku / špatné "
           "zařízení).";
  }
  if (peak < kSilencePeak) {
    return "⚠️ Vzorky chodí, ale je TICHO — vybrané zařízení nic neslyší. Vyber v Nastavení jiný "
           "mikrofon.";
  }
  return "✅ Mikrofon SNÍMÁ správně!";
}

}  // namespace

void report_mic_check_stream_error(const std::string& text) {
  std::fputs(fmt::format("mic_check stream err: {}\n", text).c_str(), stderr);
}

std::string probe_microphone(AudioHost& host, Clock& clock, const std::string& configured_name) {
  std::string report = device_list_line(host);
  report += default_device_line(host);
  report += fmt::format("Dunra používá: {}\n",
                        names_system_default(configured_name) ? "(systémový výchozí)" : configured_name);

  auto device = find_input_device(host, configured_name);
  if (!device) return report + "\n❌ Nenalezeno žádné vstupní zařízení.";
  auto format = host.default_input_format(*device);
  if (!format) {
    return report + fmt::format("\n❌ default_input_format selhal: {}\n→ Vyber v Nastavení jiný mikrofon.",
                                format.error());
  }
  report += fmt::format("Konfigurace: {} Hz · {} kanál(ů) · {}\n", format->sample_rate,
                        format->channels, sample_kind_name(format->kind));

  if (!recording_supports(format->kind)) {
    return report + fmt::format("\n❌ Nepodporovaný formát vzorků: {}", sample_kind_name(format->kind));
  }
  auto meter = std::make_shared<LevelMeter>();
  auto stream = host.build_input_stream(
      *device, *format, [meter](const SampleBuffer& buffer) { meter_input_samples(*meter, buffer); },
      report_mic_check_stream_error);
  if (!stream) {
    return report + fmt::format(
                        "\n❌ Stream se NEVYTVOŘIL: {}\n→ TOHLE je příčina. {} nedokázal otevřít "
                        "mikrofon (zkus jiné zařízení / restart).",
                        stream.error(), host.name());
  }
  if (auto played = (*stream)->play(); !played) {
    return report + fmt::format("\n❌ play selhal: {}", played.error());
  }
  clock.sleep_for(kListening);
  stream->reset();

  std::uint64_t samples = meter->samples.load();
  float peak;
  {
    std::lock_guard lock(meter->peak_mutex);
    peak = meter->peak;
  }
  report += fmt::format("\n📊 Za 2 s: {} vzorků · špička {:.3f}\n", samples, peak);
  return report + verdict(samples, peak);
}

}  // namespace dunra

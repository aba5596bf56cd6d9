// Stand-ins for capture functions that have not landed yet; removed as each one lands.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "capture/level.h"
#include "core/app.h"
#include "core/data_dir.h"
#include "core/log.h"
#include "platform/shell.h"

namespace dunra {

void emit_level(App& app, double level) {
  app.shell->emit("dunra://level", std::isfinite(level) ? nlohmann::ordered_json(level) : nullptr);
}

void append_log(std::string_view message) {
  std::error_code ec;
  std::filesystem::create_directories(app_data_dir(), ec);
  std::ofstream(data_file_path("dunra-log.txt"), std::ios::app) << "[0] " << message << "\n";
}

}  // namespace dunra

#include "pipeline/paste_step.h"

#include <fmt/format.h>

#include <cstdio>

#include "core/app.h"
#include "core/log.h"
#include "pipeline/blocking.h"
#include "pipeline/desktop_text.h"

namespace dunra {

bool paste_result(App& app, DesktopText& desktop, const std::string& text) {
  auto pasted = run_blocking<Result<void>>(*app.runtime, [&] { return desktop.paste(text); });
  if (pasted && *pasted) return true;
  std::string why = pasted ? pasted->error() : "the paste job failed";
  std::fputs(fmt::format("Dunra paste error: {}\n", why).c_str(), stderr);
  append_log(fmt::format("paste error: {}", why));
  return false;
}

}  // namespace dunra

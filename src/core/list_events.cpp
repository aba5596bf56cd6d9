// The events that tell the pages a list came back from the service.
#include <fmt/format.h>

#include "core/app.h"
#include "core/list_values.h"
#include "core/stores.h"
#include "platform/shell.h"

namespace dunra {
namespace {

Result<void> emit_list(App& app, std::string_view event, const nlohmann::ordered_json& list) {
  if (!app.shell || !app.shell->emit(event, list)) return fail(fmt::format("{} could not be delivered", event));
  return {};
}

}  // namespace

Result<void> emit_dictionary_synced(App& app, const std::vector<DictEntry>& entries) {
  return emit_list(app, "dunra://dictionary-synced", dictionary_ordered_value(entries));
}

Result<void> emit_snippets_synced(App& app, const std::vector<Snippet>& snippets) {
  return emit_list(app, "dunra://snippets-synced", snippets_ordered_value(snippets));
}

}  // namespace dunra

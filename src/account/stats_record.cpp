#include "account/stats_record.h"

namespace dunra {

std::optional<nlohmann::json> stats_to_keep(const nlohmann::json& reply) {
  if (!reply.is_object() || !reply.contains("total_words")) return std::nullopt;
  const auto& words = reply["total_words"];
  nlohmann::json kept = {{"total_words", words.is_number() ? words : nullptr}};
  for (const char* name : {"total_dictations", "total_seconds"}) {
    auto member = reply.find(name);
    if (member != reply.end() && member->is_number()) kept[name] = *member;
  }
  return kept;
}

}  // namespace dunra

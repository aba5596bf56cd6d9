#include "context/updater/update_key.h"

namespace dunra {

std::string_view built_in_update_key() { return DUNRA_UPDATE_PUBKEY; }

}  // namespace dunra

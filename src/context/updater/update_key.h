#pragma once
// The key update archives must be signed with: a minisign public-key file, Base64 in one line.
// Each program is linked with one (src/app/update_key.cpp built with the setting
// DUNRA_UPDATE_PUBKEY), so that a test build of the program can trust a throwaway key.
#include <string_view>

namespace dunra {

std::string_view built_in_update_key();

}  // namespace dunra

#include "context/page_rights.h"

namespace dunra {

std::vector<std::string> page_operations() { return {"invoke", "version", "check", "downloadAndInstall", "relaunch"}; }

}  // namespace dunra

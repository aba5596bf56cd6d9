#include "core/commands.h"

namespace dunra {

void register_pipeline_commands(CommandTable&) {}

}  // namespace dunra

#include "app/run.h"
#include "core/data_dir.h"
#include "platform/platform.h"

int main() { return dunra::run(dunra::make_platform(dunra::app_data_dir())); }

#include "app/run.h"
#include "platform/platform.h"

int main() { return dunra::run(dunra::make_platform()); }

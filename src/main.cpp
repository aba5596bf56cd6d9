#include <cstdio>

int main() {
  std::puts("Dunra");
  return 0;
}

// galvora-live: the live-results server's command line.
#include <cstdio>

int main() {
  std::puts("galvora-live");
  return 0;
}

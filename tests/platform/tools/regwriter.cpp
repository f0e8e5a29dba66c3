// Writes numbered values into a settings store, one transaction each, and
// prints each index once its write has committed, so that a test that kills
// this process knows which writes must survive.
//   regwriter DB KEY PREFIX COUNT
#include <cstdio>
#include <exception>
#include <string>

#include "platform/registry/registry.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: regwriter DB KEY PREFIX COUNT\n");
    return 2;
  }
  try {
    vx::platform::registry::Store store(argv[1]);
    const int count = std::stoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      store.WriteInt(argv[2], argv[3] + std::to_string(i), i);
      std::printf("%d\n", i);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regwriter: %s\n", e.what());
    return 1;
  }
  return 0;
}

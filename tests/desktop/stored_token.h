#pragma once
// A sign-in token in the test desktop's session keyring, under the attributes the program reads;
// removed again at the end so that nothing outlives the test. Main thread.
#include <cstdlib>
#include <string>

#include "desktop/program_under_test.h"

namespace dunra::desktop_test {

inline constexpr const char* kToken = "e2e-token-7f3a";

struct StoredToken {
  StoredToken() {
    std::string command = std::string("printf %s '") + kToken +
                          "' | secret-tool store --label=x xdg:schema app.dunra.Credentials service Dunra account "
                          "auth_token";
    stored = std::system(command.c_str()) == 0;
  }
  ~StoredToken() {
    Child clear({"secret-tool", "clear", "service", "Dunra", "account", "auth_token"}, {});
    clear.wait_exit(10s);
  }
  bool stored = false;
};

}  // namespace dunra::desktop_test

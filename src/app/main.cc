// Entry point of the Kelvo game box. The windows, the lobby and the game windows are still being
// built; until they arrive this executable only confirms that the build works.
#include <cstdio>

#include "build_settings.h"

int main() {
  std::printf(
      "Kelvo game box: build is working; the client's windows are not built yet (lobby: "
      "https://%s/)\n",
      kelvo::settings::LobbyHost);
  return 0;
}

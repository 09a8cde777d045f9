// Hardware acceleration follows the machine's render nodes unless the environment decides.
#include "platform/engine/browser/hardware_acceleration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kelvo::engine {
namespace {

TEST(HardwareAccelerationTest, RenderNodesAndTheOverrideDecide) {
  // The process id keeps test programs running at the same time out of each other's folders.
  const auto base =
      std::filesystem::temp_directory_path() / ("kelvo-dri-" + std::to_string(getpid()));
  std::filesystem::create_directories(base / "gpu");
  std::filesystem::create_directories(base / "card-only");
  std::filesystem::create_directories(base / "locked");
  // Empty regular files play the device nodes, so the cases depend on names and permissions, not
  // on the machine's hardware.
  std::ofstream(base / "gpu" / "renderD128") << "";
  std::ofstream(base / "card-only" / "card0") << "";
  std::ofstream(base / "locked" / "renderD128") << "";
  chmod((base / "locked" / "renderD128").c_str(), 0);
  const bool root = geteuid() == 0;  // root opens a node whatever its mode

  // "0" refuses despite a usable node and "1" accepts even a missing folder. An unset, empty or
  // other value leaves the choice to the folder: "yes" with only card0 present gives false.
  const struct {
    const char* override_value;
    const char* folder;
    bool wanted;
  } cases[] = {
      {nullptr, "gpu", true},    {nullptr, "card-only", false}, {nullptr, "missing", false},
      {nullptr, "locked", root}, {"0", "gpu", false},           {"1", "missing", true},
      {"", "gpu", true},         {"yes", "card-only", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.override_value ? c.override_value : "(unset)") + " " + c.folder);
    // A failed expectation does not leave the test, so the remaining cases and the folder's
    // removal still run.
    EXPECT_EQ(HardwareAccelerationWanted(c.override_value, (base / c.folder).string()), c.wanted);
  }
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace kelvo::engine

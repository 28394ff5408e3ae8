// dx4headsim: a simulated DX4 head for manual runs. Prints the port path and the vendor
// library's configuration section, then every frame on the link until stdin closes.
//   dx4headsim [-v 2|3] [--setup FOLDER]
// --setup writes into FOLDER what a camera driver in another process needs to reach this
// head (the vendor library where the hub finds it, its port, the simulated board, the
// camera ini, a register description; a registry file of its own) and prints the
// environment to set there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "CDX4HeadSim.h"
#include "DriverSetup.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  camsim::CDX4HeadSim::TOptions options;
  fs::path setup;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0 && i + 1 < argc) {
      options.protocolVersion = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--setup") == 0 && i + 1 < argc) {
      setup = fs::absolute(argv[++i]).lexically_normal();
    } else {
      std::fprintf(stderr, "usage: dx4headsim [-v 2|3] [--setup FOLDER]\n");
      return 2;
    }
  }
  camsim::CDX4HeadSim head(options);
  head.vSetFrameListener([](const camsim::TFrame& f) {
    std::printf("%s %s\n", f.fromHost ? "driver>" : "head  <", camsim::CDX4HeadSim::sHex(f.frame).c_str());
    std::fflush(stdout);
  });
  std::printf("port %s (protocol version %d)\nQV_CLSER_SIM_CONFIG section:\n%s\n", head.sPortPath().c_str(),
              options.protocolVersion, head.sVendorConfig().c_str());
  if (!setup.empty()) {
    try {
      fs::create_directories(setup);
      // The registry value goes into a registry file of the setup's own, not the user's.
      const fs::path registry = setup / "registry.ini";
      ::setenv("QV_REGISTRY_FILE", registry.c_str(), 1);
      const fs::path camera = camsim::pathWriteDriverSetup(head, setup, CLSER_SIM_FILE);
      std::printf("driver setup in %s; in the driver's shell:\n"
                  "  export QV_CLSER_SIM_CONFIG=%s QV_REGISTRY_FILE=%s\n"
                  "camera ini %s (section Camera), register description %s\n\n",
                  setup.c_str(), (setup / "clsersim.ini").c_str(), registry.c_str(), camera.c_str(),
                  (setup / "dx4regs.ini").c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "dx4headsim: the setup in %s failed: %s\n", setup.c_str(), e.what());
      return 1;
    }
  }
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}

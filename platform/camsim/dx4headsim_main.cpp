// dx4headsim: a simulated DX4 head for manual runs. Prints the port path and the vendor
// library's configuration section, then every frame on the link until stdin closes.
//   dx4headsim [-v 2|3]
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "CDX4HeadSim.h"

int main(int argc, char** argv) {
  camsim::CDX4HeadSim::TOptions options;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-v") == 0) options.protocolVersion = std::atoi(argv[++i]);
  camsim::CDX4HeadSim head(options);
  head.vSetFrameListener([](const camsim::TFrame& f) {
    std::printf("%s %s\n", f.fromHost ? "driver>" : "head  <", camsim::CDX4HeadSim::sHex(f.frame).c_str());
    std::fflush(stdout);
  });
  std::printf("port %s (protocol version %d)\nQV_CLSER_SIM_CONFIG section:\n%s\n", head.sPortPath().c_str(),
              options.protocolVersion, head.sVendorConfig().c_str());
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}

// Whether a file is a ray-data container by what it holds, not by its name: outputs of
// other kinds (ray files, LIDs, protocols) never replace a measurement.
#pragma once

#include <string>

namespace Gyra {

// The file path leads to (its links followed) begins with the container's file identifier.
// A missing file, a folder, a FIFO, socket or device, and a file that cannot be read are no
// container.
bool bIsContainerFile(const std::string& path);

}  // namespace Gyra

// Program entry of the viewer; main() only calls it. Tests pass a hook that runs once, as
// soon as the main window shows (it may drive the window and close it).
#pragma once

#include <functional>

class TQVRViewerForm;

int iQVRViewerMain(int argc, char** argv, const std::function<void(TQVRViewerForm&)>& onShown = {});

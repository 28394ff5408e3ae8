// Program entry of Raysmith; main() only calls it. Tests pass a hook that runs once, as
// soon as the main window shows (it may drive the window and close it).
#pragma once

#include <functional>

class TRudariridMainform;

int iRaysmithMain(int argc, char** argv, const std::function<void(TRudariridMainform&)>& onShown = {});

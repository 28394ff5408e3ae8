#include "QVRViewerMain.h"

int main(int argc, char** argv) { return iQVRViewerMain(argc, argv); }

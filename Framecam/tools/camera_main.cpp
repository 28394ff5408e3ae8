/*
 * Hands the command-line arguments and standard streams to the camera tool.
 */
#include <iostream>

#include "CameraTool.h"

int main(int argc, char** argv) { return framecamtool::iRunCamera(argc - 1, argv + 1, std::cout, std::cerr); }

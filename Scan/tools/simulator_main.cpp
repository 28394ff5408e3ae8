/*
 * Passes the arguments after the program name to iRunSimulator and exits with its code.
 */
#include <iostream>

#include "SimulatorTool.h"

int main(int argc, char** argv) { return scansim::iRunSimulator(argc - 1, argv + 1, std::cerr); }

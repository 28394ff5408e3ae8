#include <iostream>

#include "PortsTool.h"

int main(int argc, char** argv) { return portstool::iRunPorts(argc - 1, argv + 1, std::cout, std::cerr); }

/*
 * Passes the command line on unchanged to iRaysmithMain, whose result becomes the process's exit
 * code.
 */
#include "RaysmithMain.h"

int main(int argc, char** argv) { return iRaysmithMain(argc, argv); }

// raysmith-loadalone LIBRARY: loads one shared library or plug-in with every symbol bound
// at once (RTLD_NOW), alone in this process, as a program or host that loads nothing else
// first would. Exit 0 when it loads; 1 with the loader's reason on stderr when it does not;
// 2 for a wrong call.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: raysmith-loadalone LIBRARY\n");
    return 2;
  }
  if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
    const char* why = dlerror();
    std::fprintf(stderr, "%s\n", why ? why : argv[1]);
    return 1;
  }
  return 0;
}

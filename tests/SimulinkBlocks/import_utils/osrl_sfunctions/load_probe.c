/*
 * Loads S-function modules into a process that has no sc_main of its own
 * (it links neither SystemC nor the project's libraries): the host's
 * libraries given first are loaded into the global scope, then the module,
 * as MATLAB would load it. Prints "ok" or the loader's error and answers 0
 * or 1.
 *
 *   osrl_load_probe <matlab runtime> <simulation host> <module>
 */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: osrl_load_probe <matlab runtime> <simulation host> <module>\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (!dlopen(argv[i], RTLD_NOW | (i < 3 ? RTLD_GLOBAL : RTLD_LOCAL))) {
      printf("%s\n", dlerror());
      return 1;
    }
  }
  printf("ok\n");
  return 0;
}

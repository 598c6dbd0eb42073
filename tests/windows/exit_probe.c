/* A program for actions at install and removal: writes its arguments after
   the first two into the file the first names, and exits with the status
   the second gives. Cross-built with mingw-w64 by the tests. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  FILE* marker = fopen(argv[1], "w");
  if (marker == NULL) return 3;
  for (int i = 3; i < argc; ++i) fprintf(marker, "%s%s", i > 3 ? " " : "", argv[i]);
  fclose(marker);
  return atoi(argv[2]);
}

// compile_template TABLE_FOLDER OUTPUT.msi: builds the template database at
// build time from the text tables beside this file.
#include <cstdio>
#include <string>

#include "installer/template_database.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compile_template TABLE_FOLDER OUTPUT.msi\n");
    return 2;
  }
  std::string reason;
  if (!CompileTemplateDatabase(argv[1], argv[2], &reason)) {
    std::fprintf(stderr, "compile_template: %s\n", reason.c_str());
    return 1;
  }
  return 0;
}

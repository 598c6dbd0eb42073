// compile_template TABLE_FOLDER OUTPUT.msi: builds the template database at
// build time from the text tables beside this file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "installer/template_database.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compile_template TABLE_FOLDER OUTPUT.msi\n");
    return 2;
  }
  std::error_code ec;
  std::string tableFolder = std::filesystem::absolute(argv[1], ec).string();
  std::string outputPath = std::filesystem::absolute(argv[2], ec).string();
  // The library takes the file of a stream field (a Binary or Icon row:
  // TABLE/NAME beside TABLE.idt) from the working folder, whatever folder
  // the table came from; so the import runs inside the table folder.
  if (chdir(tableFolder.c_str()) != 0) {
    std::fprintf(stderr, "compile_template: %s: cannot enter the folder\n", tableFolder.c_str());
    return 1;
  }
  if (Status compiled = CompileTemplateDatabase(tableFolder, outputPath); !compiled) {
    std::fprintf(stderr, "compile_template: %s\n", compiled.error().c_str());
    return 1;
  }
  return 0;
}

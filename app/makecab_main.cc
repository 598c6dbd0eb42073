// makecab /F directive-file: packs the files a cabinet directive file lists
// into the one cabinet it names. makecab --help | -h | --version
#include <cstdio>
#include <cstring>
#include <string>

#include "app/help.h"
#include "cabinet/cabinet_maker.h"

int main(int argc, char** argv) {
  switch (ReadHelpRequest(argc, argv)) {
    case HelpRequest::kHelp:
      std::fputs(MakecabUsage().c_str(), stdout);
      return 0;
    case HelpRequest::kVersion:
      std::fputs(VersionLine("makecab").c_str(), stdout);
      return 0;
    case HelpRequest::kNone:
      break;
  }
  if (argc != 3 || (std::strcmp(argv[1], "/F") != 0 && std::strcmp(argv[1], "/f") != 0)) {
    std::fprintf(stderr, "usage: makecab /F directive-file\n");
    return 1;
  }
  Status made = MakeCabinetFromDirectiveFile(argv[2]);
  if (made) return 0;
  std::fprintf(stderr, "makecab: %s\n", made.error().c_str());
  return 1;
}

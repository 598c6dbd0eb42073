// kalvenstoke /XML document.xml [/CAB cabinet.cab]
// kalvenstoke --help | -h | --version
#include <cstdio>

#include "app/arguments.h"
#include "app/help.h"
#include "app/kalvenstoke_app.h"

int main(int argc, char** argv) {
  const std::string argumentText = JoinArguments(argc, argv);
  // Asked before the argument text is read as a document path.
  switch (ReadHelpRequest(argumentText)) {
    case HelpRequest::kHelp:
      std::fputs(KalvenstokeUsage().c_str(), stdout);
      return 0;
    case HelpRequest::kVersion:
      std::fputs(VersionLine("kalvenstoke").c_str(), stdout);
      return 0;
    case HelpRequest::kNone:
      break;
  }
  CKalvenstokeApp app;
  return app.StartUp(argumentText);
}

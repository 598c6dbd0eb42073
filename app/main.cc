// kalvenstoke [-D NAME=VALUE]... [-o package.msi] /XML document.xml [/CAB cabinet.cab]
// kalvenstoke --help | -h | --version
#include <cstdio>

#include "app/arguments.h"
#include "app/help.h"
#include "app/kalvenstoke_app.h"
#include "app/output_path.h"
#include "app/variable_options.h"
#include "base/messages.h"

int main(int argc, char** argv) {
  // The document's variables and the package path come first, each its
  // own arguments, so that a value is never read as part of a path.
  OpenChoices choices;
  int first = 1;
  for (; first < argc; ++first) {
    std::string failure;
    if (std::string(argv[first]) == "-o" && first + 1 < argc) {
      choices.packagePath = argv[++first];
      failure = PackagePathFault(choices.packagePath);
      if (failure.empty()) failure = PackageFolderFault(choices.packagePath);
    } else if (!ReadVariableOption(argc, argv, first, choices.variables, &failure)) {
      break;
    }
    if (!failure.empty()) {
      ShowMessage(failure);
      return 1;
    }
  }
  const std::string argumentText = JoinArguments(argc - first + 1, argv + first - 1);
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
  return app.StartUp(argumentText, choices);
}

// The application object: one per process; all work happens in StartUp.
#pragma once

#include <string>

#include "builder/package_builder.h"

class CKalvenstokeApp {
 public:
  // Runs one pass over the argument text and answers the exit status: 0
  // when the pass ran through cleanly, 1 when Open failed or a step met a
  // failure that the user must act on.
  // `choices` are the command line's -o and -D.
  int StartUp(const std::string& argumentText, const OpenChoices& choices = {});

 private:
  void RunCabinetPass(CPackageBuilder& builder, const std::string& cabinetPath);
  void RunBuildPass(CPackageBuilder& builder);
};

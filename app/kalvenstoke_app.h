// The application object: one per process; all work happens in StartUp.
#pragma once

#include <string>

class CPackageBuilder;

class CKalvenstokeApp {
 public:
  // Runs one pass over the argument text and answers the exit status: 0
  // when the pass ran through cleanly, 1 when Open failed or a step met a
  // failure that the user must act on.
  // A `packagePath` names the package (-o), its directive file and
  // cabinet beside it.
  int StartUp(const std::string& argumentText, const std::string& packagePath = "");

 private:
  void RunCabinetPass(CPackageBuilder& builder, const std::string& cabinetPath);
  void RunBuildPass(CPackageBuilder& builder);
};

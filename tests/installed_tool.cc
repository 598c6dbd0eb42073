#include "tests/installed_tool.h"

namespace scenario {

// `cmake --install` writes its list of installed files into the build
// tree; this runs a copy of the install script that writes the list into
// the test's own folder instead, so that it writes nowhere else.
Result InstallInto(const TempDir& dir, const std::string& prefix) {
  std::string script = ReadFile(BuildDir() + "/cmake_install.cmake");
  const std::string manifest = "file(WRITE \"" + BuildDir() + "/${CMAKE_INSTALL_MANIFEST}\"";
  const std::size_t at = script.find(manifest);
  if (at == std::string::npos) return {-1, "", "the install script writes no manifest where expected"};
  script.replace(at, manifest.size(), "file(WRITE \"" + dir.path() + "/${CMAKE_INSTALL_MANIFEST}\"");
  WriteFile(dir / "cmake_install.cmake", script);
  return RunProgram({KALVENSTOKE_CMAKE_COMMAND, "-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", dir / "cmake_install.cmake"});
}

}  // namespace scenario

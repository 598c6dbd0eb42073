// Cross-builds the tests' Windows programs: main.c and, for a versioned
// one, a resource script compiled by windres, in a folder of their own
// beside the program.
#include "tests/cross_program.h"

#include <unistd.h>

#include <filesystem>

#include "tests/scenario.h"

namespace scenario {

namespace {

const char* const kCompiler = "x86_64-w64-mingw32-gcc";
const char* const kWindres = "x86_64-w64-mingw32-windres";

// The shell's command -v only looks the name up on PATH and does not start it. The name goes into
// the shell line unquoted, so it must be a plain word.
bool OnPath(const std::string& program) { return RunProgram({"sh", "-c", "command -v " + program}).status == 0; }

// "2.5.300.4001" as a resource script writes it: "2,5,300,4001".
std::string ResourceVersion(std::string version) {
  for (char& c : version)
    if (c == '.') c = ',';
  return version;
}

// Links the generated main.c with the given objects, none for a program without a resource. An
// empty answer means success; otherwise it holds the compiler's name and its error output.
std::string Compile(const std::string& work, const std::string& output, std::vector<std::string> objects) {
  WriteFile(work + "/main.c", "int main(void) { return 0; }\n");
  std::vector<std::string> argv = {kCompiler, "-Os", "-s", work + "/main.c"};
  argv.insert(argv.end(), objects.begin(), objects.end());
  argv.insert(argv.end(), {"-o", output});
  Result built = RunProgram(argv);
  if (built.status != 0) return std::string(kCompiler) + " failed: " + built.err;
  return {};
}

}  // namespace

bool CrossCompilerAvailable() { return OnPath(kCompiler) && OnPath(kWindres); }

std::string CrossBuildProgram(const std::string& folder, const std::string& name, const ProgramVersion& version) {
  const std::string work = folder + "/" + name + ".build";
  // Named after the program, so that two programs built in one folder don't overwrite each other's
  // main.c.
  std::filesystem::create_directories(work);
  // The version goes in twice: with commas in the numeric fields, with dots in the FileVersion
  // string.
  std::string script = "1 VERSIONINFO\nFILEVERSION " + ResourceVersion(version.version) + "\nPRODUCTVERSION " +
                       ResourceVersion(version.version) +
                       "\nBEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904b0\"\n    BEGIN\n"
                       "      VALUE \"FileVersion\", \"" +
                       version.version + "\"\n    END\n  END\n";
  // A pair {1033, 1200} appends ", 1033, 1200" to the Translation value. The string block stays
  // 040904b0 whatever the pairs say.
  if (!version.translations.empty()) {
    script += "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\"";
    for (const auto& [language, codePage] : version.translations)
      script += ", " + std::to_string(language) + ", " + std::to_string(codePage);
    script += "\n  END\n";
  }
  script += "END\n";
  WriteFile(work + "/version.rc", script);
  // COFF output is an object file, which gcc can link beside main.c.
  Result resource = RunProgram({kWindres, work + "/version.rc", "-O", "coff", "-o", work + "/version.o"});
  // Returning here keeps a program from being linked without its resource.
  if (resource.status != 0) return std::string(kWindres) + " failed: " + resource.err;
  return Compile(work, folder + "/" + name, {work + "/version.o"});
}

std::string CrossBuildPlainProgram(const std::string& folder, const std::string& name) {
  const std::string work = folder + "/" + name + ".build";
  std::filesystem::create_directories(work);
  return Compile(work, folder + "/" + name, {});
}

}  // namespace scenario

// kalvenstoke-pack document.xml: a package in one command.
//
// Runs the three steps a build script would, each a program from this
// program's own folder started without a shell: the build pass, the
// cabinet maker on the directive file that pass wrote, and the cabinet pass
// with the cabinet that file names. The first step that fails ends the run
// with that step's exit status; its message is already on standard error.
// Either way the staged copies go with the run's staging folder. Then the
// package check reads the finished package: a package
// with errors is moved aside as <package>.rejected and the previous one put
// back; on success the package's path is printed, followed by the path of
// each cabinet it keeps beside it (a package past 2 GB).
//
// kalvenstoke-pack --check-package app.msi runs the check alone;
// kalvenstoke-pack --check app.xml checks a document against the schema.
// On a terminal, a progress line follows staging and compression; with -v
// each step says on standard error what it ran and how long it took.
//
// The steps stage into a folder of the run's own, made fresh under the
// temporary folder and handed to them as their TMPDIR, and removed after
// the run: staged names, which are the File table's keys, then start at the
// first one whatever other runs left in the temporary folder, and the same
// inputs give the same package. Removing that folder is the only deletion
// of the run: the directive file's lines, which a document's paths help
// make, never choose what is deleted.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/document_files.h"
#include "app/help.h"
#include "app/output_path.h"
#include "app/progress.h"
#include "app/variable_options.h"
#include "base/paths.h"
#include "base/text.h"
#include "cabinet/directive_reader.h"
#include "check/package_check.h"
#include "document/schema_check.h"

extern char** environ;

namespace {

// With -v, one line per step on standard error.
bool verbose = false;

std::string CommandText(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& argument : argv) {
    if (!text.empty()) text += ' ';
    text += argument.find(' ') == std::string::npos ? argument : "\"" + argument + "\"";
  }
  return text;
}

// Runs a step with standard input and outputs shared; answers its exit
// status, 128 + the signal's number when a signal ended it. With a progress
// line shown, `watch` starts its watch of the step's process and the line
// is brought up to date while the step runs.
int RunStep(const std::vector<std::string>& argv, ProgressLine* progress = nullptr,
            const std::function<void(pid_t)>& watch = {}) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid;
  if (int failed = posix_spawn(&pid, arguments[0], nullptr, nullptr, arguments.data(), environ)) {
    std::fprintf(stderr, "kalvenstoke-pack: cannot start %s: %s\n", argv[0].c_str(), std::strerror(failed));
    return 1;
  }
  int status = 0;
  if (progress && progress->enabled() && watch) {
    watch(pid);
    for (;;) {
      progress->Update();
      pid_t ended = waitpid(pid, &status, WNOHANG);
      if (ended == pid) break;
      if (ended < 0 && errno != EINTR) return 1;
      usleep(200 * 1000);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
      progress->Update(/*final=*/true);
    else
      progress->Clear();  // the step's message gets a line of its own
  } else {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return 1;
    }
  }
  const int result = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  if (verbose) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "kalvenstoke-pack: ran %s: exit status %d, %.2f s\n", CommandText(argv).c_str(), result,
                 took.count());
  }
  return result;
}

// Removes the entry `name` of the folder open at `folder`, and when it is a
// folder, all in it first. Each folder is opened without following a link
// and its entries removed through that descriptor: a link met on the way
// is removed itself, and whatever it points to stays. Answers false with
// errno set at the first entry that stays.
bool RemoveTree(int folder, const char* name) {
  if (unlinkat(folder, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  const int notRemoved = errno;
  int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP) errno = notRemoved;  // no folder: the unlink's reason stands
    return false;
  }
  DIR* entries = fdopendir(fd);
  if (!entries) {
    close(fd);
    return false;
  }
  bool removed = true;
  while (removed) {
    errno = 0;
    const dirent* entry = readdir(entries);
    if (!entry) {
      removed = errno == 0;
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      removed = RemoveTree(dirfd(entries), entry->d_name);
  }
  const int failure = errno;
  closedir(entries);
  if (!removed) {
    errno = failure;
    return false;
  }
  return unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// The run's own staging folder, handed to the steps as their TMPDIR and
// removed with whatever is left in it when the run ends.
class PrivateStagingFolder {
 public:
  PrivateStagingFolder() {
    std::string pattern = JoinPath(SystemTemporaryFolder(), "kalvenstoke-pack-XXXXXX");
    if (mkdtemp(pattern.data())) {
      path_ = pattern;
    } else {
      failure_ = pattern + ": cannot make the staging folder: " + std::strerror(errno);
    }
  }
  ~PrivateStagingFolder() {
    if (path_.empty()) return;
    if (!RemoveTree(AT_FDCWD, path_.c_str()))
      std::fprintf(stderr, "kalvenstoke-pack: %s: cannot remove the staging folder: %s\n", path_.c_str(),
                   std::strerror(errno));
  }
  PrivateStagingFolder(const PrivateStagingFolder&) = delete;
  PrivateStagingFolder& operator=(const PrivateStagingFolder&) = delete;

  const std::string& path() const { return path_; }
  const std::string& failure() const { return failure_; }

 private:
  std::string path_;
  std::string failure_;
};

// The program reads its arguments as one text in which "/XML " and "/CAB "
// (in either case) start the paths: a path that holds one of them would be
// cut there, and another document or cabinet taken.
const char* OptionTextIn(const std::string& path) {
  for (const char* option : {"/xml ", "/XML ", "/cab ", "/CAB "})
    if ((path + " ").find(option) != std::string::npos) return option;
  return nullptr;
}

// The steps write the document's paths and the staging folder into the
// cabinet directive file, a line each; see UnlistablePathReason.
bool RefuseUnlistable(const char* label, const std::string& path) {
  const std::string reason = UnlistablePathReason(path);
  if (!reason.empty())
    std::fprintf(stderr, "kalvenstoke-pack: %s %s %s, which a line of the cabinet directive file cannot hold\n", label,
                 QuoteOnOneLine(path).c_str(), reason.c_str());
  return !reason.empty();
}

bool RefuseOptionText(const std::string& path) {
  const char* option = OptionTextIn(path);
  if (option)
    std::fprintf(stderr, "kalvenstoke-pack: %s: a path that holds \"%s\" cannot be handed to kalvenstoke\n",
                 path.c_str(), option);
  return option != nullptr;
}

// The package path that -o named, empty without one.
std::string outputPath;

// kalvenstoke with the run's -D and -o options before its own arguments.
std::vector<std::string> PassCommand(const std::string& programs, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {JoinPath(programs, "kalvenstoke")};
  for (const std::string& option : VariableOptions(DefinedDocumentVariables())) argv.push_back(option);
  if (!outputPath.empty()) {
    argv.push_back("-o");
    argv.push_back(outputPath);
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// The three steps; answers the first failing step's status, or 0.
int RunSteps(const std::string& programs, const std::string& documentPath, const DerivedPaths& paths,
             ProgressLine& progress, CabinetDirectives& directives) {
  // 1. The build pass: the package, the staged copies, the directive file.
  if (int status = RunStep(PassCommand(programs, {"/XML", documentPath}), &progress,
                           [&](pid_t) { progress.StartStaging(SystemTemporaryFolder()); }))  // the run's TMPDIR
    return status;

  DirectiveError error;
  if (!ReadDirectiveFile(paths.directiveFilePath, &directives, &error)) {
    std::fprintf(stderr, "kalvenstoke-pack: %s\n", FormatDirectiveError(paths.directiveFilePath, error).c_str());
    return 1;
  }
  // A product without files (registry values only, say) has no cabinet to
  // make: the package is complete after the build pass.
  if (directives.entries.empty()) return 0;

  // 2. The cabinet maker.
  std::vector<std::string> stagedCopies;
  for (const CabinetEntry& entry : directives.entries) stagedCopies.push_back(entry.sourcePath);
  if (int status = RunStep({JoinPath(programs, "makecab"), "/F", paths.directiveFilePath}, &progress,
                           [&](pid_t pid) { progress.StartCompression(stagedCopies, pid); }))
    return status;
  progress.Clear();

  // 3. The cabinet pass, with the cabinet the directive file named.
  const std::string cabinetPath = directives.CabinetPath();
  if (RefuseOptionText(cabinetPath)) return 1;
  return RunStep(PassCommand(programs, {"/XML", documentPath, "/CAB", cabinetPath}));
}

// Prints the package's findings, one line each; answers 1 when they fail
// the check (errors, or with `strict` any finding), 0 otherwise. With the
// document that made the package, a file is named with its element's line.
int CheckAndReport(const std::string& packagePath, bool strict, const std::string& documentPath = "") {
  std::vector<Finding> findings;
  std::string failure;
  if (!CheckPackage(packagePath, &findings, &failure)) {
    std::fprintf(stderr, "kalvenstoke-pack: %s: %s\n", packagePath.c_str(), failure.c_str());
    return 1;
  }
  std::map<std::string, std::string> sources;
  for (Finding& finding : findings) {
    if (finding.name.empty() || documentPath.empty()) continue;
    if (sources.empty()) sources = FileSourcesOfDocument(documentPath);
    if (auto found = sources.find(LowerCase(finding.name)); found != sources.end()) finding.source = found->second;
  }
  for (const Finding& finding : findings)
    std::fprintf(stderr, "kalvenstoke-pack: %s: %s\n", packagePath.c_str(), FormatFinding(finding).c_str());
  return FindingsFail(findings, strict) ? 1 : 0;
}

// The package the run replaces, held by a second name (a hard link) until
// the check has passed, so that a rejected package can give way to it.
class PreviousPackage {
 public:
  explicit PreviousPackage(const std::string& packagePath)
      : packagePath_(packagePath), keptPath_(packagePath + ".previous") {
    unlink(keptPath_.c_str());  // one that a killed run left behind
    kept_ = link(packagePath_.c_str(), keptPath_.c_str()) == 0;
  }
  ~PreviousPackage() {
    if (kept_) unlink(keptPath_.c_str());
  }
  PreviousPackage(const PreviousPackage&) = delete;
  PreviousPackage& operator=(const PreviousPackage&) = delete;

  // Moves the package aside as <package>.rejected and puts the previous
  // one back at its path, if there was one.
  void Reject() {
    const std::string rejectedPath = packagePath_ + ".rejected";
    if (std::rename(packagePath_.c_str(), rejectedPath.c_str()) != 0) {
      std::fprintf(stderr, "kalvenstoke-pack: %s: cannot move the rejected package aside: %s\n", packagePath_.c_str(),
                   std::strerror(errno));
      return;
    }
    if (kept_ && std::rename(keptPath_.c_str(), packagePath_.c_str()) == 0) kept_ = false;
    std::fprintf(stderr, "kalvenstoke-pack: %s: the package fails the check; it is kept as %s\n", packagePath_.c_str(),
                 rejectedPath.c_str());
  }

 private:
  std::string packagePath_;
  std::string keptPath_;
  bool kept_ = false;
};

// Prints every problem of the document, one line each; answers 1 when there
// is one.
int CheckDocument(const std::string& documentPath, const std::string& programs) {
  std::vector<std::string> problems;
  std::string failure;
  if (!CheckDocumentAgainstSchema(documentPath, SchemaPathFor(programs), &problems, &failure)) {
    std::fprintf(stderr, "kalvenstoke-pack: %s\n", failure.c_str());
    return 1;
  }
  for (const std::string& problem : problems) std::fprintf(stderr, "kalvenstoke-pack: %s\n", problem.c_str());
  return problems.empty() ? 0 : 1;
}

// With -o the directive file and the cabinets are the run's own work
// files: once the run has ended they go, all but the cabinets that a
// package too large to hold them keeps beside it. Only the names this run
// gave them are removed, never a path that a directive line chose.
void RemoveWorkFiles(const DerivedPaths& paths, const CabinetDirectives& directives) {
  std::vector<std::string> shipped;
  for (const std::string& cabinet : CabinetsBesidePackage(paths.packagePath))
    shipped.push_back(LowerCase(AfterLastSeparator(cabinet)));
  const std::string stem = paths.cabinetPath.substr(0, paths.cabinetPath.size() - 4);  // without ".cab"
  for (std::size_t cabinet = 1; cabinet <= std::max<std::size_t>(directives.cabinetCount, 1); ++cabinet) {
    const std::string path = cabinet == 1 ? paths.cabinetPath : stem + std::to_string(cabinet) + ".cab";
    if (std::find(shipped.begin(), shipped.end(), LowerCase(AfterLastSeparator(path))) == shipped.end())
      unlink(path.c_str());
  }
  unlink(paths.directiveFilePath.c_str());
}

struct Options {
  bool strict = false;
  bool check = true;
  bool checkOnly = false;
  bool documentCheckOnly = false;
  bool failed = false;
  bool keep = false;
  std::string path;
};

// Options come first; the rest is the path, its pieces joined by blanks as
// the program's own argument text is.
Options ReadOptions(int argc, char** argv) {
  Options options;
  DocumentVariables variables;
  int first = 1;
  for (; first < argc; ++first) {
    std::string option = argv[first];
    std::string failure;
    if (ReadVariableOption(argc, argv, first, variables, &failure)) {
      if (!failure.empty()) {
        std::fprintf(stderr, "kalvenstoke-pack: %s\n", failure.c_str());
        options.failed = true;
        return options;
      }
    } else if (option == "-o" && first + 1 < argc) {
      outputPath = argv[++first];
      if (std::string fault = PackagePathFault(outputPath); !fault.empty()) {
        std::fprintf(stderr, "kalvenstoke-pack: %s\n", fault.c_str());
        options.failed = true;
        return options;
      }
    } else if (option == "--keep")
      options.keep = true;
    else if (option == "--strict")
      options.strict = true;
    else if (option == "--no-check")
      options.check = false;
    else if (option == "--check-package")
      options.checkOnly = true;
    else if (option == "--check")
      options.documentCheckOnly = true;
    else if (option == "-v" || option == "--verbose")
      verbose = true;
    else
      break;
  }
  options.path = JoinArguments(argc - first + 1, argv + first - 1);
  // The check, the steps and the package check's reading of the document
  // all see the same texts.
  DefineDocumentVariables(std::move(variables));
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  switch (ReadHelpRequest(argc, argv)) {
    case HelpRequest::kHelp:
      std::fputs(PackUsage().c_str(), stdout);
      return 0;
    case HelpRequest::kVersion:
      std::fputs(VersionLine("kalvenstoke-pack").c_str(), stdout);
      return 0;
    case HelpRequest::kNone:
      break;
  }
  const Options options = ReadOptions(argc, argv);
  if (options.failed) return 1;
  if (options.path.empty()) {
    std::fprintf(stderr,
                 "usage: kalvenstoke-pack [-v] [--strict] [--no-check] [-D NAME=VALUE]... [-o package.msi [--keep]] document.xml\n"
                 "       kalvenstoke-pack [--strict] --check-package package.msi\n"
                 "       kalvenstoke-pack --check document.xml\n");
    return 1;
  }
  if (options.checkOnly) return CheckAndReport(options.path, options.strict);
  if (options.documentCheckOnly) return CheckDocument(options.path, ExecutableFolder());

  const std::string documentPath = options.path;
  if (RefuseOptionText(documentPath) || RefuseUnlistable("the document path", documentPath) ||
      RefuseUnlistable("the temporary folder (TMPDIR)", SystemTemporaryFolder()))
    return 1;
  const std::string programs = ExecutableFolder();
  if (RefuseUnlistable("the package path", outputPath)) return 1;
  const DerivedPaths paths = DerivePaths(outputPath.empty() ? documentPath : outputPath);

  PrivateStagingFolder staging;
  if (staging.path().empty()) {
    std::fprintf(stderr, "kalvenstoke-pack: %s\n", staging.failure().c_str());
    return 1;
  }
  setenv("TMPDIR", staging.path().c_str(), 1);
  // The build pass's findings in the document fail it too.
  if (options.strict) setenv("KALVENSTOKE_STRICT", "1", 1);
  if (verbose) std::fprintf(stderr, "kalvenstoke-pack: staging in %s\n", staging.path().c_str());
  PreviousPackage previous(paths.packagePath);
  ProgressLine progress(isatty(STDERR_FILENO) == 1);
  CabinetDirectives directives;
  int status = RunSteps(programs, documentPath, paths, progress, directives);
  progress.Clear();
  if (status == 0 && options.check) {
    const auto started = std::chrono::steady_clock::now();
    const int checked = CheckAndReport(paths.packagePath, options.strict, documentPath);
    if (verbose) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
      std::fprintf(stderr, "kalvenstoke-pack: checked %s: %s, %.2f s\n", paths.packagePath.c_str(),
                   checked == 0 ? "passed" : "failed", took.count());
    }
    if (checked != 0) {
      previous.Reject();
      status = 1;
    }
  }
  if (!outputPath.empty() && !options.keep) RemoveWorkFiles(paths, directives);
  // A package too large to hold its cabinets is shipped with them: each
  // is named after the package, one line each.
  if (status == 0) {
    std::printf("%s\n", paths.packagePath.c_str());
    for (const std::string& cabinet : CabinetsBesidePackage(paths.packagePath)) std::printf("%s\n", cabinet.c_str());
  }
  return status;
}

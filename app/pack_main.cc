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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/arguments.h"
#include "app/document_files.h"
#include "app/help.h"
#include "app/output_path.h"
#include "app/progress.h"
#include "app/variable_options.h"
#include "base/file_state.h"
#include "base/paths.h"
#include "base/stop_point.h"
#include "base/text.h"
#include "cabinet/directive_reader.h"
#include "check/finding_report.h"
#include "check/ice_rule.h"
#include "check/package_check.h"
#include "check/suppressions.h"
#include "document/schema_check.h"
#include "sign/pipeline_signing.h"
#include "sign/signature_report.h"
#include "sign/signer.h"

extern char** environ;

namespace {

// What every step of a run is given: the environment it runs in (this
// program's, with the run's own TMPDIR and, with --strict, the build pass's
// strictness), with -v, whether a line on standard error says what it ran,
// and the run's -D and -o, which both passes take before their /XML. This
// program's own environment stays as it was.
struct StepOptions {
  std::vector<std::string> environment;
  bool verbose = false;
  std::vector<std::string> passOptions;
};

// This program's environment, each of `replaced` ("NAME=value") put in the
// place of the variable of that name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& replaced) {
  std::vector<std::string> environment;
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (std::none_of(replaced.begin(), replaced.end(), [&](const std::string& r) { return nameOf(r) == nameOf(text); }))
      environment.push_back(text);
  }
  environment.insert(environment.end(), replaced.begin(), replaced.end());
  return environment;
}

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
int RunStep(const StepOptions& options, const std::vector<std::string>& argv, ProgressLine* progress = nullptr,
            const std::function<void(pid_t)>& watch = {}) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  std::vector<char*> environment;
  for (const std::string& entry : options.environment) environment.push_back(const_cast<char*>(entry.c_str()));
  environment.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid;
  if (int failed = posix_spawn(&pid, arguments[0], nullptr, nullptr, arguments.data(), environment.data())) {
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
  if (options.verbose) {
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

// Removes what the staging folder holds once the cabinet maker has read
// the staged copies, on threads of their own while the cabinet pass and the
// check run: on a large product that takes seconds that no step waits for.
// Only the entries there when it starts go (the staged copies); the folder
// itself, with anything that came later, goes with PrivateStagingFolder,
// which reports what could not be removed.
//
// Removing a file that has reached the disk frees its blocks, which waits
// on the file system's journal and the disk far more than on the processor:
// with one thread, 200,000 staged copies took minutes after every step was
// done. The folder's lock is held only while an entry's name goes, and
// the blocks are freed after it, so several threads free blocks at once.
class StagedCopiesRemoval {
 public:
  explicit StagedCopiesRemoval(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    entries_ = fdopendir(fd);
    if (!entries_) {
      close(fd);
      return;
    }
    while (const dirent* entry = readdir(entries_))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names_.push_back(entry->d_name);
    const std::size_t count =
        std::min<std::size_t>(kMostThreads, (names_.size() + kLeastNamesAThread - 1) / kLeastNamesAThread);
    for (std::size_t i = 0; i < count; ++i)
      threads_.emplace_back([this, i, count] {
        for (std::size_t at = i; at < names_.size(); at += count) RemoveTree(dirfd(entries_), names_[at].c_str());
      });
  }
  ~StagedCopiesRemoval() {
    for (std::thread& thread : threads_) thread.join();
    if (entries_) closedir(entries_);
  }
  StagedCopiesRemoval(const StagedCopiesRemoval&) = delete;
  StagedCopiesRemoval& operator=(const StagedCopiesRemoval&) = delete;

 private:
  static constexpr std::size_t kMostThreads = 16, kLeastNamesAThread = 256;
  DIR* entries_ = nullptr;
  std::vector<std::string> names_;
  std::vector<std::thread> threads_;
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
// cabinet directive file, a line each; see CheckListablePath.
bool RefuseUnlistable(const char* label, const std::string& path) {
  const Status listable = CheckListablePath(path);
  if (!listable)
    std::fprintf(stderr, "kalvenstoke-pack: %s %s %s, which a line of the cabinet directive file cannot hold\n", label,
                 QuoteOnOneLine(path).c_str(), listable.error().c_str());
  return !listable;
}

bool RefuseOptionText(const std::string& path) {
  const char* option = OptionTextIn(path);
  if (option)
    std::fprintf(stderr, "kalvenstoke-pack: %s: a path that holds \"%s\" cannot be handed to kalvenstoke\n",
                 path.c_str(), option);
  return option != nullptr;
}

// The staged files that are hard links to their sources, as the build pass
// left them: the cabinet maker reads each one's bytes later, and they are
// still what the File row and the hash describe only if nothing wrote the
// source in between, which its change time, size and modification time
// tell.
class WatchedLinks {
 public:
  explicit WatchedLinks(const std::vector<std::string>& stagedCopies) {
    for (const std::string& path : stagedCopies) {
      struct stat status;
      if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink > 1)
        watched_.push_back({path, StateOf(status), status.st_ino});
    }
  }

  // The first staged file whose source changed since; empty when none did.
  std::string FirstChanged() const {
    for (const Watched& link : watched_)
      if (LookAtFile(link.path) != std::optional<FileState>(link.state)) return link.path;
    return {};
  }

  // Signing puts a signed copy of our own in a staged file's place: from
  // then on the cabinet maker reads that copy, which no one else writes.
  void ForgetReplaced() {
    std::erase_if(watched_, [](const Watched& link) {
      struct stat status;
      return lstat(link.path.c_str(), &status) == 0 && status.st_ino != link.inode;
    });
  }

 private:
  struct Watched {
    std::string path;
    FileState state;
    ino_t inode;
  };
  std::vector<Watched> watched_;
};

bool RefuseChangedLink(const WatchedLinks& links) {
  const std::string changed = links.FirstChanged();
  if (!changed.empty())
    std::fprintf(stderr,
                 "kalvenstoke-pack: %s: its source changed while it was packed, after the build pass took its size "
                 "and hash\n",
                 changed.c_str());
  return !changed.empty();
}

// kalvenstoke with the run's -D and -o options before its own arguments.
std::vector<std::string> PassCommand(const StepOptions& options, const std::string& programs,
                                     const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {JoinPath(programs, "kalvenstoke")};
  argv.insert(argv.end(), options.passOptions.begin(), options.passOptions.end());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// The three steps; answers the first failing step's status, or 0.
// `directives` is what the directive file lists, once the build pass wrote
// it. Once the cabinet is made, `removal` starts removing the staged copies.
// `changedWhilePacked` tells that a staged source changed after the build
// pass had committed its package, which then must not stay.
int RunSteps(const StepOptions& options, const std::string& stagingFolder, const std::string& programs,
             const std::string& documentPath, const DerivedPaths& paths, ProgressLine& progress, const Signer* signer,
             CabinetDirectives& directives, std::optional<StagedCopiesRemoval>& removal, bool& changedWhilePacked) {
  // 1. The build pass: the package, the staged copies, the directive file.
  if (int status = RunStep(options, PassCommand(options, programs, {"/XML", documentPath}), &progress,
                           [&](pid_t) { progress.StartStaging(stagingFolder); }))
    return status;

  DirectiveError error;
  if (!ReadDirectiveFile(paths.directiveFilePath, &directives, &error)) {
    std::fprintf(stderr, "kalvenstoke-pack: %s\n", FormatDirectiveError(paths.directiveFilePath, error).c_str());
    return 1;
  }
  // A product without files (registry values only, say) has no cabinet to
  // make: the package is complete after the build pass.
  if (directives.entries.empty()) return 0;

  std::vector<std::string> stagedCopies;
  for (const CabinetEntry& entry : directives.entries) stagedCopies.push_back(entry.sourcePath);
  WatchedLinks links(stagedCopies);
  StopForTest("built");
  // The programs are signed as staged, so that the cabinet holds, and the
  // install puts down, the signed ones.
  if (signer && signer->options().payload != PayloadSigning::kNone) {
    // The signer reads a link's bytes too.
    if (RefuseChangedLink(links)) {
      changedWhilePacked = true;
      return 1;
    }
    Result<int> signedCount = SignPayload(*signer, stagedCopies, paths.packagePath);
    if (!signedCount) {
      std::fprintf(stderr, "kalvenstoke-pack: %s\n", signedCount.error().c_str());
      return 1;
    }
    if (options.verbose) std::fprintf(stderr, "kalvenstoke-pack: signed %d programs and libraries\n", *signedCount);
    links.ForgetReplaced();
  }

  // 2. The cabinet maker.
  if (int status = RunStep(options, {JoinPath(programs, "makecab"), "/F", paths.directiveFilePath}, &progress,
                           [&](pid_t pid) { progress.StartCompression(stagedCopies, pid); }))
    return status;
  progress.Clear();
  if (RefuseChangedLink(links)) {
    changedWhilePacked = true;
    return 1;
  }
  removal.emplace(stagingFolder);

  // 3. The cabinet pass, with the cabinet the directive file named.
  const std::string cabinetPath = directives.CabinetPath();
  if (RefuseOptionText(cabinetPath)) return 1;
  if (int status = RunStep(options, PassCommand(options, programs, {"/XML", documentPath, "/CAB", cabinetPath})))
    return status;
  if (signer) {
    if (Status done = SignCabinetsBeside(*signer, paths.packagePath); !done) {
      std::fprintf(stderr, "kalvenstoke-pack: %s\n", done.error().c_str());
      return 1;
    }
  }
  return 0;
}

// The version of VersionLine's line, without the name.
std::string ToolVersion() {
  std::string line = VersionLine("kalvenstoke-pack");
  line = line.substr(line.find(' ') + 1);
  return line.substr(0, line.find('\n'));
}

// How the package check runs and reports.
struct CheckOptions {
  bool strict = false;
  CheckChoice choice;
  std::string suppressionPath;
  std::string format = "text";  // text, sarif or junit
  DocumentVariables variables;  // the document's, to name a file by its element's line
};

// The rules the check runs, for the reports' rule lists.
std::vector<ReportedRule> RulesRun(const CheckChoice& choice) {
  std::vector<ReportedRule> rules;
  for (const IceRule& rule : IceRules())
    if (rule.check && choice.Runs(rule.id))
      rules.push_back({std::string(rule.id), rule.severity, std::string(rule.summary)});
  return rules;
}

// Prints the package's findings: one line each on standard error, or the
// report of the chosen format on standard output. Answers 1 when they fail
// the check (errors, or with `strict` any finding), 0 otherwise. With the
// document that made the package, a file is named with its element's line.
// With `cabinetsBeside`, the cabinets the package keeps beside it are read
// from the tables the check read (see CabinetsBesidePackage).
int CheckAndReport(const std::string& packagePath, const CheckOptions& check, const std::string& documentPath = "",
                   const SignatureCheckOptions* signatures = nullptr,
                   std::optional<std::vector<std::string>>* cabinetsBeside = nullptr) {
  std::vector<Suppression> suppressions;
  std::string failure;
  if (!check.suppressionPath.empty() && !ReadSuppressions(check.suppressionPath, &suppressions, &failure)) {
    std::fprintf(stderr, "kalvenstoke-pack: %s\n", failure.c_str());
    return 1;
  }
  std::vector<std::string> beside;
  Result<std::vector<Finding>> checked = CheckPackage(packagePath, check.choice, &beside);
  if (checked && cabinetsBeside) *cabinetsBeside = std::move(beside);
  if (!checked) {
    std::fprintf(stderr, "kalvenstoke-pack: %s: %s\n", packagePath.c_str(), checked.error().c_str());
    return 1;
  }
  std::vector<Finding>& findings = *checked;
  SignatureReport signing;
  if (signatures) {
    signing = CheckSignatures(packagePath, *signatures);
    // A report of another format owns standard output.
    if (!signing.summary.empty())
      std::fprintf(check.format == "text" ? stdout : stderr, "%s: %s\n", packagePath.c_str(), signing.summary.c_str());
    findings.insert(findings.end(), signing.findings.begin(), signing.findings.end());
  }
  Suppress(suppressions, &findings);
  std::map<std::string, std::string> sources;
  for (Finding& finding : findings) {
    if (finding.name.empty() || documentPath.empty()) continue;
    if (sources.empty()) sources = FileSourcesOfDocument(documentPath, check.variables);
    if (auto found = sources.find(LowerCase(finding.name)); found != sources.end()) finding.source = found->second;
  }
  const std::vector<Finding>& unsignedPackage = signing.unsignedPackage;
  if (check.format == "sarif")
    std::fputs(SarifReport(packagePath, findings, RulesRun(check.choice), "kalvenstoke-pack", ToolVersion()).c_str(),
               stdout);
  else if (check.format == "junit")
    std::fputs(JunitReport(packagePath, findings, RulesRun(check.choice)).c_str(), stdout);
  else
    for (const Finding& finding : findings)
      std::fprintf(stderr, "kalvenstoke-pack: %s: %s\n", packagePath.c_str(), FormatFinding(finding).c_str());
  // Whether the package is signed at all goes to standard error in every
  // format: it is no finding of the package's tables.
  for (const Finding& finding : unsignedPackage)
    std::fprintf(stderr, "kalvenstoke-pack: %s: %s\n", packagePath.c_str(), FormatFinding(finding).c_str());
  return FindingsFail(findings, check.strict) || FindingsFail(unsignedPackage, false) ? 1 : 0;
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
  ~PreviousPackage() { Drop(); }
  PreviousPackage(const PreviousPackage&) = delete;
  PreviousPackage& operator=(const PreviousPackage&) = delete;

  // Lets the previous package go, once the new one is kept: the last name
  // of a large file, whose blocks are then freed.
  void Drop() {
    if (kept_) unlink(keptPath_.c_str());
    kept_ = false;
  }

  // Puts the previous package back at its path, or removes the package
  // there when there was none.
  void Restore() {
    if (kept_ ? std::rename(keptPath_.c_str(), packagePath_.c_str()) == 0 : unlink(packagePath_.c_str()) == 0)
      kept_ = false;
  }

  // Moves the package aside as <package>.rejected and puts the previous
  // one back at its path, if there was one.
  void Reject(const char* why = "fails the check") {
    const std::string rejectedPath = packagePath_ + ".rejected";
    if (std::rename(packagePath_.c_str(), rejectedPath.c_str()) != 0) {
      std::fprintf(stderr, "kalvenstoke-pack: %s: cannot move the rejected package aside: %s\n", packagePath_.c_str(),
                   std::strerror(errno));
      return;
    }
    if (kept_ && std::rename(keptPath_.c_str(), packagePath_.c_str()) == 0) kept_ = false;
    std::fprintf(stderr, "kalvenstoke-pack: %s: the package %s; it is kept as %s\n", packagePath_.c_str(), why,
                 rejectedPath.c_str());
  }

 private:
  std::string packagePath_;
  std::string keptPath_;
  bool kept_ = false;
};

// Prints every problem of the document, one line each; answers 1 when there
// is one.
int CheckDocument(const std::string& documentPath, const std::string& programs, const DocumentVariables& variables) {
  Result<std::vector<std::string>> problems =
      CheckDocumentAgainstSchema(documentPath, SchemaPathFor(programs), variables);
  if (!problems) {
    std::fprintf(stderr, "kalvenstoke-pack: %s\n", problems.error().c_str());
    return 1;
  }
  for (const std::string& problem : *problems) std::fprintf(stderr, "kalvenstoke-pack: %s\n", problem.c_str());
  return problems->empty() ? 0 : 1;
}

// Every rule: its number, severity and what it checks, one line each.
void ListRules() {
  for (const IceRule& rule : IceRules())
    if (rule.check)
      std::printf("%s  %-7s  %s\n", std::string(rule.id).c_str(),
                  rule.severity == Finding::Severity::Error ? "error" : "warning", std::string(rule.summary).c_str());
}

// A list of rules, "ICE30,ICE57": each must be one of the rules, or a name
// of the check's own.
bool ReadRuleList(const char* option, const std::string& text, std::vector<std::string>* rules) {
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t comma = std::min(text.find(',', at), text.size());
    std::string rule(Trim(std::string_view(text).substr(at, comma - at)));
    bool known = std::any_of(IceRules().begin(), IceRules().end(),
                             [&](const IceRule& r) { return r.check && EqualsCaseBlind(r.id, rule); }) ||
                 IsOwnCheckName(rule);
    if (!known) {
      std::fprintf(stderr, "kalvenstoke-pack: %s %s: %s is no rule (--list-rules lists them)\n", option, text.c_str(),
                   Quote(rule).c_str());
      return false;
    }
    rules->push_back(rule);
    at = comma + 1;
  }
  return true;
}

// With -o the directive file and the cabinets are the run's own work
// files: once the run has ended they go, all but the cabinets that a
// package too large to hold them keeps beside it. Only the names this run
// gave them are removed, never a path that a directive line chose.
void RemoveWorkFiles(const DerivedPaths& paths, const CabinetDirectives& directives,
                     const std::vector<std::string>& cabinetsBeside) {
  std::vector<std::string> shipped;
  for (const std::string& cabinet : cabinetsBeside) shipped.push_back(LowerCase(AfterLastSeparator(cabinet)));
  const std::string stem = paths.cabinetPath.substr(0, paths.cabinetPath.size() - 4);  // without ".cab"
  for (std::size_t cabinet = 1; cabinet <= std::max<std::size_t>(directives.cabinetCount, 1); ++cabinet) {
    const std::string path = cabinet == 1 ? paths.cabinetPath : stem + std::to_string(cabinet) + ".cab";
    if (std::find(shipped.begin(), shipped.end(), LowerCase(AfterLastSeparator(path))) == shipped.end())
      unlink(path.c_str());
  }
  unlink(paths.directiveFilePath.c_str());
}

struct Options {
  bool failed = false;  // an option was refused; its message is printed
  bool listRules = false;
  CheckOptions checking;
  bool verbose = false;
  bool strict = false;
  bool check = true;
  bool checkOnly = false;
  bool documentCheckOnly = false;
  SigningOptions signing;
  SignatureCheckOptions signatures;
  std::string compression;  // --compression: the cabinet's, over the document's
  bool badCompression = false;
  DocumentVariables variables;  // -D
  std::string outputPath;       // -o: the package's path; empty, beside the document
  bool keep = false;            // --keep: with -o, the directive file and cabinets stay
  std::string path;
  std::string failure;  // an option given wrong
};

// The options that take a value, as "--option VALUE" or "--option=VALUE".
std::string* ValueOption(Options& options, const std::string& name) {
  static const std::pair<const char*, std::string SigningOptions::*> signing[] = {
      {"--sign-cert", &SigningOptions::certificatePath},       {"--sign-key", &SigningOptions::keyPath},
      {"--sign-pass-file", &SigningOptions::passwordPath},     {"--sign-pkcs12", &SigningOptions::pkcs12Path},
      {"--sign-pkcs11-module", &SigningOptions::pkcs11Module}, {"--sign-key-id", &SigningOptions::keyId},
      {"--sign-timestamp", &SigningOptions::timestampUrl}};
  for (const auto& [option, field] : signing)
    if (name == option) return &(options.signing.*field);
  if (name == "--ca-file") return &options.signatures.caFile;
  return nullptr;
}

// Options come first; the rest is the path, its pieces joined by blanks as
// the program's own argument text is.
Options ReadOptions(int argc, char** argv) {
  Options options;
  int first = 1;
  for (; first < argc; ++first) {
    std::string option = argv[first];
    std::string variableFailure;
    // The options that take a value, as "--ice ICE03" or "--ice=ICE03".
    std::string value;
    bool hasValue = false;
    for (const char* name : {"--ice", "--skip", "--suppress", "--format"}) {
      std::string prefix = std::string(name) + "=";
      if (option == name && first + 1 < argc) {
        value = argv[++first];
        hasValue = true;
      } else if (option.rfind(prefix, 0) == 0) {
        value = option.substr(prefix.size());
        hasValue = true;
      } else {
        continue;
      }
      option = name;
      break;
    }
    if (option == "--ice" || option == "--skip" || option == "--suppress" || option == "--format") {
      if (!hasValue) {
        std::fprintf(stderr, "kalvenstoke-pack: %s needs a value\n", option.c_str());
        options.failed = true;
      } else if (option == "--ice") {
        options.failed |= !ReadRuleList("--ice", value, &options.checking.choice.only);
      } else if (option == "--skip") {
        options.failed |= !ReadRuleList("--skip", value, &options.checking.choice.skipped);
      } else if (option == "--suppress") {
        options.checking.suppressionPath = value;
      } else if (value == "text" || value == "sarif" || value == "junit") {
        options.checking.format = value;
      } else {
        std::fprintf(stderr, "kalvenstoke-pack: --format %s: the format is text, sarif or junit\n", value.c_str());
        options.failed = true;
      }
      if (options.failed) return options;
    } else if (option == "--list-rules") {
      options.listRules = true;
    } else if (ReadVariableOption(argc, argv, first, options.variables, &variableFailure)) {
      if (!variableFailure.empty()) {
        std::fprintf(stderr, "kalvenstoke-pack: %s\n", variableFailure.c_str());
        options.failed = true;
        return options;
      }
    } else if (option == "-o" && first + 1 < argc) {
      options.outputPath = argv[++first];
      std::string fault = PackagePathFault(options.outputPath);
      if (fault.empty()) fault = PackageFolderFault(options.outputPath);
      if (!fault.empty()) {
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
      options.verbose = true;
    else if (option == "--sign-payload")
      options.signing.payload = PayloadSigning::kUnsigned;
    else if (option == "--sign-payload=all")
      options.signing.payload = PayloadSigning::kAll;
    else if (option == "--require-signature")
      options.signatures.requireSignature = true;
    else if (std::string* value = ValueOption(options, option.substr(0, option.find('=')))) {
      if (option.find('=') != std::string::npos) {
        *value = option.substr(option.find('=') + 1);
      } else if (first + 1 < argc) {
        *value = argv[++first];
      }
      if (value->empty()) options.failure = option + " needs a value";
    } else if (option == "--compression" && first + 1 < argc) {
      options.compression = LowerCase(argv[++first]);
      if (options.compression != "mszip" && options.compression != "lzx" && options.compression != "none") {
        std::fprintf(stderr, "kalvenstoke-pack: --compression %s: use mszip, lzx or none\n", argv[first]);
        options.badCompression = true;
      }
    } else if (option.rfind("--sign", 0) == 0) {
      options.failure = option + " is no option of kalvenstoke-pack";
    } else {
      break;
    }
  }
  options.path = JoinArguments(argc - first + 1, argv + first - 1);
  options.checking.strict = options.strict;
  // The schema check, the steps and the package check's reading of the
  // document all see the same texts.
  options.checking.variables = options.variables;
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
  if (options.failed || options.badCompression) return 1;
  if (!options.failure.empty()) {
    std::fprintf(stderr, "kalvenstoke-pack: %s\n", options.failure.c_str());
    return 1;
  }
  if (options.listRules) {
    ListRules();
    return 0;
  }
  if (options.path.empty()) {
    std::fprintf(stderr,
                 "usage: kalvenstoke-pack [-v] [--strict] [--no-check] [--compression C] [-D NAME=VALUE]... "
                 "[-o package.msi [--keep]] document.xml\n"
                 "       kalvenstoke-pack [--strict] [CHECK OPTIONS] --check-package package.msi\n"
                 "       kalvenstoke-pack --check document.xml\n"
                 "       kalvenstoke-pack --list-rules\n");
    return 1;
  }
  if (options.checkOnly) return CheckAndReport(options.path, options.checking, "", &options.signatures);
  if (options.documentCheckOnly) return CheckDocument(options.path, ExecutableFolder(), options.variables);

  const std::string documentPath = options.path;
  if (RefuseOptionText(documentPath) || RefuseUnlistable("the document path", documentPath) ||
      RefuseUnlistable("the temporary folder (TMPDIR)", SystemTemporaryFolder()))
    return 1;
  const std::string programs = ExecutableFolder();
  if (RefuseUnlistable("the package path", options.outputPath)) return 1;
  const DerivedPaths paths = DerivePaths(options.outputPath.empty() ? documentPath : options.outputPath);

  // The key is tried before anything is built: a key that cannot sign
  // refuses the run while the previous package still stands.
  std::unique_ptr<Signer> signer;
  if (options.signing.requested()) {
    Result<std::unique_ptr<Signer>> prepared = Signer::Prepare(options.signing, JoinPath(programs, "Base.msi"));
    if (!prepared) {
      std::fprintf(stderr, "kalvenstoke-pack: cannot sign: %s\n", prepared.error().c_str());
      return 1;
    }
    signer = std::move(*prepared);
  }

  PrivateStagingFolder staging;
  if (staging.path().empty()) {
    std::fprintf(stderr, "kalvenstoke-pack: %s\n", staging.failure().c_str());
    return 1;
  }
  std::vector<std::string> replaced = {"TMPDIR=" + staging.path()};
  // The build pass's findings in the document fail it too.
  if (options.strict) replaced.push_back("KALVENSTOKE_STRICT=1");
  if (!options.compression.empty()) replaced.push_back("KALVENSTOKE_COMPRESSION=" + options.compression);
  std::vector<std::string> passOptions;
  for (const std::string& option : VariableOptions(options.variables)) passOptions.push_back(option);
  if (!options.outputPath.empty()) passOptions.insert(passOptions.end(), {"-o", options.outputPath});
  const StepOptions steps{EnvironmentWith(replaced), options.verbose, std::move(passOptions)};
  if (options.verbose) std::fprintf(stderr, "kalvenstoke-pack: staging in %s\n", staging.path().c_str());
  PreviousPackage previous(paths.packagePath);
  ProgressLine progress(isatty(STDERR_FILENO) == 1);
  CabinetDirectives directives;
  std::optional<StagedCopiesRemoval> removal;  // ends before the staging folder goes
  bool changedWhilePacked = false;
  int status = RunSteps(steps, staging.path(), programs, documentPath, paths, progress, signer.get(), directives,
                        removal, changedWhilePacked);
  progress.Clear();
  std::optional<std::vector<std::string>> cabinetsBeside;
  // The build pass committed a package that describes bytes the cabinet
  // does not hold: the previous one comes back, or none stays.
  if (changedWhilePacked) previous.Restore();
  if (status == 0 && options.check) {
    const auto started = std::chrono::steady_clock::now();
    const int checked = CheckAndReport(paths.packagePath, options.checking, documentPath, nullptr, &cabinetsBeside);
    if (options.verbose) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
      std::fprintf(stderr, "kalvenstoke-pack: checked %s: %s, %.2f s\n", paths.packagePath.c_str(),
                   checked == 0 ? "passed" : "failed", took.count());
    }
    if (checked != 0) {
      previous.Reject();
      status = 1;
    }
  }
  // Signed last: the check reads what the signature then covers.
  if (status == 0 && signer) {
    if (Status done = SignPackage(*signer, paths.packagePath); !done) {
      std::fprintf(stderr, "kalvenstoke-pack: %s\n", done.error().c_str());
      previous.Reject("could not be signed");
      status = 1;
    } else if (options.verbose) {
      std::fprintf(stderr, "kalvenstoke-pack: signed %s\n", paths.packagePath.c_str());
    }
  }
  // A package signed since its check keeps the Media rows the check read;
  // one rejected has given way to the previous package, read anew.
  if (status != 0) cabinetsBeside.reset();
  auto shippedCabinets = [&]() -> const std::vector<std::string>& {
    if (!cabinetsBeside) cabinetsBeside = CabinetsBesidePackage(paths.packagePath);
    return *cabinetsBeside;
  };
  if (!options.outputPath.empty() && !options.keep) RemoveWorkFiles(paths, directives, shippedCabinets());
  // A package too large to hold its cabinets is shipped with them: each
  // is named after the package, one line each.
  if (status == 0) {
    std::printf("%s\n", paths.packagePath.c_str());
    for (const std::string& cabinet : shippedCabinets()) std::printf("%s\n", cabinet.c_str());
  }
  // Freeing the previous package's blocks takes as long as removing many
  // staged copies: it goes on while the last of them go.
  const auto started = std::chrono::steady_clock::now();
  if (status == 0) {
    std::thread dropping;
    try {
      dropping = std::thread([&previous] { previous.Drop(); });
    } catch (const std::system_error&) {
      previous.Drop();  // no thread to be had: one after the other
    }
    removal.reset();
    if (dropping.joinable()) dropping.join();
  }
  removal.reset();
  // With -v, the time the run waited after everything else: time outside
  // every step.
  if (options.verbose) {
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    std::fprintf(stderr,
                 "kalvenstoke-pack: removed the staged copies and the package replaced, waiting %.2f s for the last "
                 "of them\n",
                 waited.count());
  }
  return status;
}

// AddInstallActions: a program that the install runs once the product's
// files are in place, or that the removal runs before they go. Each is a
// deferred custom action, so that it runs inside the installer's script:
// one that fails (its exit status checked) fails the install, which rolls
// back everything done before it.
#include <array>
#include <unordered_set>

#include "base/identifier.h"
#include "base/paths.h"
#include "base/readable_file.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "installer/record_helpers.h"

namespace {

// The custom action type's parts: the program's kind, then its flags.
constexpr int kStoredProgram = 2;      // an executable of the Binary table
constexpr int kInstalledProgram = 18;  // an executable among the File rows
constexpr int kIgnoreExitStatus = 64;
constexpr int kNoWait = 128 | 64;  // asynchronous, and never waited for
constexpr int kInScript = 1024;    // deferred: runs while the script runs
constexpr int kNoImpersonation = 2048;

// Where the actions go in the execute sequence: after PublishProduct, with
// every file, registry value and service in place, and before
// InstallFinalize; on removal after ProcessComponents and before the
// services are stopped and any file removed. Each takes the next number.
struct Moment {
  const char* word;
  const char* condition;
  int firstSequence;
  int lastSequence;
};
constexpr std::array<Moment, 2> kMoments = {
    {{"install", "NOT REMOVE~=\"ALL\"", 6401, 6599}, {"uninstall", "REMOVE~=\"ALL\"", 1601, 1799}}};

// A yes or no element: 1 yes, 0 no, -1 neither; `byDefault` when absent.
int YesOrNo(const std::string& text, bool present, bool byDefault) {
  if (!present) return byDefault ? 1 : 0;
  if (EqualsCaseBlind(text, "yes")) return 1;
  if (EqualsCaseBlind(text, "no")) return 0;
  return -1;
}

}  // namespace

void CPackageBuilder::AddInstallActions(const FileKeyTable& fileKeys, const std::string& path) {
  std::unordered_set<std::string> names;  // lower-cased
  std::array<int, kMoments.size()> nextSequence = {kMoments[0].firstSequence, kMoments[1].firstSequence};
  ForEachElement(path, [&](const std::string& actionPath) {
    const std::string name = Text(actionPath + "/NAME");
    if (!IsIdentifier(name))
      return ReportElementFailure(DescribeElement(actionPath + "/NAME"), name,
                                  "is no action name: a letter or _, then letters, digits, _ and .");
    // The name keys the CustomAction row, the sequence's row and the
    // stored program's: one that an action, a dialog or a stored file of
    // the package has already would run that one instead.
    auto taken = [&](const char* table) { return !FindRowCaseBlind(database(), table, 1, name, 1).empty(); };
    if (!names.insert(LowerCase(name)).second || taken("CustomAction") || taken("InstallExecuteSequence") ||
        taken("Binary") || taken("Dialog"))
      return ReportElementFailure(DescribeElement(actionPath + "/NAME"), name,
                                  "names an action, dialog or stored file of the package already");

    const std::string when = Text(actionPath + "/WHEN");
    const Moment* moment = nullptr;
    for (const Moment& candidate : kMoments)
      if (EqualsCaseBlind(when.empty() ? "install" : when, candidate.word)) moment = &candidate;
    if (moment == nullptr)
      return ReportElementFailure(DescribeElement(actionPath + "/WHEN"), when, "is no WHEN: install or uninstall");
    int& sequence = nextSequence[moment - kMoments.data()];
    if (sequence > moment->lastSequence)
      return ReportElementFailure(DescribeElement(actionPath), name,
                                  "is one action too many at " + std::string(moment->word) + ": " +
                                      std::to_string(moment->lastSequence - moment->firstSequence + 1) +
                                      " fit between the installer's own");

    const int wait = YesOrNo(Text(actionPath + "/WAIT"), Count(actionPath + "/WAIT") > 0, true);
    const int elevated = YesOrNo(Text(actionPath + "/ELEVATED"), Count(actionPath + "/ELEVATED") > 0, true);
    const std::string exitStatus = Text(actionPath + "/EXITSTATUS");
    const bool exitGiven = Count(actionPath + "/EXITSTATUS") > 0;
    if (wait < 0)
      return ReportElementFailure(DescribeElement(actionPath + "/WAIT"), Text(actionPath + "/WAIT"),
                                  "is no WAIT: yes or no");
    if (elevated < 0)
      return ReportElementFailure(DescribeElement(actionPath + "/ELEVATED"), Text(actionPath + "/ELEVATED"),
                                  "is no ELEVATED: yes or no");
    if (exitGiven && !EqualsCaseBlind(exitStatus, "check") && !EqualsCaseBlind(exitStatus, "ignore"))
      return ReportElementFailure(DescribeElement(actionPath + "/EXITSTATUS"), exitStatus,
                                  "is no EXITSTATUS: check or ignore");
    const bool checkExit = !exitGiven ? wait == 1 : EqualsCaseBlind(exitStatus, "check");
    if (checkExit && wait == 0)
      return ReportElementFailure(DescribeElement(actionPath + "/EXITSTATUS"), exitStatus,
                                  "cannot be check for a program that is not waited for (WAIT no)");

    const bool installed = Count(actionPath + "/FILE") > 0;
    const bool stored = Count(actionPath + "/PROGRAM") > 0;
    if (installed == stored)
      return ReportElementFailure(DescribeElement(actionPath), name,
                                  "needs one program: FILE, an installed file, or PROGRAM with its LOCALPATH, one "
                                  "stored in the package");
    std::string source;
    std::string condition = moment->condition;
    if (installed) {
      const InstalledProgram program = FindInstalledProgram(fileKeys, actionPath + "/FILE", "the action's program");
      if (program.fileKey.empty()) return;
      source = program.fileKey;
      // An installed program runs only where it is: while its component is
      // being installed (3, local), or before it is removed (2, absent). A
      // feature left out of the install would otherwise fail the whole
      // install for a program that is not there.
      condition += " AND $" + program.component + (moment == kMoments.data() ? "=3" : "=2");
    } else {
      const std::string programPath = JoinPath(Text(actionPath + "/LOCALPATH"), Text(actionPath + "/PROGRAM"));
      if (Result<unsigned long long> readable = CheckReadableFile(programPath); !readable)
        return ReportElementFailure(DescribeElement(actionPath + "/PROGRAM"), Text(actionPath + "/PROGRAM"),
                                    "cannot be read at " + programPath + " (" + readable.error() + ")");
      MsiHandle binaries = OpenTableView(database(), "Binary");
      if (!binaries || !InsertStreamRowFromFile(binaries.get(), name, programPath))
        return ReportFailure(paths_.packagePath + ": cannot write the Binary row of the action " + name);
      source = name;
    }

    int type = (installed ? kInstalledProgram : kStoredProgram) | kInScript;
    if (elevated == 1) type |= kNoImpersonation;
    if (wait == 0)
      type |= kNoWait;
    else if (!checkExit)
      type |= kIgnoreExitStatus;
    MsiHandle actions = OpenTableView(database(), "CustomAction");
    if (!actions || !InsertRow(actions.get(), 4, [&](MSIHANDLE record) {
          MsiRecordSetStringA(record, 1, name.c_str());
          MsiRecordSetInteger(record, 2, type);
          MsiRecordSetStringA(record, 3, source.c_str());
          MsiRecordSetStringA(record, 4, Text(actionPath + "/ARGUMENTS").c_str());
        }))
      return ReportFailure(paths_.packagePath + ": cannot write the CustomAction row of the action " + name);

    if (std::string own = Text(actionPath + "/CONDITION"); !own.empty())
      condition = "(" + condition + ") AND (" + own + ")";
    MsiHandle steps = OpenTableView(database(), "InstallExecuteSequence");
    if (!steps || !InsertRow(steps.get(), 3, [&](MSIHANDLE record) {
          MsiRecordSetStringA(record, 1, name.c_str());
          MsiRecordSetStringA(record, 2, condition.c_str());
          MsiRecordSetInteger(record, 3, sequence);
        }))
      return ReportFailure(paths_.packagePath + ": cannot write the InstallExecuteSequence row of the action " + name);
    ++sequence;
  });
}

// AddServices: a Windows service for each SERVICE element. Its program is
// an installed file, and the installer registers a service through the
// component whose key path that file is; the ServiceControl row starts,
// stops and deletes it as the component is installed and removed.
#include <sstream>
#include <unordered_map>

#include "base/identifier.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "installer/record_helpers.h"

namespace {

// A program of its own process, as services built for one are.
constexpr int kOwnProcess = 0x10;
// A failed start is logged and, being vital, fails the install, which rolls
// back: a product whose service cannot run is not installed half.
constexpr int kNormalAndVital = 0x8001;

// ServiceControl's events on install and, shifted by four bits, on removal.
constexpr int kStart = 0x1;
constexpr int kStop = 0x2;
constexpr int kDelete = 0x8;
constexpr int kOnRemoval = 4;

struct StartChoice {
  const char* word;
  int startType;
};
constexpr StartChoice kStartChoices[] = {{"auto", 2}, {"demand", 3}, {"disabled", 4}};

// The service name is stored in formatted columns and is the row's key, so
// it keeps to the identifier characters: none the installer would expand,
// and none of the separators that services refuse.
constexpr std::size_t kMaxServiceName = 256;

}  // namespace

void CPackageBuilder::AddServices(const FileKeyTable& fileKeys, const std::string& path) {
  std::unordered_map<std::string, std::string> names;  // lower-cased NAME to its element
  ForEachElement(path, [&](const std::string& servicePath) {
    const std::string name = Text(servicePath + "/NAME");
    if (!IsIdentifier(name) || name.size() > kMaxServiceName)
      return ReportElementFailure(DescribeElement(servicePath + "/NAME"), name,
                                  "is no service name: a letter or _, then letters, digits, _ and ., up to 256");
    if (auto [other, isNew] = names.try_emplace(LowerCase(name), servicePath); !isNew)
      return ReportElementFailure(DescribeElement(servicePath + "/NAME"), name,
                                  "the SERVICE of " + DescribeElement(other->second) +
                                      " has the same NAME, for service names compare without case");

    const std::string start = Text(servicePath + "/START");
    int startType = 0;
    for (const StartChoice& choice : kStartChoices)
      if (EqualsCaseBlind(start.empty() ? "demand" : start, choice.word)) startType = choice.startType;
    if (startType == 0)
      return ReportElementFailure(DescribeElement(servicePath + "/START"), start,
                                  "is no START: auto, demand or disabled");

    // By default a service set to start with the system starts with its
    // install too, and every service is stopped and deleted with its
    // product.
    auto readEvents = [&](const std::string& element, const std::string& byDefault, int shift, int& events) {
      const std::string text = Count(servicePath + "/" + element) > 0 ? Text(servicePath + "/" + element) : byDefault;
      std::istringstream words(text);
      for (std::string word; words >> word;) {
        const int event = EqualsCaseBlind(word, "start")    ? kStart
                          : EqualsCaseBlind(word, "stop")   ? kStop
                          : EqualsCaseBlind(word, "delete") ? kDelete
                                                            : 0;
        if (event == 0) {
          ReportElementFailure(DescribeElement(servicePath + "/" + element), text,
                               "holds " + Quote(word) + ", which is none of start, stop and delete");
          return false;
        }
        events |= event << shift;
      }
      return true;
    };
    int events = 0;
    if (!readEvents("ONINSTALL", startType == 2 ? "start" : "", 0, events) ||
        !readEvents("ONUNINSTALL", "stop delete", kOnRemoval, events))
      return;

    const InstalledProgram program = FindInstalledProgram(fileKeys, servicePath + "/FILE", "the service's program");
    if (program.fileKey.empty()) return;
    std::string keyPath;
    FindByKey(database(), "select * from `Component` where `Component` = ?", {program.component},
              [&](MSIHANDLE, MSIHANDLE record) { keyPath = GetRecordString(record, 6); });
    if (keyPath != program.fileKey)
      return ReportElementFailure(DescribeElement(servicePath + "/FILE"), Text(servicePath + "/FILE"),
                                  "is not the key path of its component " + program.component +
                                      " (its first file), which the installer registers the service with: give "
                                      "the program a component of its own, or make it the component's first FILE");

    std::string displayName = Text(servicePath + "/DISPLAYNAME");
    if (displayName.empty()) displayName = name;
    MsiHandle installs = OpenTableView(database(), "ServiceInstall");
    if (!installs || !InsertRow(installs.get(), 13, [&](MSIHANDLE record) {
          MsiRecordSetStringA(record, 1, name.c_str());
          MsiRecordSetStringA(record, 2, name.c_str());
          MsiRecordSetStringA(record, 3, displayName.c_str());
          MsiRecordSetInteger(record, 4, kOwnProcess);
          MsiRecordSetInteger(record, 5, startType);
          MsiRecordSetInteger(record, 6, kNormalAndVital);
          MsiRecordSetStringA(record, 9, Text(servicePath + "/ACCOUNT").c_str());
          MsiRecordSetStringA(record, 11, Text(servicePath + "/ARGUMENTS").c_str());
          MsiRecordSetStringA(record, 12, program.component.c_str());
          MsiRecordSetStringA(record, 13, Text(servicePath + "/DESCRIPTION").c_str());
        }))
      ReportFailure(paths_.packagePath + ": cannot write the ServiceInstall row of the service " + name);
    if (events == 0) return;
    MsiHandle controls = OpenTableView(database(), "ServiceControl");
    if (!controls || !InsertRow(controls.get(), 6, [&](MSIHANDLE record) {
          MsiRecordSetStringA(record, 1, name.c_str());
          MsiRecordSetStringA(record, 2, name.c_str());
          MsiRecordSetInteger(record, 3, events);
          MsiRecordSetInteger(record, 5, 1);
          MsiRecordSetStringA(record, 6, program.component.c_str());
        }))
      ReportFailure(paths_.packagePath + ": cannot write the ServiceControl row of the service " + name);
  });
}

// The consistency rules of the sequence tables and custom actions: where
// actions that set folders run, the order of the standard actions, where
// older products are removed, valid custom action types, and duplicate
// sequence numbers.
#include <map>
#include <set>

#include "base/text.h"
#include "check/ice_checks.h"
#include "check/ice_support.h"

using namespace ice;

namespace {

// The actions of a sequence table by name, with their sequence numbers.
struct Sequence {
  // Borrowed, like the Row pointers in the map below, so the table must outlive the Sequence and
  // its rows must not move while it is in use.
  const PackageTable* table;
  // Keyed and ordered by name, not by number: a loop over the map visits the actions
  // alphabetically, and any question of position has to compare the stored numbers.
  std::map<std::string, std::pair<long long, const Row*>> actions;  // positive numbers only

  explicit Sequence(const PackageTable& t) : table(&t) {
    for (const Row& row : t.rows) {
      auto number = Number(t, row, "Sequence");
      // A row with no usable number, zero or a negative one is left out, so the checks treat its
      // action as not sequenced. When a name occurs twice, emplace keeps the first row and ignores
      // the later one.
      if (number && *number > 0) actions.emplace(Text(t, row, "Action"), std::pair{*number, &row});
    }
  }
  // Gives nullopt for an action that is absent or was left out by the constructor, so callers must
  // test the result before dereferencing it. The name is copied into a std::string because the
  // map's default comparator cannot look up a string_view.
  std::optional<long long> At(std::string_view action) const {
    auto found = actions.find(std::string(action));
    if (found == actions.end()) return std::nullopt;
    return found->second.first;
  }
};

// Decides which rules CheckIce27 applies to a table. A table with any other name is held to the
// user interface order and may contain no script actions.
bool ExecuteSequence(std::string_view table) {
  return table == "InstallExecuteSequence" || table == "AdminExecuteSequence" || table == "AdvtExecuteSequence";
}

// The actions that write the install script: they run between
// InstallInitialize and InstallFinalize, and only in the execute
// sequences.
const std::set<std::string, std::less<>>& ScriptActions() {
  // Built once, on the first call, and shared afterwards. Names must match exactly, including
  // case; an action missing from this list escapes the script rules of CheckIce27.
  static const std::set<std::string, std::less<>> kActions = {"AllocateRegistrySpace",
                                                              "BindImage",
                                                              "CreateFolders",
                                                              "CreateShortcuts",
                                                              "DeleteServices",
                                                              "DuplicateFiles",
                                                              "InstallFiles",
                                                              "InstallODBC",
                                                              "InstallServices",
                                                              "MoveFiles",
                                                              "PatchFiles",
                                                              "ProcessComponents",
                                                              "PublishComponents",
                                                              "PublishFeatures",
                                                              "PublishProduct",
                                                              "RegisterClassInfo",
                                                              "RegisterComPlus",
                                                              "RegisterExtensionInfo",
                                                              "RegisterFonts",
                                                              "RegisterMIMEInfo",
                                                              "RegisterProduct",
                                                              "RegisterProgIdInfo",
                                                              "RegisterTypeLibraries",
                                                              "RegisterUser",
                                                              "RemoveDuplicateFiles",
                                                              "RemoveEnvironmentStrings",
                                                              "RemoveFiles",
                                                              "RemoveFolders",
                                                              "RemoveIniValues",
                                                              "RemoveODBC",
                                                              "RemoveRegistryValues",
                                                              "RemoveShortcuts",
                                                              "SelfRegModules",
                                                              "SelfUnregModules",
                                                              "StartServices",
                                                              "StopServices",
                                                              "UnpublishComponents",
                                                              "UnpublishFeatures",
                                                              "UnregisterClassInfo",
                                                              "UnregisterComPlus",
                                                              "UnregisterExtensionInfo",
                                                              "UnregisterFonts",
                                                              "UnregisterMIMEInfo",
                                                              "UnregisterProgIdInfo",
                                                              "UnregisterTypeLibraries",
                                                              "WriteEnvironmentStrings",
                                                              "WriteIniValues",
                                                              "WriteRegistryValues"};
  return kActions;
}

}  // namespace

// Takes each custom action that sets a folder and looks it up in each sequence table, comparing
// its number with that of CostFinalize there. An action sequenced in two tables is judged
// separately in each and can give two findings.
void CheckIce12(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& actions = tables["CustomAction"];
  const PackageTable& directories = tables["Directory"];
  for (const Row& row : actions.rows) {
    // The low six bits hold the base kind and the higher bits are option flags, which must be
    // masked off before comparing. For example, 307 is 0x133, and masking leaves 0x33, which is
    // 51.
    long long type = Bits(actions, row, "Type") & 0x3F;
    if (type != 35 && type != 51) continue;
    const std::string& action = Text(actions, row, "Action");
    const std::string& source = Text(actions, row, "Source");
    // Type 51 sets a property, and that changes a folder only when the property's name is also a
    // key of the Directory table. Type 35 is meant to name a folder, so for it a missing key is an
    // error in itself.
    bool setsFolder = directories.Holds("Directory", source);
    if (type == 35 && !setsFolder) {
      Report(findings, "ICE12", Severity::Error, actions, row, "Source",
             "Folder " + Quote(source) + " of the action " + Quote(action) + " not found in the Directory table");
      continue;
    }
    // Only type 51 gets here without a folder. It sets an ordinary property, which may run on
    // either side of CostFinalize.
    if (!setsFolder) continue;
    for (std::string_view name : SequenceTables()) {
      Sequence sequence(tables[name]);
      auto at = sequence.actions.find(action);
      if (at == sequence.actions.end()) continue;
      auto costFinalize = sequence.At("CostFinalize");
      const Row& sequenced = *at->second.second;
      // Without CostFinalize there is no number to compare with, and the optional must not be
      // dereferenced below, so this table gets its own finding and the loop moves on.
      if (!costFinalize) {
        Report(findings, "ICE12", Severity::Error, *sequence.table, sequenced, "Sequence",
               "CostFinalize missing from the sequence table " + Quote(name) + ", which runs " + Quote(action));
        continue;
      }
      long long number = at->second.first;
      std::string where = "Sequence " + Quote(std::to_string(number)) + " of " + Quote(action) + " comes ";
      std::string cf = " (CF@" + std::to_string(*costFinalize) + ")";
      // Type 35 changes the path of a folder that CostFinalize has already resolved, while type 51
      // sets a property that CostFinalize reads when it resolves folders. An equal number fails
      // both ways: with CostFinalize at 1000, type 35 passes from 1001 on and type 51 passes up to
      // 999.
      if (type == 35 && number <= *costFinalize)
        Report(findings, "ICE12", Severity::Error, *sequence.table, sequenced, "Sequence",
               where + "before CostFinalize in the " + std::string(name) + " table; it must come after" + cf);
      else if (type == 51 && number >= *costFinalize)
        Report(findings, "ICE12", Severity::Error, *sequence.table, sequenced, "Sequence",
               where + "after CostFinalize in the " + std::string(name) + " table; it must come before" + cf);
    }
  }
}

// Makes two passes over each table that is present: first the relative order of the standard
// actions, then the place of the actions that write the install script.
void CheckIce27(const PackageTables& tables, std::vector<Finding>& findings) {
  // The order of the elements is itself the rule, so a new name must be inserted at its proper
  // place in the chain.
  static const std::vector<std::string_view> kExecuteOrder = {
      "CostInitialize", "FileCost", "CostFinalize", "InstallValidate", "InstallInitialize", "InstallFinalize"};
  static const std::vector<std::string_view> kUIOrder = {"CostInitialize", "FileCost", "CostFinalize", "ExecuteAction"};
  for (std::string_view name : SequenceTables()) {
    const PackageTable& table = tables[name];
    if (!table.present) continue;
    Sequence sequence(table);
    bool execute = ExecuteSequence(name);
    // Each standard action of the chain after the one before it.
    std::string previous;
    long long previousAt = 0;
    for (std::string_view action : execute ? kExecuteOrder : kUIOrder) {
      auto at = sequence.actions.find(std::string(action));
      // An absent action is skipped without a finding and leaves previous as it was. If FileCost
      // is missing, CostFinalize is compared with CostInitialize instead.
      if (at == sequence.actions.end()) continue;
      if (!previous.empty() && at->second.first <= previousAt)
        Report(findings, "ICE27", Severity::Error, table, *at->second.second, "Sequence",
               Quote(action) + " action in the " + std::string(name) + " table in the wrong place: at " +
                   std::to_string(at->second.first) + ", it must come after " + previous + " (" +
                   std::to_string(previousAt) + ")");
      // The chain moves on even after a finding, so one misplaced action does not make its
      // successors fail too. With FileCost at 900, CostFinalize at 850 and InstallValidate at 870,
      // only CostFinalize is reported, because 870 is then compared with 850.
      previous = std::string(action);
      previousAt = at->second.first;
    }
    auto initialize = sequence.At("InstallInitialize"), finalize = sequence.At("InstallFinalize");
    for (const auto& [action, entry] : sequence.actions) {
      if (!ScriptActions().count(action)) continue;
      // Outside the execute sequences the action is wrong at any number, so it gets this one
      // finding and its position is not examined.
      if (!execute) {
        Report(findings, "ICE27", Severity::Error, table, *entry.second, "Sequence",
               Quote(action) + " action is not allowed in the " + std::string(name) +
                   " table; it runs only in an execute sequence");
        continue;
      }
      // Both ends are exclusive, and a missing end makes the test false. With InstallInitialize at
      // 1500 and InstallFinalize at 6600, 4000 passes but 1500 and 6600 do not; if either action
      // is absent, each script action in the table is reported.
      bool inScript = initialize && finalize && entry.first > *initialize && entry.first < *finalize;
      if (!inScript)
        Report(findings, "ICE27", Severity::Error, table, *entry.second, "Sequence",
               Quote(action) + " action in the " + std::string(name) + " table in the wrong place: at " +
                   std::to_string(entry.first) + ", it must come between InstallInitialize and InstallFinalize");
    }
  }
}

// Works out four permitted places for RemoveExistingProducts and warns only when its number fits
// none of them. A table that does not sequence the action has nothing to check.
void CheckIce63(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& table = tables["InstallExecuteSequence"];
  Sequence sequence(table);
  auto found = sequence.actions.find("RemoveExistingProducts");
  if (found == sequence.actions.end()) return;
  long long at = found->second.first;
  auto validate = sequence.At("InstallValidate"), initialize = sequence.At("InstallInitialize"),
       finalize = sequence.At("InstallFinalize"), execute = sequence.At("InstallExecute"),
       executeAgain = sequence.At("InstallExecuteAgain");
  // The lambda is called on the spot. A missing bound gives false, so this place is simply
  // unavailable when InstallValidate or InstallInitialize is not sequenced.
  bool between = [&](std::optional<long long> low, std::optional<long long> high) {
    return low && high && at > *low && at < *high;
  }(validate, initialize);
  // Right after InstallInitialize: no other action between them.
  bool rightAfter = initialize && at > *initialize;
  // Any action numbered strictly between the two spoils this place. With InstallInitialize at 1500
  // and ProcessComponents at 1505, removal at 1501 qualifies but removal at 1510 does not. An
  // action sharing the removal's own number does not count as between.
  if (rightAfter)
    for (const auto& [action, entry] : sequence.actions)
      if (entry.first > *initialize && entry.first < at) rightAfter = false;
  // Either execute action can serve as the lower bound, so being after one of them is enough, but
  // InstallFinalize must exist as the upper bound.
  bool afterExecute =
      finalize && ((execute && at > *execute) || (executeAgain && at > *executeAgain)) && at < *finalize;
  bool afterFinalize = finalize && at > *finalize;
  if (!(between || rightAfter || afterExecute || afterFinalize))
    Report(findings, "ICE63", Severity::Warning, table, *found->second.second, "Sequence",
           "RemoveExistingProducts at " + std::to_string(at) +
               " is sequenced in the wrong place: it must come between InstallValidate and InstallInitialize, "
               "right after InstallInitialize, between InstallExecute (or InstallExecuteAgain) and InstallFinalize, "
               "or after InstallFinalize");
}

// Gives each row at most one finding: the type is not a number, the number is not a valid type, or
// the flags of a valid type do not fit together.
void CheckIce68(const PackageTables& tables, std::vector<Finding>& findings) {
  // The source and target kinds the installer runs (Type & 0x3F).
  static const std::set<long long> kBaseTypes = {1,  2,  5,  6,  7,  17, 18, 19, 21, 22,
                                                 23, 34, 35, 37, 38, 39, 50, 51, 53, 54};
  // The base kinds that run script code, the only ones for which the 64-bit script flag is
  // accepted below. Each must also be in kBaseTypes, or it is rejected before the flag matters.
  static const std::set<long long> kScripts = {5, 6, 21, 22, 37, 38, 53, 54};
  // Flag bits above the six of the base kind. A type of 3073 is 0xC01: base 1 with both the
  // in-script and the no-impersonate flag.
  constexpr long long kInScript = 0x400, kNoImpersonate = 0x800, k64BitScript = 0x1000;
  const PackageTable& actions = tables["CustomAction"];
  for (const Row& row : actions.rows) {
    auto type = Number(actions, row, "Type");
    const std::string& action = Text(actions, row, "Action");
    if (!type) {
      Report(findings, "ICE68", Severity::Error, actions, row, "Type",
             "Invalid custom action type for action " + Quote(action) + ": the type is no number");
      continue;
    }
    long long base = *type & 0x3F;
    // The range test is needed because masking a negative or oversized number can still yield a
    // known base. By the flag rules, 4102 (0x1006, base 6) passes while 4098 (0x1002, base 2)
    // fails, and 1074 (0x432, base 50) passes while 1075 (0x433, base 51) fails.
    bool valid = *type >= 0 && *type <= 0xFFFF && kBaseTypes.count(base) &&
                 (!(*type & k64BitScript) || kScripts.count(base)) &&
                 // Setting a property or folder, or failing with a message, cannot be deferred.
                 (!(*type & kInScript) || (base != 19 && base != 35 && base != 51));
    if (!valid) {
      Report(findings, "ICE68", Severity::Error, actions, row, "Type",
             "Invalid custom action type for action " + Quote(action) + ": " + std::to_string(*type) +
                 " is not a valid action type");
      continue;
    }
    // Impersonation can be switched off only for deferred actions, so the flag has no effect on
    // its own: 2049 (0x801) is warned about, 3073 (0xC01) is not.
    if ((*type & kNoImpersonate) && !(*type & kInScript))
      Report(findings, "ICE68", Severity::Warning, actions, row, "Type",
             "Even though custom action " + Quote(action) +
                 " is marked to be elevated (with attribute msidbCustomActionTypeNoImpersonate), it will not be run "
                 "with elevated privileges because it's not deferred (with attribute msidbCustomActionTypeInScript)");
  }
}

// Looks for shared numbers within each sequence table, then checks that four publishing and
// registering actions appear in InstallExecuteSequence together.
void CheckIce82(const PackageTables& tables, std::vector<Finding>& findings) {
  for (std::string_view name : SequenceTables()) {
    const PackageTable& table = tables[name];
    std::map<long long, std::string> first;
    for (const Row& row : table.rows) {
      auto number = Number(table, row, "Sequence");
      // Rows without a positive number have no place in the order, so they may share a value
      // freely.
      if (!number || *number <= 0) continue;
      // When the number is already taken, emplace leaves the map alone and returns the earlier
      // entry. If A, B and C all stand at 100, B and C are reported and both findings name A.
      auto [at, fresh] = first.emplace(*number, Text(table, row, "Action"));
      if (!fresh)
        Report(findings, "ICE82", Severity::Warning, table, row, "Sequence",
               "This action " + Quote(Text(table, row, "Action")) + " has duplicate sequence number " +
                   std::to_string(*number) + " in the table " + std::string(name) + " (the number of " +
                   Quote(at->second) + ")");
    }
  }
  const PackageTable& execute = tables["InstallExecuteSequence"];
  // An absent table would otherwise look like one that lacks all four actions and draw the warning
  // below.
  if (!execute.present) return;
  std::string present, missing;
  // Each name is added to one of the two lists with a leading space, so the lists can follow the
  // colon in the messages directly. Only the name is tested here, not the sequence number.
  for (const char* action : {"PublishFeatures", "PublishProduct", "RegisterProduct", "RegisterUser"})
    (execute.Holds("Action", action) ? present : missing) += std::string(" ") + action;
  // All four present gives no finding, a mixture is an error, and none at all is only a warning.
  if (!present.empty() && !missing.empty())
    Report(findings, "ICE82", Severity::Error, "InstallExecuteSequence", "", "Action",
           "The InstallExecuteSequence should either contain all of the actions mentioned below or none of them. "
           "Actions present:" +
               present + ". Actions missing:" + missing);
  else if (present.empty())
    Report(findings, "ICE82", Severity::Warning, "InstallExecuteSequence", "", "Action",
           "The InstallExecuteSequence table does not contain the set of actions mentioned below. Actions missing:" +
               missing);
}

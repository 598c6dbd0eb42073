// The list of the consistency rules, ordered by number.
#include "check/ice_rule.h"

#include "check/ice_checks.h"

namespace {

// Ties each rule's number to the function that checks it, to the worst severity that function
// gives and to a one-line summary, and hands the rows out through IceRules(). A caller walks the
// rows and calls check with the loaded tables and one vector of findings, so the order of rows is
// also the order of findings. The number stands here and again in the check's own Report calls, as
// in CheckIce15, and the two must agree because findings are matched to a rule by that text.
// CheckIce65 reports both an error and a warning, so its row says Error. A new row goes in at its
// number's place.
const IceRule kRules[] = {
    {"ICE06", Finding::Severity::Error, "every column the _Validation table describes exists in its table", CheckIce06},
    {"ICE07", Finding::Severity::Error, "fonts install into the FontsFolder", CheckIce07},
    {"ICE08", Finding::Severity::Error, "no two components share a ComponentId", CheckIce08},
    {"ICE09", Finding::Severity::Warning, "components that install into the system folder are permanent", CheckIce09},
    {"ICE12", Finding::Severity::Error, "custom actions that set a folder run after CostFinalize, those that set a folder's property before it", CheckIce12},
    {"ICE15", Finding::Severity::Error, "a MIME type and its extension name each other", CheckIce15},
    {"ICE17", Finding::Severity::Error, "controls' bitmaps and icons are Binary rows; lists and option groups have their entries", CheckIce17},
    {"ICE18", Finding::Severity::Error, "a component whose key path is its folder creates that folder (CreateFolder)", CheckIce18},
    {"ICE19", Finding::Severity::Error, "advertised components have a ComponentId and a file as key path", CheckIce19},
    {"ICE20", Finding::Severity::Error, "the interface has its error dialog and its exit, user exit and fatal error dialogs", CheckIce20},
    {"ICE21", Finding::Severity::Error, "every component belongs to a feature", CheckIce21},
    {"ICE24", Finding::Severity::Error, "ProductCode, ProductVersion and ProductLanguage are valid", CheckIce24},
    {"ICE27", Finding::Severity::Error, "standard actions are in order and script actions between InstallInitialize and InstallFinalize", CheckIce27},
    {"ICE30", Finding::Severity::Error, "no two components install a file to the same path", CheckIce30},
    {"ICE31", Finding::Severity::Error, "text styles that controls use are in the TextStyle table", CheckIce31},
    {"ICE32", Finding::Severity::Error, "a column that names a key has the key's type and size", CheckIce32},
    {"ICE33", Finding::Severity::Warning, "registry rows that belong in the Class, AppId, TypeLib, MIME or Extension tables", CheckIce33},
    {"ICE34", Finding::Severity::Error, "option groups' properties have a default value", CheckIce34},
    {"ICE35", Finding::Severity::Error, "components that may run from source hold no compressed file", CheckIce35},
    {"ICE38", Finding::Severity::Error, "components in the user's profile have an HKCU key path", CheckIce38},
    {"ICE40", Finding::Severity::Warning, "REINSTALLMODE is not set; a RemoveIniFile tag deletion names its value", CheckIce40},
    {"ICE43", Finding::Severity::Error, "components with non-advertised shortcuts in the user's profile have an HKCU key path", CheckIce43},
    {"ICE44", Finding::Severity::Error, "NewDialog, SpawnDialog and SpawnWaitDialog events name a dialog", CheckIce44},
    {"ICE45", Finding::Severity::Error, "no reserved attribute bits are set", CheckIce45},
    {"ICE46", Finding::Severity::Warning, "properties in conditions are not spelt like a defined property in another case", CheckIce46},
    {"ICE47", Finding::Severity::Error, "a feature holds at most 1600 components (817 for older installers)", CheckIce47},
    {"ICE48", Finding::Severity::Warning, "directories have no hard-coded path", CheckIce48},
    {"ICE50", Finding::Severity::Error, "advertised shortcuts' icons exist and have the key file's extension", CheckIce50},
    {"ICE52", Finding::Severity::Warning, "AppSearch properties are public", CheckIce52},
    {"ICE57", Finding::Severity::Error, "a component does not mix per-user and per-machine data", CheckIce57},
    {"ICE59", Finding::Severity::Error, "advertised shortcuts' features hold their components", CheckIce59},
    {"ICE61", Finding::Severity::Error, "the Upgrade table's properties are public and secure, its versions valid, it removes only older versions", CheckIce61},
    {"ICE63", Finding::Severity::Warning, "RemoveExistingProducts is sequenced where the installer allows it", CheckIce63},
    {"ICE64", Finding::Severity::Error, "folders in the user's profile are removed on uninstall (RemoveFile)", CheckIce64},
    {"ICE65", Finding::Severity::Error, "environment values have their separators in place", CheckIce65},
    {"ICE67", Finding::Severity::Warning, "non-advertised shortcuts target a file of their own component", CheckIce67},
    {"ICE68", Finding::Severity::Error, "custom action types are valid", CheckIce68},
    {"ICE69", Finding::Severity::Warning, "formatted text names files and components of its own row's component", CheckIce69},
    {"ICE70", Finding::Severity::Error, "numeric registry values are numbers", CheckIce70},
    {"ICE71", Finding::Severity::Error, "the Media table has a disk 1", CheckIce71},
    {"ICE80", Finding::Severity::Error, "64-bit components install into 64-bit folders, 32-bit ones into 32-bit folders", CheckIce80},
    {"ICE82", Finding::Severity::Error, "no two actions of a sequence share a number; the four publishing actions come together", CheckIce82},
    {"ICE90", Finding::Severity::Warning, "shortcuts in the user's profile are not in a folder named by a public property", CheckIce90},
    {"ICE91", Finding::Severity::Warning, "files, .ini files and shortcuts in folders of one user only", CheckIce91},
    {"ICE99", Finding::Severity::Error, "no directory is named like an installer property", CheckIce99},
};

}  // namespace

// The span takes its length from the array, so a new row reaches the callers with no count to
// adjust. It owns nothing and points at kRules, which lives as long as the program, so a caller
// may keep the span or the string views in its rows. For the same reason iterators from two
// separate calls belong to one array and may be compared, as the test does when it looks a rule up
// between IceRules().begin() and IceRules().end(). The rows are const, so a caller can't change a
// severity or a check for the others.
std::span<const IceRule> IceRules() { return kRules; }

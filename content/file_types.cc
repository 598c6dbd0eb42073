// AddFileTypes: the file types a product opens, written as the Registry rows
// of HKEY_CLASSES_ROOT that a double-click reads: the extension names its
// ProgId, and the ProgId its description, icon and verbs' command lines.
// The installer's Extension, ProgId and Verb tables are advertisement
// tables: their command lines carry a descriptor that makes every
// double-click check the feature first, and they are published with it.
// A product installed as ours are, not advertised, writes the plain rows,
// which its component removes again with the product.
#include <unordered_map>
#include <unordered_set>

#include "base/identifier.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "installer/record_helpers.h"
#include "registry/registry_rows.h"

namespace {

constexpr int kClassesRoot = 0;

// Extensions and verbs become key names and parts of Registry keys: letters,
// digits and _ (an extension may start with a digit, as 7z does).
bool IsPlainWord(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c == '.' || !IsIdentifierCharacter(c)) return false;
  return true;
}

// A ProgId as the installer's documentation describes it: a letter first,
// then letters, digits and periods, at most 39 characters.
bool IsProgId(const std::string& text) {
  if (text.empty() || text.size() > 39 || !IsIdentifier(text) || text[0] == '_') return false;
  for (char c : text)
    if (c == '_') return false;
  return true;
}

}  // namespace

void CPackageBuilder::AddFileTypes(const FileKeyTable& fileKeys, const std::string& path) {
  std::unordered_map<std::string, std::string> extensions;  // lower-cased, to their element
  std::unordered_set<std::string> progIds;                  // lower-cased
  MsiHandle view;
  ForEachElement(path, [&](const std::string& typePath) {
    std::string extension = Text(typePath + "/EXTENSION");
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    if (!IsPlainWord(extension))
      return ReportElementFailure(DescribeElement(typePath + "/EXTENSION"), Text(typePath + "/EXTENSION"),
                                  "is no file name extension: letters, digits and _, after an optional dot");
    if (auto [other, isNew] = extensions.try_emplace(LowerCase(extension), typePath); !isNew)
      return ReportElementFailure(DescribeElement(typePath + "/EXTENSION"), Text(typePath + "/EXTENSION"),
                                  "the FILETYPE of " + DescribeElement(other->second) +
                                      " has the same extension, for extensions compare without case");
    const std::string progId = Text(typePath + "/PROGID");
    if (!IsProgId(progId))
      return ReportElementFailure(DescribeElement(typePath + "/PROGID"), progId,
                                  "is no ProgId: a letter, then letters, digits and periods, up to 39");
    struct Verb {
      std::string elementPath, name, text, arguments;
    };
    std::vector<Verb> verbs;
    ForEachElement(typePath + "/VERB", [&](const std::string& verbPath) {
      verbs.push_back({verbPath, Text(verbPath + "/NAME"), Text(verbPath + "/TEXT"),
                       Count(verbPath + "/ARGUMENTS") > 0 ? Text(verbPath + "/ARGUMENTS") : "\"%1\""});
    });
    if (verbs.empty()) verbs.push_back({typePath, "open", "", "\"%1\""});
    std::unordered_set<std::string> verbNames;
    for (const Verb& verb : verbs) {
      if (!IsPlainWord(verb.name))
        return ReportElementFailure(DescribeElement(verb.elementPath + "/NAME"), verb.name,
                                    "is no verb: letters, digits and _, such as open or edit");
      if (!verbNames.insert(LowerCase(verb.name)).second)
        return ReportElementFailure(DescribeElement(verb.elementPath + "/NAME"), verb.name,
                                    "is a verb of this FILETYPE already, for verbs compare without case");
    }

    const InstalledProgram program = FindInstalledProgram(fileKeys, typePath + "/FILE", "the file type's program");
    if (program.fileKey.empty()) return;
    InstalledProgram icon = program;
    if (Count(typePath + "/ICON") > 0) icon = FindInstalledProgram(fileKeys, typePath + "/ICON", "the icon");
    if (icon.fileKey.empty()) return;

    if (!view) view = OpenTableView(database(), "Registry");
    auto write = [&](const std::string& key, const std::string& keyPath, const std::string& value) {
      if (!view || !InsertRegistryRow(view.get(), key, kClassesRoot, keyPath, "", value, program.component))
        ReportFailure(paths_.packagePath + ": cannot write the Registry row " + key + " of the file type ." +
                      extension);
    };
    write("Extension_" + extension, "." + extension, progId);
    // File types that share a ProgId share the first one's description,
    // icon and verbs.
    if (!progIds.insert(LowerCase(progId)).second) return;
    const std::string progIdKey = "ProgId_" + progId;
    if (std::string description = Text(typePath + "/DESCRIPTION"); !description.empty())
      write(progIdKey, progId, description);
    write(progIdKey + "_Icon", progId + "\\DefaultIcon", "[#" + icon.fileKey + "],0");
    for (const Verb& verb : verbs) {
      if (!verb.text.empty()) write(progIdKey + "_" + verb.name, progId + "\\shell\\" + verb.name, verb.text);
      write(progIdKey + "_" + verb.name + "_command", progId + "\\shell\\" + verb.name + "\\command",
            "\"[#" + program.fileKey + "]\"" + (verb.arguments.empty() ? "" : " " + verb.arguments));
    }
  });
}

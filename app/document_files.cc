// The document's install tree walked as the build pass names its folders:
// a top DIRECTORY is NAME and VERSION, the folders inside it their NAMEs;
// fonts go into the fonts folder.
#include "app/document_files.h"

#include <functional>

#include "base/text.h"
#include "document/xml_document.h"

// Builds the map in one pass over the install tree and one over the fonts, with the helpers below
// sharing `sources` and `document` by reference. A document that fails to load gives the empty
// map, not an error.
std::map<std::string, std::string> FileSourcesOfDocument(const std::string& documentPath,
                                                         const DocumentVariables& variables) {
  std::map<std::string, std::string> sources;
  Result<DocumentRef> loaded = XmlDocument::Load(documentPath, variables);
  if (!loaded) return sources;
  const DocumentRef& document = *loaded;
  // A node that cannot be read counts as empty text, so the walk goes on.
  auto text = [&](const std::string& path) {
    Result<std::string> value = GetNodeText(document, path);
    return value ? *value : std::string();
  };
  // Positions in a path count from 1, as in XPath. A failed count ends the loop before the first
  // visit, so it acts like an empty list.
  auto forEach = [&](const std::string& listPath, const std::function<void(const std::string&)>& visit) {
    Result<int> count = CountNodes(document, listPath);
    for (int i = 1; count && i <= *count; ++i) visit(listPath + "[" + std::to_string(i) + "]");
  };
  // try_emplace keeps the first entry: when two elements give the same lower-cased path, the line
  // of the earlier one stays.
  auto note = [&](const std::string& installedPath, const std::string& elementPath) {
    sources.try_emplace(LowerCase(installedPath),
                        documentPath + ":" + std::to_string(GetNodeLine(document, elementPath)));
  };
  // A std::function, since the lambda calls itself by name and an `auto` variable cannot be used
  // in its own initializer.
  std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& directoryPath,
                                                                         const std::string& folder) {
    forEach(directoryPath + "/FILE",
            [&](const std::string& filePath) { note(folder + "\\" + text(filePath + "/NAME"), filePath); });
    forEach(directoryPath + "/DIRECTORY",
            [&](const std::string& childPath) { walk(childPath, folder + "\\" + text(childPath + "/NAME")); });
  };
  // NAME "Sample Notes" and VERSION "1.0" give the top folder "Sample Notes 1.0", and a file in
  // its folder docs is noted as "sample notes 1.0\docs\guide.txt". Without a version no blank is
  // added.
  const std::string version = text("/KALVENSTOKE/HEADER/VERSION");
  forEach("/KALVENSTOKE/INSTALL/DIRECTORY", [&](const std::string& topPath) {
    const std::string name = text(topPath + "/NAME");
    walk(topPath, version.empty() ? name : name + " " + version);
  });
  forEach("/KALVENSTOKE/SUPPORTFILES/FONT",
          [&](const std::string& fontPath) { note("FontsFolder\\" + text(fontPath + "/NAME"), fontPath); });
  return sources;
}

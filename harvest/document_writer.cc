// Writing the harvested folder as a description document.
#include "harvest/document_writer.h"

#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "content/directory_keys.h"
#include "installer/name_based_guid.h"

namespace {

// The element text: XML's markup characters as references, and "${" so
// that it reads as itself where the document's variables are expanded.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '$':
        // Only a "$" directly before "{" is doubled; the brace follows in the next round. "${x}"
        // becomes "$${x}", while "$5" and a "$" at the end stay as they are.
        escaped += i + 1 < text.size() && text[i + 1] == '{' ? "$$" : "$";
        break;
      default:
        escaped += text[i];
    }
  }
  return escaped;
}

// Collected while the folders are written, because the COMPONENT and FEATURECOMPONENT elements
// come after the whole directory tree.
struct HarvestedComponent {
  std::string name;
  std::string directoryKeyText;
  std::string guid;
};

// Builds the document in `text_` in one pass from top to bottom. It serves a single Write: the
// text is moved out at the end and the component list is not cleared.
class Writer {
 public:
  Writer(const HarvestHeader& header, const HarvestOptions& options) : header_(header), options_(options) {}

  std::string Write(const HarvestedFolder& tree) {
    const int installDepth = options_.fragment ? 0 : 1;
    if (!options_.fragment) {
      Line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
      Line(0, "<KALVENSTOKE>");
      Line(1, "<HEADER>");
      Leaf(2, "NAME", header_.name);
      Leaf(2, "VERSION", header_.version);
      if (!header_.manufacturer.empty()) Leaf(2, "MANUFACTURER", header_.manufacturer);
      // A product code that was given wins; otherwise it is derived, so the same upgrade code and
      // version give the same product code on each run.
      Leaf(
          2, "PRODUCTCODE",
          header_.productCode.empty() ? DerivedProductCode(header_.upgradeCode, header_.version) : header_.productCode);
      Leaf(2, "UPGRADECODE", header_.upgradeCode);
      if (!header_.packageCode.empty()) Leaf(2, "PACKAGECODE", header_.packageCode);
      Line(1, "</HEADER>");
    }
    Line(installDepth, "<INSTALL>");
    // Has to run before the two loops below, since walking the tree is what fills `components_`.
    Folder(installDepth + 1, tree, JoinPath(options_.localPath, tree.name), "", /*top=*/true);
    for (const HarvestedComponent& component : components_) {
      Line(installDepth + 1, "<COMPONENT>");
      Leaf(installDepth + 2, "NAME", component.name);
      Leaf(installDepth + 2, "DIRECTORY", component.directoryKeyText);
      Leaf(installDepth + 2, "GUID", component.guid);
      Line(installDepth + 1, "</COMPONENT>");
    }
    Line(installDepth + 1, "<FEATURE>");
    Leaf(installDepth + 2, "NAME", options_.feature);
    Leaf(installDepth + 2, "TITLE", header_.name.empty() ? options_.feature : header_.name);
    Leaf(installDepth + 2, "LEVEL", "1");
    Line(installDepth + 1, "</FEATURE>");
    // Ties each collected component to the one feature, by the same names as in the COMPONENT
    // elements above.
    for (const HarvestedComponent& component : components_) {
      Line(installDepth + 1, "<FEATURECOMPONENT>");
      Leaf(installDepth + 2, "FEATURE", options_.feature);
      Leaf(installDepth + 2, "COMPONENT", component.name);
      Line(installDepth + 1, "</FEATURECOMPONENT>");
    }
    Line(installDepth, "</INSTALL>");
    if (!options_.fragment) Line(0, "</KALVENSTOKE>");
    return std::move(text_);
  }

 private:
  // `sourceFolder` is the folder's path on the build machine as the build
  // pass joins it, whose flattened form is its directory's key text;
  // `relative` its path below the harvested folder.
  void Folder(int depth, const HarvestedFolder& folder, const std::string& sourceFolder, const std::string& relative,
              bool top) {
    // Flattening changes its argument, so it works on a copy: `sourceFolder` is still needed
    // unflattened to join the children's paths.
    std::string keyText = sourceFolder;
    FlattenPath(keyText);
    Line(depth, "<DIRECTORY>");
    if (top) Leaf(depth + 1, "LOCALPATH", options_.localPath);
    Leaf(depth + 1, "NAME", folder.name);
    // The folder's own component holds its other files; an empty folder
    // gets one too, so that the installer makes it.
    std::string folderComponent;
    // Becomes true once a file has no component of its own. With app.exe and readme.txt, the
    // program gets its own and the text file makes the folder need one.
    bool folderHoldsFiles = false;
    for (const HarvestedFile& file : folder.files)
      folderHoldsFiles = folderHoldsFiles || !(options_.componentPerFile || IsProgramOrLibrary(file.name));
    // A folder with only subfolders, or only programs, gets no component here. The top folder has
    // an empty relative path and uses "/", which no file's relative path equals.
    if (folderHoldsFiles || (folder.files.empty() && folder.folders.empty()))
      folderComponent = AddComponent(keyText, relative.empty() ? "/" : relative);
    for (const HarvestedFile& file : folder.files) {
      const std::string fileRelative = relative.empty() ? file.name : relative + "/" + file.name;
      // `folderComponent` is never empty where it is used: the test here is the one that set
      // `folderHoldsFiles`.
      const std::string component = options_.componentPerFile || IsProgramOrLibrary(file.name)
                                        ? AddComponent(keyText, fileRelative)
                                        : folderComponent;
      Line(depth + 1, "<FILE>");
      Leaf(depth + 2, "NAME", file.name);
      Leaf(depth + 2, "SIZE", std::to_string(file.size));
      Leaf(depth + 2, "COMPONENT", component);
      Line(depth + 1, "</FILE>");
    }
    // Children are nested inside this DIRECTORY element, and `top` is false for them, so LOCALPATH
    // is written once, on the outermost folder.
    for (const HarvestedFolder& child : folder.folders)
      Folder(depth + 1, child, JoinPath(sourceFolder, child.name),
             relative.empty() ? child.name : relative + "/" + child.name, false);
    Line(depth, "</DIRECTORY>");
  }

  // A component's name is made from its code: an identifier of the
  // installer's, unique wherever the code is, and as stable.
  std::string AddComponent(const std::string& keyText, const std::string& relativePath) {
    const std::string guid = ComponentCode(header_.upgradeCode, relativePath);
    // Installer identifiers may not start with a digit or contain braces or hyphens, so the code
    // is stripped and put behind "C_".
    std::string name = "C_";
    for (char c : guid)
      if (c != '{' && c != '}' && c != '-') name += c;
    components_.push_back({name, keyText, guid});
    return name;
  }

  // Indents by two spaces a level and writes `text` unescaped; values from outside go through
  // Leaf, which escapes them.
  void Line(int depth, const std::string& text) {
    text_.append(2 * static_cast<std::size_t>(depth), ' ');
    text_ += text;
    text_ += '\n';
  }
  void Leaf(int depth, const std::string& element, const std::string& value) {
    Line(depth, Concatenate({"<", element, ">", Escape(value), "</", element, ">"}));
  }

  // Held by reference, so both must outlive the writer.
  const HarvestHeader& header_;
  const HarvestOptions& options_;
  std::vector<HarvestedComponent> components_;
  std::string text_;
};

}  // namespace

// Only what follows the last dot counts, in any case: "Setup.EXE" is a program, "app.exe.bak" is
// not, and a name without a dot never is.
bool IsProgramOrLibrary(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = LowerCase(fileName.substr(dot + 1));
  for (const char* programExtension : {"exe", "dll", "ocx", "sys", "cpl", "scr", "drv", "com", "efi"})
    if (extension == programExtension) return true;
  return false;
}

// The code depends on nothing but these two values, with case evened out: "Bin/App.exe" and
// "bin/app.exe" get the same code. Changing the prefix, the separators or the case handling would
// give existing components new codes.
std::string ComponentCode(const std::string& upgradeCode, const std::string& relativePath) {
  return NameBasedGuid(Concatenate({"component\n", UpperCase(upgradeCode), "\n", LowerCase(relativePath)}));
}

// The "product" prefix keeps these inputs apart from those of components. The version is used as
// written, so "1.0" and "1.0.0" are different inputs.
std::string DerivedProductCode(const std::string& upgradeCode, const std::string& version) {
  return NameBasedGuid(Concatenate({"product\n", UpperCase(upgradeCode), "\n", version}));
}

std::string WriteHarvestDocument(const HarvestedFolder& tree, const HarvestHeader& header,
                                 const HarvestOptions& options) {
  return Writer(header, options).Write(tree);
}

// Include files, expanded by hand rather than by libxml2's XInclude engine:
// every href is checked before its file is opened, nested includes too, and
// the included file is read by the document's own safe parser.
#include "document/includes.h"

#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "base/text.h"

namespace {

constexpr char kXIncludeNamespace[] = "http://www.w3.org/2001/XInclude";
constexpr char kOldXIncludeNamespace[] = "http://www.w3.org/2003/XInclude";
// Far beyond any product's layout; ends a chain that would not end.
constexpr std::size_t kMaxIncludeDepth = 16;

std::string Chars(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

bool IsInclude(xmlNodePtr node) {
  if (node->type != XML_ELEMENT_NODE || !node->ns || Chars(node->name) != "include") return false;
  const std::string ns = Chars(node->ns->href);
  return ns == kXIncludeNamespace || ns == kOldXIncludeNamespace;
}

void CollectIncludes(xmlNodePtr node, std::vector<xmlNodePtr>& includes) {
  for (; node; node = node->next) {
    if (IsInclude(node))
      includes.push_back(node);
    else if (node->type == XML_ELEMENT_NODE)
      CollectIncludes(node->children, includes);
  }
}

// Why an href is no plain relative file path, or empty.
std::string HrefFault(const std::string& href) {
  if (href.empty()) return "an include needs an href";
  if (href[0] == '/' || href[0] == '\\') return "an include names a file by a relative path, not an absolute one";
  if (href.find(':') != std::string::npos) return "an include names a file by a relative path, not a URL";
  if (href.find('#') != std::string::npos) return "an include names a whole file, not a fragment";
  return "";
}

// The file's real path, its links followed; empty when it does not exist
// (the parse then says why it cannot be read).
std::filesystem::path RealPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(path, error);
  return error ? std::filesystem::path() : real;
}

bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

class IncludeExpansion {
 public:
  IncludeExpansion(const DocumentParser& parse, std::filesystem::path folder)
      : parse_(parse), folder_(std::move(folder)) {}

  // `identity` names the file in the chain of includes: its real path.
  Status Expand(xmlDocPtr doc, const std::string& path, const std::string& identity) {
    chain_.push_back(identity);
    std::vector<xmlNodePtr> includes;
    CollectIncludes(xmlDocGetRootElement(doc), includes);
    for (xmlNodePtr include : includes)
      if (Status status = ExpandOne(doc, path, include); !status) return status;
    chain_.pop_back();
    return {};
  }

 private:
  Status ExpandOne(xmlDocPtr doc, const std::string& path, xmlNodePtr include) {
    const std::string where = path + ":" + std::to_string(xmlGetLineNo(include)) + ": ";
    XmlChars href(xmlGetProp(include, reinterpret_cast<const xmlChar*>("href")));
    const std::string target = Chars(href.get());
    if (std::string fault = HrefFault(target); !fault.empty())
      return Failure{where + fault + ": " + QuoteOnOneLine(target)};
    for (const char* attribute : {"parse", "xpointer"}) {
      XmlChars value(xmlGetProp(include, reinterpret_cast<const xmlChar*>(attribute)));
      if (value && !(std::string(attribute) == "parse" && Chars(value.get()) == "xml"))
        return Failure{where + "an include reads a whole XML file: its " + attribute + " attribute is not read"};
    }
    const std::string includedPath = JoinPath(FolderOf(path), target);
    const std::filesystem::path real = RealPath(includedPath);
    if (!real.empty() && (folder_.empty() || !LiesInside(real, folder_)))
      return Failure{where + "the include " + QuoteOnOneLine(target) + " lies outside the document's folder " +
                     QuoteOnOneLine(folder_.string())};
    const std::string identity = real.empty() ? includedPath : real.string();
    if (std::find(chain_.begin(), chain_.end(), identity) != chain_.end() || chain_.size() >= kMaxIncludeDepth)
      return Failure{where + "the include " + QuoteOnOneLine(target) +
                     " includes the file that includes it (or nests deeper than " + std::to_string(kMaxIncludeDepth) +
                     " files)"};
    Result<XmlDocument::Owned> included = parse_(includedPath);
    if (!included)
      return Failure{where + "the include " + QuoteOnOneLine(target) + " cannot be read: " + included.error()};
    // A failure inside names its own file and line.
    if (Status status = Expand(included->get(), includedPath, identity); !status) return status;
    xmlNodePtr copy = xmlDocCopyNode(xmlDocGetRootElement(included->get()), doc, 1);
    if (!copy) return Failure{where + "out of memory"};
    xmlReplaceNode(include, copy);
    xmlFreeNode(include);
    return {};
  }

  struct FreeChars {
    void operator()(xmlChar* text) const { xmlFree(text); }
  };
  using XmlChars = std::unique_ptr<xmlChar, FreeChars>;

  const DocumentParser& parse_;
  const std::filesystem::path folder_;  // the top document's, real
  std::vector<std::string> chain_;
};

}  // namespace

Status ExpandIncludes(_xmlDoc* doc, const std::string& path, const DocumentParser& parse) {
  const std::filesystem::path real = RealPath(path);
  return IncludeExpansion(parse, real.parent_path()).Expand(doc, path, real.empty() ? path : real.string());
}

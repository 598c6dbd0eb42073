// The schema check over libxml2's RELAX NG validator. The document is read
// by the same loader as a build's, so what it refuses is refused here too.
// The validator's messages speak of its patterns ("Did not expect element
// SHORTCUTS there"); each is said again of the document's elements, with
// the names the schema allows where the element stands.
#include "document/schema_check.h"

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "base/paths.h"
#include "base/readable_file.h"
#include "base/text.h"

namespace {

struct FreeParser {
  void operator()(xmlRelaxNGParserCtxtPtr parser) const { xmlRelaxNGFreeParserCtxt(parser); }
};
struct FreeSchema {
  void operator()(xmlRelaxNGPtr schema) const { xmlRelaxNGFree(schema); }
};
struct FreeValidator {
  void operator()(xmlRelaxNGValidCtxtPtr validator) const { xmlRelaxNGFreeValidCtxt(validator); }
};

std::string NameOf(const xmlNode* node) { return node && node->name ? reinterpret_cast<const char*>(node->name) : ""; }

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string text = reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

bool IsPattern(const xmlNode* node, const char* pattern) {
  return node->type == XML_ELEMENT_NODE && NameOf(node) == pattern;
}

// The names of the elements each element of the schema may hold, by the
// element's name (an element that the schema defines in several places,
// such as ICON, may hold what any of them holds).
using ChildNames = std::map<std::string, std::set<std::string>>;

class SchemaNames {
 public:
  explicit SchemaNames(xmlNode* grammar) {
    for (xmlNode* child = grammar->children; child; child = child->next)
      if (IsPattern(child, "define")) defines_[Attribute(child, "name")] = child;
    Walk(grammar);
  }
  const ChildNames& children() const { return children_; }

 private:
  // Every element pattern of the schema, each noting the elements directly
  // inside it, through the definitions it refers to.
  void Walk(xmlNode* node) {
    for (xmlNode* child = node->children; child; child = child->next) {
      if (IsPattern(child, "element")) {
        std::set<std::string> seen;
        Collect(child, &children_[Attribute(child, "name")], &seen);
      }
      if (child->type == XML_ELEMENT_NODE) Walk(child);
    }
  }
  void Collect(xmlNode* node, std::set<std::string>* names, std::set<std::string>* seen) {
    for (xmlNode* child = node->children; child; child = child->next) {
      if (IsPattern(child, "element")) {
        names->insert(Attribute(child, "name"));
      } else if (IsPattern(child, "ref")) {
        auto define = defines_.find(Attribute(child, "name"));
        if (define != defines_.end() && seen->insert(define->first).second) Collect(define->second, names, seen);
      } else if (child->type == XML_ELEMENT_NODE) {
        Collect(child, names, seen);
      }
    }
  }
  std::map<std::string, xmlNode*> defines_;
  ChildNames children_;
};

ChildNames ReadChildNames(const std::string& schemaText) {
  XmlDocument::Owned schema(xmlReadMemory(schemaText.data(), static_cast<int>(schemaText.size()), "schema", nullptr,
                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  xmlNode* grammar = schema ? xmlDocGetRootElement(schema.get()) : nullptr;
  if (!grammar) return {};
  return SchemaNames(grammar).children();
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Gathers libxml2's messages as lines of their own instead of its printing
// them, one line an element of the document: the first message about an
// element says what is wrong with it, those after it are its consequences.
struct Messages {
  std::string file;
  const ChildNames* childNames = nullptr;
  bool placementOnly = false;  // values left to the steps that read them
  std::set<const void*> nodesNamed;
  std::vector<std::pair<long, std::string>> lines;  // by line, for document order
};

// Whether the validator's message says an element may not stand where it
// is (rather than that its text is not what it takes).
bool IsPlacementMessage(const std::string& message) {
  return message.starts_with("Did not expect element") || message.starts_with("Expecting element") ||
         message.find("extra content") != std::string::npos || message.starts_with("Extra element");
}

// The validator's message said of the element: one that may not stand
// where it is, or one whose text is not what it takes.
std::string InUsersTerms(const std::string& message, const xmlNode* node, const ChildNames& childNames) {
  if (!node || node->type != XML_ELEMENT_NODE) return message;
  const std::string name = NameOf(node);
  const xmlNode* parent = node->parent && node->parent->type == XML_ELEMENT_NODE ? node->parent : nullptr;
  const bool unexpected = IsPlacementMessage(message);
  if (unexpected && parent) {
    std::string line = name + " is not an element of " + NameOf(parent);
    auto known = childNames.find(NameOf(parent));
    if (known != childNames.end()) {
      std::string close = CloseName(name, {known->second.begin(), known->second.end()});
      if (!close.empty()) line += "; did you mean " + close + "?";
    }
    return line;
  }
  if (unexpected) return name + " is not the document's root element, KALVENSTOKE";
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? std::string(Trim(reinterpret_cast<const char*>(content), " \t\r\n")) : "";
  xmlFree(content);
  std::string subject = parent ? name + " of " + NameOf(parent) : name;
  if (message.find("datatype integer") != std::string::npos || message.starts_with("Type integer"))
    return subject + " " + Quote(text) + " is not a whole number";
  if (message.starts_with("Error validating value") || message.find("failed to validate content") != std::string::npos)
    return subject + " " + Quote(text) + " is not one of the values " + name + " takes";
  return subject + ": " + message;
}

std::string UnknownElementLine(const xmlNode* node, const ChildNames& childNames) {
  return InUsersTerms("Did not expect element " + NameOf(node) + " there", node, childNames);
}

// The validator names only the first element of a parent that may not
// stand there (the rest of the parent is not read); every such element is
// named here first, by the names the schema allows in its parent.
void NameUnknownElements(const xmlNode* parent, Messages* messages) {
  auto known = messages->childNames->find(NameOf(parent));
  for (const xmlNode* child = parent->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (known != messages->childNames->end() && !known->second.count(NameOf(child))) {
      messages->nodesNamed.insert(child);
      long line = xmlGetLineNo(child);
      messages->lines.emplace_back(
          line, messages->file + ":" + std::to_string(line) + ": " + UnknownElementLine(child, *messages->childNames));
      continue;  // what it holds means nothing where it stands
    }
    NameUnknownElements(child, messages);
  }
}

void Collect(void* context, xmlErrorPtr error) {
  if (!error || !error->message) return;
  auto* messages = static_cast<Messages*>(context);
  const auto* node = static_cast<const xmlNode*>(error->node);
  if (node && node->type == XML_TEXT_NODE) node = node->parent;
  if (node && !messages->nodesNamed.insert(node).second) return;
  std::string line = messages->file;
  if (error->line > 0) line += Concatenate({":", std::to_string(error->line)});
  std::string message(Trim(error->message, " \r\n"));
  if (messages->placementOnly && !IsPlacementMessage(message)) return;
  line += ": " + (messages->childNames ? InUsersTerms(message, node, *messages->childNames) : message);
  messages->lines.emplace_back(error->line, line);
}

Result<std::vector<std::string>> Validate(const DocumentRef& document, const std::string& documentPath,
                                          const std::string& schemaPath, bool placementOnly) {
  // Read here rather than by libxml2: the document loader's entity loader,
  // which refuses every file, stays in place once a document was loaded.
  Result<std::string> schemaText = ReadWholeFile(schemaPath);
  if (!schemaText) return Failure{schemaPath + ": " + schemaText.error()};
  Messages schemaMessages{schemaPath, nullptr, false, {}, {}};
  std::unique_ptr<xmlRelaxNGParserCtxt, FreeParser> parser(
      xmlRelaxNGNewMemParserCtxt(schemaText->data(), static_cast<int>(schemaText->size())));
  if (!parser) return Failure{schemaPath + ": out of memory"};
  xmlRelaxNGSetParserStructuredErrors(parser.get(), Collect, &schemaMessages);
  std::unique_ptr<xmlRelaxNG, FreeSchema> schema(xmlRelaxNGParse(parser.get()));
  if (!schema)
    return Failure{schemaMessages.lines.empty() ? schemaPath + ": the schema could not be read"
                                                : schemaMessages.lines[0].second};

  const ChildNames childNames = ReadChildNames(*schemaText);
  Messages documentMessages{documentPath, &childNames, placementOnly, {}, {}};
  std::unique_ptr<xmlRelaxNGValidCtxt, FreeValidator> validator(xmlRelaxNGNewValidCtxt(schema.get()));
  if (!validator) return Failure{documentPath + ": out of memory"};
  if (const xmlNode* root = xmlDocGetRootElement(document->doc()); root && NameOf(root) == "KALVENSTOKE")
    NameUnknownElements(root, &documentMessages);
  xmlRelaxNGSetValidStructuredErrors(validator.get(), Collect, &documentMessages);
  int result = xmlRelaxNGValidateDoc(validator.get(), document->doc());
  if (result < 0) return Failure{documentPath + ": the validator failed"};
  std::stable_sort(documentMessages.lines.begin(), documentMessages.lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> problems;
  for (auto& [line, text] : documentMessages.lines) problems.push_back(std::move(text));
  if (result > 0 && problems.empty() && !placementOnly)
    problems.push_back(documentPath + ": does not match the schema");
  return problems;
}

}  // namespace

Result<std::vector<std::string>> CheckDocumentAgainstSchema(const std::string& documentPath,
                                                            const std::string& schemaPath,
                                                            const DocumentVariables& variables) {
  Result<DocumentRef> document = XmlDocument::Load(documentPath, variables);
  // A document that does not parse is a problem of the document, with its
  // line, not a failure of the check.
  if (!document) return std::vector<std::string>{document.error()};
  return Validate(*document, documentPath, schemaPath, /*placementOnly=*/false);
}

Result<std::vector<std::string>> CheckElementPlacement(const DocumentRef& document, const std::string& documentPath,
                                                       const std::string& schemaPath) {
  return Validate(document, documentPath, schemaPath, /*placementOnly=*/true);
}

std::string SchemaPathFor(const std::string& programFolder) {
  const std::string beside = JoinPath(programFolder, "kalvenstoke.rng");
  if (access(beside.c_str(), R_OK) == 0) return beside;
  return JoinPath(programFolder, "../../share/kalvenstoke/kalvenstoke.rng");
}

std::string CloseName(const std::string& name, const std::vector<std::string>& known) {
  const std::string lower = LowerCase(name);
  std::string best;
  std::size_t bestDistance = 0;
  bool tie = false;
  for (const std::string& candidate : known) {
    const std::string other = LowerCase(candidate);
    std::size_t distance = EditDistance(lower, other);
    // Case and a plural's S are the slips of one who knows the name.
    if (lower == other || lower == other + "s" || lower + "s" == other) distance = 0;
    const std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(2, other.size() / 3));
    if (distance > allowed) continue;
    if (best.empty() || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
      tie = false;
    } else if (distance == bestDistance) {
      tie = true;
    }
  }
  return tie ? "" : best;
}

// Loading and querying the description document through libxml2.
#include "document/xml_document.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/readable_file.h"
#include "base/text.h"
#include "document/includes.h"
#include "document/variables.h"

namespace {

// No entity is ever loaded from outside the document.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void IgnoreParserMessage(void*, const char*, ...) {}

struct XPathContextFree {
  void operator()(xmlXPathContextPtr p) const { xmlXPathFreeContext(p); }
};
struct XPathObjectFree {
  void operator()(xmlXPathObjectPtr p) const { xmlXPathFreeObject(p); }
};
struct ParserContextFree {
  void operator()(xmlParserCtxtPtr p) const { xmlFreeParserCtxt(p); }
};
// xmlFree is a variable of libxml2's, not a function: called, not named.
struct XmlTextFree {
  void operator()(xmlChar* p) const { xmlFree(p); }
};
using XPathContext = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObject = std::unique_ptr<xmlXPathObject, XPathObjectFree>;
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextFree>;
using XmlText = std::unique_ptr<xmlChar, XmlTextFree>;

// What the parser hooks learn while a document loads. A document may define
// and use entities of its own; it may not declare one that lives outside it
// (its text would silently go missing, or be fetched), and a reference to an
// entity it does not define would silently vanish from the text when the
// document names an outside DTD, which is never read.
struct LoadState {
  std::string path;     // the document's, for errors that name no file
  std::string refusal;  // "file:line:column: why", the first entity refused
  std::string firstError;
  bool hugeText = false;
};

LoadState& StateOf(void* context) { return *static_cast<LoadState*>(static_cast<xmlParserCtxtPtr>(context)->_private); }

void Refuse(void* context, const std::string& why) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  LoadState& state = StateOf(context);
  if (state.refusal.empty()) {
    const char* file = parser->input && parser->input->filename ? parser->input->filename : state.path.c_str();
    state.refusal = std::string(file) + ":" + std::to_string(xmlSAX2GetLineNumber(context)) + ":" +
                    std::to_string(xmlSAX2GetColumnNumber(context)) + ": " + why;
  }
  xmlStopParser(parser);
}

std::string Chars(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

void RefuseExternal(void* context, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId) {
  Refuse(context, "the entity '" + Chars(name) + "' is declared external (" +
                      (systemId ? "SYSTEM \"" + Chars(systemId) + "\"" : "PUBLIC \"" + Chars(publicId) + "\"") +
                      "): only entities defined in the document itself are read");
}

void OnEntityDeclaration(void* context, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                         xmlChar* content) {
  if (type == XML_EXTERNAL_GENERAL_PARSED_ENTITY || type == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY ||
      type == XML_EXTERNAL_PARAMETER_ENTITY)
    return RefuseExternal(context, name, publicId, systemId);
  xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
}

void OnUnparsedEntityDeclaration(void* context, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId,
                                 const xmlChar*) {
  RefuseExternal(context, name, publicId, systemId);
}

xmlEntityPtr OnEntityReference(void* context, const xmlChar* name) {
  xmlEntityPtr entity = xmlSAX2GetEntity(context, name);
  // Inside the document type declaration an entity's value may name one
  // that is declared further on.
  if (!entity && !xmlGetPredefinedEntity(name) && !static_cast<xmlParserCtxtPtr>(context)->inSubset)
    Refuse(context, "the entity '" + Chars(name) + "' is used but not defined in the document");
  return entity;
}

void OnError(void* context, xmlErrorPtr error) {
  LoadState& state = StateOf(context);
  if (!error || !error->message || !state.firstError.empty()) return;
  std::string message = error->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  // libxml2 says "huge text node" or "Text node too long" by version.
  state.hugeText =
      message.find("huge text node") != std::string::npos || message.find("Text node too long") != std::string::npos;
  if (state.hugeText)
    message =
        "a text is longer than the " + std::to_string(XML_MAX_TEXT_LENGTH) + " bytes that the parser reads of one text";
  // The parser's own words advise an option that this program does not
  // offer: the limit is what keeps the steps that walk nested elements safe.
  if (message.starts_with("Excessive depth in document"))
    message = "elements nest deeper than the " + std::to_string(xmlParserMaxDepth) + " levels that the parser reads";
  state.firstError = (error->file ? std::string(error->file) : state.path) + ":" + std::to_string(error->line) + ":" +
                     std::to_string(error->int2) + ": " + message;
}

// Evaluates `path` over the document; null unless it yields a node set.
XPathObject EvaluateXPath(const DocumentRef& context, const std::string& path) {
  if (!context || !context->doc()) return nullptr;
  XPathContext xpath(xmlXPathNewContext(context->doc()));
  if (!xpath) return nullptr;
  xmlSetGenericErrorFunc(nullptr, IgnoreParserMessage);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  XPathObject result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.c_str()), xpath.get()));
  if (!result || result->type != XPATH_NODESET) return nullptr;
  return result;
}

// One file through the safe parser.
Result<XmlDocument::Owned> ParseSafely(const std::string& path) {
  xmlSetExternalEntityLoader(RefuseExternalEntity);
  xmlSetGenericErrorFunc(nullptr, IgnoreParserMessage);
  ParserContext parser(xmlNewParserCtxt());
  if (!parser) return Failure{path + ": out of memory"};
  // Internal entities are expanded, within libxml2's amplification limits, so
  // a document cannot make the parser expand without bound; no DTD is loaded
  // and nothing is fetched from the network.
  // A short text (most of a document's: names, sizes, keys) is kept inside
  // its node instead of a block of its own, which on a product of many
  // files is a large part of the document's memory.
  int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_COMPACT;
  LoadState state;
  state.path = path;
  parser->_private = &state;
  parser->sax->entityDecl = OnEntityDeclaration;
  parser->sax->unparsedEntityDecl = OnUnparsedEntityDeclaration;
  parser->sax->getEntity = OnEntityReference;
  parser->sax->serror = OnError;
  // The document itself is read from an open file: the entity loader, which
  // refuses everything, is never asked for it.
  // Only a regular file: a FIFO is not waited on, a device not read forever.
  if (path.empty()) return Failure{"no document path was given"};
  Result<ReadableFile> file = OpenReadableFile(path);
  if (!file) return Failure{path + ": " + file.error()};
  XmlDocument::Owned doc(xmlCtxtReadFd(parser.get(), file->file.get(), path.c_str(), nullptr, options));
  if (!doc || !parser->wellFormed || !state.refusal.empty()) {
    if (!state.refusal.empty()) return Failure{state.refusal};
    // The first error is the cause; those after it follow from it.
    if (!state.firstError.empty()) return Failure{state.firstError};
    return Failure{path + ": the document could not be read"};
  }
  return doc;
}

}  // namespace

Result<std::shared_ptr<XmlDocument>> XmlDocument::Load(const std::string& path, const DocumentVariables& variables) {
  // Each file's variables are replaced once, before its includes are put
  // in (an href may hold one) and by the file's own lines, so that a value
  // or a literal "${" that one brings is never read as a variable again;
  // all before any step or the schema check reads a text.
  const DocumentParser parse = [&variables](const std::string& file) -> Result<Owned> {
    Result<Owned> parsed = ParseSafely(file);
    if (!parsed) return parsed;
    if (Status expanded = ExpandVariables(parsed->get(), file, variables); !expanded) return Failure{expanded.error()};
    return parsed;
  };
  Result<Owned> doc = parse(path);
  if (!doc) return Failure{doc.error()};
  if (Status expanded = ExpandIncludes(doc->get(), path, parse); !expanded) return Failure{expanded.error()};
  return std::shared_ptr<XmlDocument>(new XmlDocument(std::move(*doc)));
}

void XmlDocument::FreeDoc::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

std::string TrimBlanksAndLineBreaks(const std::string& text) { return std::string(Trim(text, " \r\n")); }

namespace {

// The nodes `path` selects, in document order; false when it cannot be
// evaluated or does not yield nodes.
bool Select(const DocumentRef& context, const std::string& path, std::vector<xmlNodePtr>& nodes) {
  if (!context || !context->doc()) return false;
  if (context->childPaths().Select(context->doc(), path, nodes)) return true;
  XPathObject result = EvaluateXPath(context, path);
  if (!result) return false;
  xmlNodeSetPtr set = result->nodesetval;
  if (set) {
    xmlXPathNodeSetSort(set);
    nodes.assign(set->nodeTab, set->nodeTab + set->nodeNr);
  }
  return true;
}

}  // namespace

Result<std::string> GetNodeText(const DocumentRef& context, const std::string& path) {
  DocumentRef hold = context;
  std::vector<xmlNodePtr> nodes;
  if (!Select(hold, path, nodes)) return Failure{path + " cannot be evaluated"};
  if (nodes.empty()) return Failure{path + " selects no node"};
  XmlText value(xmlXPathCastNodeToString(nodes.front()));
  return value ? TrimBlanksAndLineBreaks(reinterpret_cast<const char*>(value.get())) : std::string();
}

long GetNodeLine(const DocumentRef& context, const std::string& path) {
  DocumentRef hold = context;
  std::vector<xmlNodePtr> nodes;
  if (!Select(hold, path, nodes) || nodes.empty()) return 0;
  return xmlGetLineNo(nodes.front());
}

namespace {

bool HoldsElements(xmlNodePtr node) {
  for (xmlNodePtr child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return true;
  return false;
}

// Walks the elements below `node` in document order; stops at an exact
// match, else keeps the first element with the longest text within `text`.
bool FindElementHolding(xmlNodePtr node, const std::string& text, xmlNodePtr& best, std::size_t& bestLength) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (HoldsElements(node)) {
      if (FindElementHolding(node->children, text, best, bestLength)) return true;
      continue;
    }
    XmlText content(xmlNodeGetContent(node));
    if (!content) continue;
    std::string own = TrimBlanksAndLineBreaks(reinterpret_cast<const char*>(content.get()));
    if (own == text) {
      best = node;
      return true;
    }
    if (own.size() > bestLength && text.find(own) != std::string::npos) {
      best = node;
      bestLength = own.size();
    }
  }
  return false;
}

}  // namespace

std::string DescribeElementHolding(const DocumentRef& context, const std::string& text) {
  if (!context || !context->doc()) return {};
  xmlNodePtr element = nullptr;
  std::size_t length = 0;
  if (!FindElementHolding(context->doc()->children, text, element, length) && 2 * length < text.size()) return {};
  if (!element || text.empty()) return {};
  XmlText path(xmlGetNodePath(element));
  if (!path) return {};
  return reinterpret_cast<const char*>(path.get()) + std::string(", line ") + std::to_string(xmlGetLineNo(element));
}

namespace {

// An element's path counts its siblings of the same name, so it is formed
// only when a message asks for it: formed for every leaf, it would take
// time that grows with the square of a list's length.
std::string DescribeElement(xmlNodePtr node) {
  XmlText path(xmlGetNodePath(node));
  if (!path) return {};
  return reinterpret_cast<const char*>(path.get()) + std::string(", line ") + std::to_string(xmlGetLineNo(node));
}

void VisitLeaves(xmlNodePtr node, const LeafVisitor& visit) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (HoldsElements(node)) {
      VisitLeaves(node->children, visit);
      continue;
    }
    XmlText content(xmlNodeGetContent(node));
    if (!content) continue;
    visit(LeafElement{reinterpret_cast<const char*>(node->name), [node] { return DescribeElement(node); }},
          TrimBlanksAndLineBreaks(reinterpret_cast<const char*>(content.get())));
  }
}

}  // namespace

void ForEachLeafText(const DocumentRef& context, const LeafVisitor& visit) {
  if (context && context->doc()) VisitLeaves(context->doc()->children, visit);
}

Result<int> CountNodes(const DocumentRef& context, const std::string& path) {
  DocumentRef hold = context;
  std::vector<xmlNodePtr> nodes;
  if (!Select(hold, path, nodes)) return Failure{path + " cannot be evaluated"};
  return static_cast<int>(nodes.size());
}

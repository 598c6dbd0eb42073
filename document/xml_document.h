// The project description document, and the two queries through which every
// value of it is read. Paths are XPath 1.0; texts are UTF-8.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "document/child_path.h"
#include "document/variables.h"

struct _xmlDoc;

class XmlDocument {
 public:
  // Loads the file with whitespace preserved. The parser never reads a DTD
  // or an external entity and never touches the network; a document that
  // declares an external entity, or uses one it does not define, is refused.
  // Its includes are put in (document/includes.h) and `variables`
  // replaced in every text and attribute (document/variables.h), so that
  // every reader sees the expanded document.
  // The failure is the first cause, with its file, line and column.
  static Result<std::shared_ptr<XmlDocument>> Load(const std::string& path, const DocumentVariables& variables = {});

  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  _xmlDoc* doc() const { return doc_.get(); }

  // Frees a parsed document.
  struct FreeDoc {
    void operator()(_xmlDoc* doc) const;
  };
  using Owned = std::unique_ptr<_xmlDoc, FreeDoc>;

  // The document never changes once loaded, so what the index learns of its
  // children holds for the whole run.
  ChildPathIndex& childPaths() const { return childPaths_; }

 private:
  explicit XmlDocument(Owned doc) : doc_(std::move(doc)) {}
  Owned doc_;
  mutable ChildPathIndex childPaths_;
};

using DocumentRef = std::shared_ptr<XmlDocument>;

// The string value of the first node the path selects, in document order,
// trimmed of blanks, carriage returns and line feeds at both ends. Fails
// when the path selects no node or cannot be evaluated.
Result<std::string> GetNodeText(const DocumentRef& context, const std::string& path);

// The number of nodes the path selects (0 when none); fails when the
// expression is rejected.
Result<int> CountNodes(const DocumentRef& context, const std::string& path);

// The line of the first node that `path` selects, in document order; 0
// when it selects none.
long GetNodeLine(const DocumentRef& context, const std::string& path);

// The element that a value was most likely made from, for naming it in a
// message: of the elements that hold no other element, the first whose
// trimmed text is `text`, else the first of those with the longest text
// that `text` contains, when that is at least half of it (a value may join
// an element's text with others'). Its path and line
// ("/KALVENSTOKE/HEADER/NAME, line 3"), or empty when there is none.
std::string DescribeElementHolding(const DocumentRef& context, const std::string& text);

// An element that holds no other element: its name, and `describe`, which
// names it as DescribeElementHolding does ("/KALVENSTOKE/HEADER/NAME, line
// 3"); valid while the document is loaded.
struct LeafElement {
  std::string name;
  std::function<std::string()> describe;
};
using LeafVisitor = std::function<void(const LeafElement& element, const std::string& text)>;

// Calls `visit` with each element that holds no other element, in document
// order, and its text trimmed as GetNodeText trims it.
void ForEachLeafText(const DocumentRef& context, const LeafVisitor& visit);

// The trim of GetNodeText.
std::string TrimBlanksAndLineBreaks(const std::string& text);

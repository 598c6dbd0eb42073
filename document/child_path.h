// The program reads every value through paths of child steps by element
// name, each with an optional position: "/KALVENSTOKE/INSTALL/COMPONENT[12]/NAME".
// Answered by a general XPath engine, such a path walks every sibling of the
// list at each read, so visiting a list of n elements costs n times n. Here
// they are answered from an index of each element's children by name, made
// once per element when first asked, with the selection XPath would give:
// the same nodes, in document order. Every other path goes to XPath.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

class ChildPathIndex {
 public:
  // True when `path` is made of child steps only; `nodes` then holds what it
  // selects, in document order. False leaves `nodes` alone.
  bool Select(_xmlDoc* doc, std::string_view path, std::vector<_xmlNode*>& nodes);

 private:
  using ChildrenByName = std::unordered_map<std::string, std::vector<_xmlNode*>>;
  const ChildrenByName& Children(_xmlNode* parent);

  std::unordered_map<const _xmlNode*, ChildrenByName> index_;
};

// The program reads every value through paths of child steps by element
// name, each with an optional position: "/KALVENSTOKE/INSTALL/COMPONENT[12]/NAME".
// Answered by a general XPath engine, such a path walks every sibling of the
// list at each read, so visiting a list of n elements costs n times n. Here
// they are answered with the selection XPath would give (the same nodes, in
// document order): a long list from an index of its parent's children by
// name, made once when first asked, and a short one by walking it. Every
// other path goes to XPath.
#pragma once

#include <cstddef>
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

  // Parents with at least this many children are indexed. Most elements
  // (a FILE, a COMPONENT) hold a few leaves, and an index of each would
  // cost several times the element itself on a product of many files; a
  // walk of a few children costs no more than a look-up.
  static constexpr std::size_t kIndexedChildren = 32;

 private:
  using ChildrenByName = std::unordered_map<std::string, std::vector<_xmlNode*>>;
  // The parent's index, or null when it has too few children to need one.
  const ChildrenByName* IndexOf(_xmlNode* parent);

  std::unordered_map<const _xmlNode*, ChildrenByName> index_;
};

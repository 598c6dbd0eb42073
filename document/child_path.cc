#include "document/child_path.h"

#include <libxml/tree.h>

namespace {

struct Step {
  std::string_view name;
  long position = 0;  // 1-based; 0 selects every child of the name
};

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Parses ("/" name ("[" position "]")?)+ with plain ASCII names and
// positions from 1; anything else is left to XPath.
bool ParseChildSteps(std::string_view path, std::vector<Step>& steps) {
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at++] != '/' || at >= path.size() || !IsNameStart(path[at])) return false;
    std::size_t start = at;
    while (at < path.size() && IsNameChar(path[at])) ++at;
    Step step{path.substr(start, at - start)};
    if (at < path.size() && path[at] == '[') {
      ++at;
      if (at >= path.size() || path[at] < '1' || path[at] > '9') return false;
      std::size_t digits = 0;
      while (at < path.size() && path[at] >= '0' && path[at] <= '9') {
        if (++digits > 9) return false;
        step.position = step.position * 10 + (path[at++] - '0');
      }
      if (at >= path.size() || path[at++] != ']') return false;
    }
    steps.push_back(step);
  }
  return !steps.empty();
}

// A name step without a prefix matches elements in no namespace only.
bool Matches(const xmlNode* child, std::string_view name) {
  return child->type == XML_ELEMENT_NODE && child->ns == nullptr && reinterpret_cast<const char*>(child->name) == name;
}

bool HasAtLeastChildren(const xmlNode* parent, std::size_t count) {
  for (const xmlNode* child = parent->children; child && count > 0; child = child->next) --count;
  return count == 0;
}

// What one step selects among the children of a parent that has no index.
void SelectByWalk(xmlNode* parent, const Step& step, std::vector<xmlNode*>& selected) {
  long position = 0;
  for (xmlNode* child = parent->children; child; child = child->next) {
    if (!Matches(child, step.name)) continue;
    if (step.position == 0) {
      selected.push_back(child);
    } else if (++position == step.position) {
      selected.push_back(child);
      return;
    }
  }
}

}  // namespace

const ChildPathIndex::ChildrenByName* ChildPathIndex::IndexOf(xmlNode* parent) {
  if (auto known = index_.find(parent); known != index_.end()) return &known->second;
  if (!HasAtLeastChildren(parent, kIndexedChildren)) return nullptr;
  ChildrenByName& children = index_[parent];
  for (xmlNode* child = parent->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && child->ns == nullptr)
      children[reinterpret_cast<const char*>(child->name)].push_back(child);
  return &children;
}

bool ChildPathIndex::Select(xmlDoc* doc, std::string_view path, std::vector<xmlNode*>& nodes) {
  std::vector<Step> steps;
  if (!doc || !ParseChildSteps(path, steps)) return false;
  // Parents are visited in document order and their children are disjoint
  // and ordered, so the selection stays in document order at every step.
  std::vector<xmlNode*> current{reinterpret_cast<xmlNode*>(doc)};
  std::vector<xmlNode*> next;
  for (const Step& step : steps) {
    next.clear();
    for (xmlNode* parent : current) {
      const ChildrenByName* children = IndexOf(parent);
      if (!children) {
        SelectByWalk(parent, step, next);
        continue;
      }
      auto named = children->find(std::string(step.name));
      if (named == children->end()) continue;
      if (step.position == 0)
        next.insert(next.end(), named->second.begin(), named->second.end());
      else if (static_cast<std::size_t>(step.position) <= named->second.size())
        next.push_back(named->second[static_cast<std::size_t>(step.position) - 1]);
    }
    current.swap(next);
    if (current.empty()) break;
  }
  nodes = std::move(current);
  return true;
}

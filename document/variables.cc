// The document's variables, replaced once it is loaded and before anything
// reads it, so that every step and the schema check see the same texts.
#include "document/variables.h"

#include <libxml/tree.h>

#include "base/text.h"

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameCharacter(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

std::string Chars(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// Expands one node's content in place; a failure carries the node's line.
Status ExpandNodeContent(xmlNodePtr node, long line, const std::string& path, const DocumentVariables& variables) {
  const std::string text = Chars(node->content);
  if (text.find("${") == std::string::npos) return {};
  Result<std::string> expanded = ExpandVariablesInText(text, variables);
  if (!expanded) return Failure{path + ":" + std::to_string(line) + ": " + expanded.error()};
  xmlNodeSetContentLen(node, reinterpret_cast<const xmlChar*>(expanded->data()), static_cast<int>(expanded->size()));
  return {};
}

Status ExpandTree(xmlNodePtr node, const std::string& path, const DocumentVariables& variables) {
  for (; node; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      const long line = node->parent ? xmlGetLineNo(node->parent) : xmlGetLineNo(node);
      if (Status status = ExpandNodeContent(node, line, path, variables); !status) return status;
    } else if (node->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        for (xmlNodePtr value = attribute->children; value; value = value->next)
          if (value->type == XML_TEXT_NODE)
            if (Status status = ExpandNodeContent(value, xmlGetLineNo(node), path, variables); !status) return status;
      if (Status status = ExpandTree(node->children, path, variables); !status) return status;
    }
  }
  return {};
}

}  // namespace

bool IsVariableName(const std::string& name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char c : name)
    if (!IsNameCharacter(c)) return false;
  return true;
}

Result<std::string> ExpandVariablesInText(const std::string& text, const DocumentVariables& variables) {
  std::string expanded;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "$${") == 0) {
      expanded += "${";
      i += 3;
    } else if (text.compare(i, 2, "${") == 0) {
      const std::size_t end = text.find('}', i + 2);
      const std::string name = end == std::string::npos ? "" : text.substr(i + 2, end - i - 2);
      if (end == std::string::npos || !IsVariableName(name))
        return Failure{
            "\"${\" starts no variable (${NAME}, a letter or \"_\" first; \"$${\" for a literal \"${\") in " +
            QuoteOnOneLine(text)};
      const auto found = variables.find(name);
      if (found == variables.end())
        return Failure{Concatenate({"the variable ${", name, "} is not defined (define it with -D ", name, "=VALUE)"})};
      expanded += found->second;
      i = end + 1;
    } else {
      expanded += text[i++];
    }
  }
  return expanded;
}

Status ExpandVariables(_xmlDoc* doc, const std::string& path, const DocumentVariables& variables) {
  return ExpandTree(doc ? doc->children : nullptr, path, variables);
}

// The document's variables: "${NAME}" in any text or attribute value of
// the document stands for the value given on the command line (-D
// NAME=VALUE); "$${" is a literal "${". No environment variable is read.
#pragma once

#include <map>
#include <string>

#include "base/result.h"

struct _xmlDoc;

using DocumentVariables = std::map<std::string, std::string>;

// Whether `name` can be a variable's name: a letter or "_", then letters,
// digits, "_", "." and "-".
bool IsVariableName(const std::string& name);

// The text with its variables replaced; a failure names the first variable
// that is not defined, or a "${" without its "}".
Result<std::string> ExpandVariablesInText(const std::string& text, const DocumentVariables& variables);

// Replaces the variables in every text and attribute value of the document.
// A failure names the file and line of the node: "app.xml:7: ...".
Status ExpandVariables(_xmlDoc* doc, const std::string& path, const DocumentVariables& variables);

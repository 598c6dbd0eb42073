// The -D NAME=VALUE options of kalvenstoke and kalvenstoke-pack, which
// define the document's variables (document/variables.h).
#pragma once

#include <string>
#include <vector>

#include "document/variables.h"

// Whether argv[i] is a -D option ("-D NAME=VALUE" or "-DNAME=VALUE"); when
// it is, adds its definition, moves i to its last argument, and sets
// `failure` when the definition is no NAME=VALUE.
bool ReadVariableOption(int argc, char** argv, int& i, DocumentVariables& variables, std::string* failure);

// The definitions again as options, for a program the run starts.
std::vector<std::string> VariableOptions(const DocumentVariables& variables);

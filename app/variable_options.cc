// The -D options.
#include "app/variable_options.h"

#include <cstring>

#include "base/text.h"

bool ReadVariableOption(int argc, char** argv, int& i, DocumentVariables& variables, std::string* failure) {
  if (std::strncmp(argv[i], "-D", 2) != 0) return false;
  std::string definition = argv[i] + 2;
  if (definition.empty()) {
    if (i + 1 >= argc) {
      *failure = "-D needs a definition, NAME=VALUE";
      // True means only that the option was recognised; the caller learns of a bad definition from
      // `failure`.
      return true;
    }
    definition = argv[++i];
  }
  // The first "=" splits, so "A=b=c" gives A the value "b=c", and "A=" gives it an empty one.
  const std::size_t equals = definition.find('=');
  const std::string name = definition.substr(0, equals);
  if (equals == std::string::npos || !IsVariableName(name)) {
    *failure = "-D " + QuoteOnOneLine(definition) +
               " is no definition NAME=VALUE (a name is a letter or \"_\", then letters, digits, \"_\", \".\", \"-\")";
    return true;
  }
  // A name given again replaces its earlier value.
  variables[name] = definition.substr(equals + 1);
  return true;
}

std::vector<std::string> VariableOptions(const DocumentVariables& variables) {
  std::vector<std::string> options;
  for (const auto& [name, value] : variables) {
    // Two separate arguments, the form ReadVariableOption reads back through its ++i.
    options.push_back("-D");
    options.push_back(name + "=" + value);
  }
  return options;
}

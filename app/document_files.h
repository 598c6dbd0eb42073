// Where the document makes each file of the package: the pipeline names a
// File row that the package check finds fault with by its FILE or FONT
// element's line.
#pragma once

#include <map>
#include <string>

#include "document/variables.h"

// The FILE and FONT elements of the document at `documentPath`, each by the
// installed path the package check names its File row by (Finding::name),
// lower-cased (Windows compares names without case), as "app.xml:12". Empty
// when the document cannot be read. The document is read with the run's
// `variables`, as the build pass read it.
std::map<std::string, std::string> FileSourcesOfDocument(const std::string& documentPath,
                                                         const DocumentVariables& variables = {});

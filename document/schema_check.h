// The description document checked against its schema (RELAX NG), without
// building anything: every problem, each with its line, in the user's
// terms ("SHORTCUTS is not an element of FILE; did you mean SHORTCUT?").
#pragma once

#include <string>
#include <vector>

#include "document/xml_document.h"

// Checks the document at `documentPath` against the schema at `schemaPath`:
// one line per problem ("app.xml:12: SHORTCUTS is not an element of FILE;
// did you mean SHORTCUT?"), none when the document validates. A document
// that does not parse is one problem, the parser's. Fails when the schema
// cannot be read or is broken. The document is loaded with `variables`.
Result<std::vector<std::string>> CheckDocumentAgainstSchema(const std::string& documentPath,
                                                            const std::string& schemaPath,
                                                            const DocumentVariables& variables = {});

// For a document loaded already, the elements alone: those that may not
// stand where they are. (The steps of a build refuse the values they
// read, each in its own terms.) `documentPath` names it in the lines.
Result<std::vector<std::string>> CheckElementPlacement(const DocumentRef& document, const std::string& documentPath,
                                                       const std::string& schemaPath);

// The schema of the programs in `programFolder`: beside them in a build
// tree, in share/kalvenstoke/ of an installed one.
std::string SchemaPathFor(const std::string& programFolder);

// The known name closest to `name` when exactly one is close: the same
// but for case or a final S, or up to two letters apart (one for short
// names); else empty.
std::string CloseName(const std::string& name, const std::vector<std::string>& known);

// The description document checked against its schema (RELAX NG), without
// building anything: every problem, each with its line.
#pragma once

#include <string>
#include <vector>

// Checks the document at `documentPath` against the schema at `schemaPath`.
// Answers false when either cannot be read or the schema is broken, with
// the reason in `failure`; else true, with one line per problem in
// `problems` ("app.xml:12: Did not expect element SHORTCUTS there"), none
// when the document validates.
bool CheckDocumentAgainstSchema(const std::string& documentPath, const std::string& schemaPath,
                                std::vector<std::string>* problems, std::string* failure);

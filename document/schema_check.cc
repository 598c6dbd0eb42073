// The schema check over libxml2's RELAX NG validator. The document is read
// by the same loader as a build's, so what it refuses is refused here too.
#include "document/schema_check.h"

#include <libxml/relaxng.h>
#include <libxml/xmlerror.h>

#include <memory>

#include "base/readable_file.h"
#include "base/text.h"
#include "document/xml_document.h"

namespace {

struct FreeParser {
  void operator()(xmlRelaxNGParserCtxtPtr parser) const { xmlRelaxNGFreeParserCtxt(parser); }
};
struct FreeSchema {
  void operator()(xmlRelaxNGPtr schema) const { xmlRelaxNGFree(schema); }
};
struct FreeValidator {
  void operator()(xmlRelaxNGValidCtxtPtr validator) const { xmlRelaxNGFreeValidCtxt(validator); }
};

// Gathers libxml2's messages as lines of their own instead of its printing
// them: "file:line: message".
struct Messages {
  std::string fallbackFile;
  std::vector<std::string> lines;
};

void Collect(void* context, xmlErrorPtr error) {
  if (!error || !error->message) return;
  auto* messages = static_cast<Messages*>(context);
  std::string file = error->file ? error->file : messages->fallbackFile;
  std::string line = file;
  if (error->line > 0) line += Concatenate({":", std::to_string(error->line)});
  line += ": " + std::string(Trim(error->message, " \r\n"));
  messages->lines.push_back(line);
}

}  // namespace

bool CheckDocumentAgainstSchema(const std::string& documentPath, const std::string& schemaPath,
                                std::vector<std::string>* problems, std::string* failure) {
  // Read here rather than by libxml2: the document loader's entity loader,
  // which refuses every file, stays in place once a document was loaded.
  std::string schemaText;
  std::string reason;
  if (!ReadWholeFile(schemaPath, &schemaText, &reason)) {
    *failure = schemaPath + ": " + reason;
    return false;
  }
  Messages schemaMessages{schemaPath, {}};
  std::unique_ptr<xmlRelaxNGParserCtxt, FreeParser> parser(
      xmlRelaxNGNewMemParserCtxt(schemaText.data(), static_cast<int>(schemaText.size())));
  if (!parser) {
    *failure = schemaPath + ": out of memory";
    return false;
  }
  xmlRelaxNGSetParserStructuredErrors(parser.get(), Collect, &schemaMessages);
  std::unique_ptr<xmlRelaxNG, FreeSchema> schema(xmlRelaxNGParse(parser.get()));
  if (!schema) {
    *failure = schemaMessages.lines.empty() ? schemaPath + ": the schema could not be read" : schemaMessages.lines[0];
    return false;
  }

  DocumentRef document = XmlDocument::Load(documentPath, &reason);
  if (!document) {
    // A document that does not parse is a problem of the document, with
    // its line, not a failure of the check.
    problems->push_back(reason);
    return true;
  }

  Messages documentMessages{documentPath, {}};
  std::unique_ptr<xmlRelaxNGValidCtxt, FreeValidator> validator(xmlRelaxNGNewValidCtxt(schema.get()));
  if (!validator) {
    *failure = documentPath + ": out of memory";
    return false;
  }
  xmlRelaxNGSetValidStructuredErrors(validator.get(), Collect, &documentMessages);
  int result = xmlRelaxNGValidateDoc(validator.get(), document->doc());
  if (result < 0) {
    *failure = documentPath + ": the validator failed";
    return false;
  }
  *problems = std::move(documentMessages.lines);
  if (result > 0 && problems->empty()) problems->push_back(documentPath + ": does not match the schema");
  return true;
}

// Include files: <xi:include href="files.xml"/> in a document stands for
// the root element of that document, read relative to the including
// document by the same parser (no DTD, no external entity, no network).
// An include stays inside the folder of the document the run was given:
// a document from elsewhere cannot pull /etc or a home folder's files
// into a package by naming them.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "document/xml_document.h"

// Parses one file as the document is parsed.
using DocumentParser = std::function<Result<XmlDocument::Owned>(const std::string& path)>;

// Replaces every include of the document at `path` by a copy of the root
// element of the file it names, whose own includes count from its folder.
// Refused, with the include's file and line: an href that is empty,
// absolute, holds a scheme ("http:", "file:") or a fragment ("#"), a
// parse or xpointer attribute (only whole XML files are included), a file
// that lies, its links followed, outside the folder of the document at
// `path`, an include of a file that includes it again, and one that cannot
// be read.
Status ExpandIncludes(_xmlDoc* doc, const std::string& path, const DocumentParser& parse);

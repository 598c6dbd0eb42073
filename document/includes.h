// Include files: <xi:include href="files.xml"/> in a document stands for
// the root element of that document, read from the including document's
// folder by the same parser (no DTD, no external entity, no network).
#pragma once

#include <functional>
#include <string>

#include "base/result.h"

struct _xmlDoc;

// Parses one file as the document is parsed; answers null with the reason.
using DocumentParser = std::function<_xmlDoc*(const std::string& path, std::string* reason)>;

// Replaces every include of the document at `path` by a copy of the root
// element of the file it names, whose own includes count from its folder.
// Refused, with the include's file and line: an href that is empty,
// absolute, holds a scheme ("http:", "file:") or a fragment ("#"), a
// parse or xpointer attribute (only whole XML files are included), an
// include of a file that includes it again, and one that cannot be read.
Status ExpandIncludes(_xmlDoc* doc, const std::string& path, const DocumentParser& parse);

// The license agreement's text as the agreement control shows it. The
// control reads its text as RTF; a license written as plain text is put
// into a minimal RTF document so that it shows as written.
#pragma once

#include <string>

#include "base/result.h"

// Whether the text is an RTF document (it starts with "{\rtf").
bool IsRtfText(const std::string& text);

// A plain UTF-8 text as an RTF document made only of ASCII: backslashes and
// braces escaped, tabs as tabs, every line end (CR LF, LF or CR) a
// paragraph break that keeps its own bytes after it, and every character
// beyond ASCII a Unicode escape (\uN?), which shows the same whatever code
// page the package and the machine that installs it have. Fails on bytes
// that are not UTF-8, naming the first.
Result<std::string> PlainTextAsRtf(const std::string& text);

// The control's text for the license file's bytes: they end at the first
// zero byte; an RTF document is kept byte for byte, anything else is read
// as UTF-8 (a leading byte order mark left out) and wrapped.
Result<std::string> LicenseControlText(const std::string& fileBytes);

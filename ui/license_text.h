// The license agreement's text as the agreement control shows it. The
// control reads its text as RTF; a license written as plain text is put
// into a minimal RTF document so that it shows as written.
#pragma once

#include <string>

// Whether the text is an RTF document (it starts with "{\rtf").
bool IsRtfText(const std::string& text);

// A plain text as an RTF document: backslashes and braces escaped, tabs as
// tabs, every line end (CR LF, LF or CR) a paragraph break that keeps its
// own bytes after it. Other characters pass unchanged.
std::string PlainTextAsRtf(const std::string& text);

// The control's text for the license file's bytes: they end at the first
// zero byte; an RTF document is kept byte for byte, anything else wrapped.
std::string LicenseControlText(const std::string& fileBytes);

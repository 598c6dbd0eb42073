// The text of a registration script. The registry editor writes its exports
// as UTF-16LE with a byte-order mark; its older REGEDIT4 exports are 8-bit
// text in the machine's code page. Both arrive here as bytes and leave as
// UTF-8, the program's narrow text.
#pragma once

#include <string>
#include <string_view>

// The whole file as UTF-8 text, without its byte-order mark. Bytes that start
// with the UTF-16LE mark, or whose first line (leading line breaks aside)
// holds a zero byte, are UTF-16LE code units (a trailing odd byte is
// dropped); any other bytes are 8-bit text, in which a zero byte stays a
// zero character.
std::string DecodeScriptText(std::string_view bytes);

// UTF-16LE code units as UTF-8; a trailing odd byte is dropped and a lone
// surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

// 8-bit text as UTF-8: well-formed UTF-8 sequences stay as they are, every
// other byte is read as Windows-1252 (the code page of the machines that
// write such files).
std::string EightBitToUtf8(std::string_view bytes);

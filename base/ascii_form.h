// The ASCII form of a text, for names that must keep to ASCII (Directory
// keys, short file names): Latin letters lose their marks (ő, ß as ss),
// Cyrillic letters are spelt in Latin letters (Отчёт as Otchet), and any
// other character beyond ASCII is left out. A short stable hash of the whole
// text tells apart the texts whose ASCII forms are alike.
#pragma once

#include <string>

std::string AsciiForm(const std::string& utf8);

// Eight hexadecimal digits (upper case) of a hash of the bytes, the same on
// every machine and in every run.
std::string StableHash(const std::string& bytes);

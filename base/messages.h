// The program's messages: one line on standard error, "Kalvenstoke: " and
// the text. A detail, when given, follows on a line of its own.
#pragma once

#include <string>

void ShowMessage(const std::string& text);
void ShowMessage(const std::string& text, const std::string& detail);

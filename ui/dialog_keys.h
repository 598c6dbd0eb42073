// The keys of a custom dialog's rows: its Dialog key, the Control keys of
// its controls and the properties that hold their values. A NAME in any
// script gets keys that the installer takes: a name that keeps to the
// installer's identifier characters is keyed by itself without blanks, as
// always; any other by its ASCII form and a hash, as directory keys are.
#pragma once

#include <string>

// NAME without blanks when that is an identifier; else its ASCII form, each
// other character as "_" (and "_" in front where it must be), "_" and the
// stable hash of NAME without blanks, cut to fit `limit` characters:
// "Данные" is keyed "Dannye_" and eight digits.
std::string IdentifierKey(const std::string& name, std::size_t limit);

// The Dialog key of a custom dialog (72 characters at most).
std::string DialogKey(const std::string& name);

// The key of page `page` (from 1) of a custom dialog whose controls take
// more than one page: the first is the dialog's own key, the next are
// continued under "_2", "_3", ...
std::string PageKey(const std::string& dialogKey, int page);

// The Control key of an input control (50 characters at most).
std::string ControlKey(const std::string& name);

// "KALVENSTOKE" + NAME without blanks, upper-cased: the Control row, the
// Property, ComboBox and RadioButton rows and the Registry value all name
// the property by this one spelling. Only a public property (no lower-case
// letter) can be set on the installer's command line and reaches the
// install itself from the wizard. A NAME that gives no identifier so gets
// the IdentifierKey of NAME upper-cased, so that names which differ only in
// case share a property in every script, as they do in ASCII.
std::string ControlProperty(const std::string& name);

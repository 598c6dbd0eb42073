// The row writers of the installer's user interface tables: Dialog,
// Control, ControlEvent, ComboBox and RadioButton. Each takes an open view
// on its table first and writes one row; a row whose key is taken is
// refused by the table and the first one stays.
#pragma once

#include <string>

#include "installer/msi_api.h"

// Dialog_ and Argument lose their blanks, since both name rows of other
// tables (a dialog, a custom action); the rest is stored as given. Answers
// whether the row was written.
bool InsertControlEventRow(MSIHANDLE view, const std::string& dialog, const std::string& control,
                           const std::string& event, const std::string& argument, const std::string& condition,
                           int ordering);

// A modal, visible dialog titled "[ProductName] [Setup]" that starts at and
// defaults to Next and is cancelled by Cancel. The four numbers are
// document texts, read as decimal integers (0 without leading digits).
void InsertDialogRow(MSIHANDLE view, const std::string& name, const std::string& hcentering,
                     const std::string& vcentering, const std::string& width, const std::string& height);

// The numbers are decimal texts; Control_Next and Help stay null. The
// dialog loses its blanks, everything else is stored as given.
void InsertControlRow(MSIHANDLE view, const std::string& dialog, const std::string& control, const std::string& type,
                      const std::string& x, const std::string& y, const std::string& width, const std::string& height,
                      const std::string& attributes, const std::string& property, const std::string& text);

// One list entry of a combo box: shows `text`, sets `property` to `value`.
// The property loses its blanks; the order is a decimal text.
void InsertComboBoxRow(MSIHANDLE view, const std::string& property, const std::string& order, const std::string& value,
                       const std::string& text);

// One button of a radio button group at (0, y) inside the group, as wide
// as the group.
void InsertRadioButtonRow(MSIHANDLE view, const std::string& property, const std::string& order,
                          const std::string& value, const std::string& text, int y, int width, int height);

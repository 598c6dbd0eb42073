// The Dialog, Control, ControlEvent, ComboBox and RadioButton row writers.
#include "ui/dialog_rows.h"

#include "content/document_values.h"
#include "installer/record_helpers.h"

namespace {

// Visible (1) and Modal (2).
constexpr int kDialogAttributes = 3;

}  // namespace

bool InsertControlEventRow(MSIHANDLE view, const std::string& dialog, const std::string& control,
                           const std::string& event, const std::string& argument, const std::string& condition,
                           int ordering) {
  // The field numbers follow the table's column order. SetControlEvent depends on it: it reads
  // condition and ordering back from fields 5 and 6 of the row it replaces.
  return InsertRow(view, 6, [&](MSIHANDLE record) {
    // SetControlEvent searches with the same blank-free spelling, so storing the blanks here would
    // hide the row from it.
    MsiRecordSetStringA(record, 1, StripSpaces(dialog).c_str());
    MsiRecordSetStringA(record, 2, control.c_str());
    MsiRecordSetStringA(record, 3, event.c_str());
    MsiRecordSetStringA(record, 4, StripSpaces(argument).c_str());
    MsiRecordSetStringA(record, 5, condition.c_str());
    MsiRecordSetInteger(record, 6, ordering);
  });
}

void InsertDialogRow(MSIHANDLE view, const std::string& name, const std::string& hcentering,
                     const std::string& vcentering, const std::string& width, const std::string& height) {
  InsertRow(view, 10, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, StripSpaces(name).c_str());
    // Centering runs from 0 (left or top edge) to 100 (right or bottom), with 50 in the middle; a
    // missing text therefore puts the dialog at the edge.
    MsiRecordSetInteger(record, 2, DecimalValue(hcentering));
    MsiRecordSetInteger(record, 3, DecimalValue(vcentering));
    MsiRecordSetInteger(record, 4, DecimalValue(width));
    MsiRecordSetInteger(record, 5, DecimalValue(height));
    MsiRecordSetInteger(record, 6, kDialogAttributes);
    MsiRecordSetStringA(record, 7, "[ProductName] [Setup]");
    // First, default and cancel control must name Control rows of this same dialog.
    // AddDialogChrome writes "Next" and "Cancel" for each custom dialog, so renaming a button
    // there means renaming it here.
    MsiRecordSetStringA(record, 8, "Next");
    MsiRecordSetStringA(record, 9, "Next");
    MsiRecordSetStringA(record, 10, "Cancel");
  });
}

void InsertControlRow(MSIHANDLE view, const std::string& dialog, const std::string& control, const std::string& type,
                      const std::string& x, const std::string& y, const std::string& width, const std::string& height,
                      const std::string& attributes, const std::string& property, const std::string& text) {
  // Twelve fields are created and ten filled. Field 11, Control_Next, can be chained only when the
  // page's controls are known, which is why AddDialogControls calls LinkTabOrder after its loop.
  InsertRow(view, 12, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, StripSpaces(dialog).c_str());
    MsiRecordSetStringA(record, 2, control.c_str());
    MsiRecordSetStringA(record, 3, type.c_str());
    MsiRecordSetInteger(record, 4, DecimalValue(x));
    MsiRecordSetInteger(record, 5, DecimalValue(y));
    MsiRecordSetInteger(record, 6, DecimalValue(width));
    MsiRecordSetInteger(record, 7, DecimalValue(height));
    MsiRecordSetInteger(record, 8, DecimalValue(attributes));
    // An empty property is stored as null, which leaves the control bound to no property, as with
    // the frame's texts, lines and buttons.
    MsiRecordSetStringA(record, 9, property.c_str());
    MsiRecordSetStringA(record, 10, text.c_str());
  });
}

void InsertComboBoxRow(MSIHANDLE view, const std::string& property, const std::string& order, const std::string& value,
                       const std::string& text) {
  // Property and order together form the key, so the caller numbers the entries of one box 1, 2, 3
  // to keep them distinct and in document order.
  InsertRow(view, 4, [&](MSIHANDLE record) {
    // The installer finds a box's entries by matching this property with the one in its Control
    // row; both come from ControlProperty.
    MsiRecordSetStringA(record, 1, StripSpaces(property).c_str());
    MsiRecordSetInteger(record, 2, DecimalValue(order));
    MsiRecordSetStringA(record, 3, value.c_str());
    MsiRecordSetStringA(record, 4, text.c_str());
  });
}

void InsertRadioButtonRow(MSIHANDLE view, const std::string& property, const std::string& order,
                          const std::string& value, const std::string& text, int y, int width, int height) {
  // Unlike ComboBox, this table has the position and size between value and text, so the text is
  // field 8. Field 9, Help, stays null.
  InsertRow(view, 9, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, StripSpaces(property).c_str());
    MsiRecordSetInteger(record, 2, DecimalValue(order));
    MsiRecordSetStringA(record, 3, value.c_str());
    MsiRecordSetInteger(record, 4, 0);
    // The caller moves y on by each button's height plus the gap, starting from 0 at the top of
    // the group.
    MsiRecordSetInteger(record, 5, y);
    MsiRecordSetInteger(record, 6, width);
    MsiRecordSetInteger(record, 7, height);
    MsiRecordSetStringA(record, 8, text.c_str());
  });
}

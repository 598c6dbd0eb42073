// AddCustomDialogs and the input controls of each custom dialog: their
// Control rows, list entries, properties, and the Registry values that keep
// what the user entered under the product's key.
#include "builder/package_builder.h"
#include "content/document_values.h"
#include "installer/product_properties.h"
#include "installer/record_helpers.h"
#include "ui/control_layout.h"
#include "ui/dialog_rows.h"
#include "ui/tab_order.h"

void CPackageBuilder::AddCustomDialogs(const std::string& path) {
  MsiHandle view = OpenTableView(database(), "Dialog");
  if (!view) return;
  // The dialogs' values are the only Registry rows written here.
  ProductValueKeys values(*this);
  // Each dialog, with all its controls, is complete before the next: the
  // control layout belongs to the dialog whose frame was written last.
  ForEachElement(path + "/DIALOG", [&](const std::string& dialogPath) {
    AddCustomDialog(view.get(), dialogPath);
    AddDialogControls(dialogPath);
  });
  // Each component that keeps values joins the feature, and its key path is
  // the first of its Registry rows once every dialog's are written. Finding
  // it scans the Registry table, so it is set once per component, not once
  // per dialog or control (each later call would overwrite the one before).
  for (const std::string& component : values.components) {
    LinkFeatureComponent(DialogValuesFeature(), component);
    SetComponentKeyPath(component);
  }
}

void CPackageBuilder::AddDialogControls(const std::string& dialogPath) {
  std::string dialog = Text(dialogPath + "/NAME");
  std::string component = Text(dialogPath + "/COMPONENT");
  MsiHandle view = OpenTableView(database(), "Control");
  if (!view) return;
  std::vector<std::string> tabStops;
  bool keepsValues = false;
  ForEachElement(dialogPath + "/CONTROL", [&](const std::string& controlPath) {
    bool keepsValue = false;
    if (AddDialogControl(view.get(), controlPath, dialog, component, &keepsValue))
      tabStops.push_back(StripSpaces(Text(controlPath + "/NAME")));
    keepsValues |= keepsValue;
  });
  LinkTabOrder(database(), dialog, tabStops);
  // Its link to the feature and its key path wait for the other dialogs'
  // values in AddCustomDialogs.
  if (!keepsValues) return;
  if (productValueKeys_) return productValueKeys_->NoteComponent(component);
  LinkFeatureComponent(DialogValuesFeature(), component);
  SetComponentKeyPath(component);
}

bool CPackageBuilder::AddDialogControl(MSIHANDLE view, const std::string& controlPath, const std::string& dialog,
                                       const std::string& component, bool* keepsValue) {
  const std::string name = Text(controlPath + "/NAME");
  std::string type = Text(controlPath + "/TYPE");
  std::string text = Text(controlPath + "/TEXT");
  ControlKind kind = name.empty() ? ControlKind::BlankLine : ClassifyControl(type);
  std::string initialState = kind == ControlKind::CheckBox ? Text(controlPath + "/INITIALSTATE") : "";
  int listItems = kind == ControlKind::RadioButtonGroup ? Count(controlPath + "/LISTITEM") : 0;
  ControlPlan plan = PlanControl(name, type, text, initialState, listItems);

  if (plan.writesRow) {
    // The list rows come before the control row that shows them.
    if (kind == ControlKind::ComboBox) AddComboBoxItems(controlPath);
    if (kind == ControlKind::RadioButtonGroup) AddRadioButtonItems(controlPath);
    // Keys are identifiers: a NAME with blanks is keyed without them, as
    // its property is.
    InsertControlRow(view, dialog, StripSpaces(name), type, std::to_string(state_.layoutX),
                     std::to_string(state_.layoutY), std::to_string(state_.layoutWidth), std::to_string(plan.height),
                     std::to_string(plan.attributes), plan.property, text);
    if (!plan.property.empty()) {
      // No value is no Property row: the installer takes an empty property
      // as unset, and a Property row must hold a value.
      if (!plan.initialValue.empty()) SetProperty(plan.property, plan.initialValue);
      AddSecureCustomProperty(database(), plan.property);
      InsertProductRegistryValue(name, "[" + plan.property + "]", component);
    }
  }
  state_.layoutY += plan.advance;
  *keepsValue = plan.writesRow && !plan.property.empty();
  return plan.tabStop;
}

// The feature named like the product; when the document has none, the
// first top-level feature, so that the values are kept by a component
// that installs.
std::string CPackageBuilder::DialogValuesFeature() {
  std::string product = Text("/KALVENSTOKE/HEADER/NAME");
  if (FeatureExists(product)) return product;
  return Text("/KALVENSTOKE/INSTALL/FEATURE[1]/NAME");
}

void CPackageBuilder::AddComboBoxItems(const std::string& controlPath) {
  std::string property = ControlProperty(Text(controlPath + "/NAME"));
  MsiHandle view = OpenTableView(database(), "ComboBox");
  if (!view) return;
  int k = 0;
  ForEachElement(controlPath + "/LISTITEM", [&](const std::string& itemPath) {
    ++k;
    std::string value = Text(itemPath + "/VALUE");
    std::string display = Text(itemPath + "/DISPLAY");
    InsertComboBoxRow(view.get(), property, std::to_string(k), value, display);
  });
}

void CPackageBuilder::AddRadioButtonItems(const std::string& controlPath) {
  std::string property = ControlProperty(Text(controlPath + "/NAME"));
  MsiHandle view = OpenTableView(database(), "RadioButton");
  if (!view) return;
  int k = 0;
  ForEachElement(controlPath + "/LISTITEM", [&](const std::string& itemPath) {
    ++k;
    std::string value = Text(itemPath + "/VALUE");
    std::string display = Text(itemPath + "/DISPLAY");
    InsertRadioButtonRow(view.get(), property, std::to_string(k), value, display, kListButtonHeight * (k - 1),
                         state_.layoutWidth);
  });
}

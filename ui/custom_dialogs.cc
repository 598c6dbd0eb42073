// AddCustomDialogs and the input controls of each custom dialog: their
// layout on the dialog's pages, their Control rows, list entries,
// properties, and the Registry values that keep what the user entered under
// the product's key.
#include "base/messages.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "content/document_values.h"
#include "installer/product_properties.h"
#include "installer/record_helpers.h"
#include "ui/control_layout.h"
#include "ui/dialog_keys.h"
#include "ui/dialog_pages.h"
#include "ui/dialog_rows.h"
#include "ui/tab_order.h"

void CPackageBuilder::AddCustomDialogs(const std::string& path) {
  MsiHandle view = OpenTableView(database(), "Dialog");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the Dialog table for the custom dialogs");
  // The dialogs' values are the only Registry rows written here.
  ProductValueKeys values(*this);
  // Each dialog, with all its pages and controls, is complete before the
  // next.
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

DialogLayout LayOutDialog(const CPackageBuilder& builder, const std::string& dialogPath) {
  DialogLayout layout;
  layout.name = builder.Text(dialogPath + "/NAME");
  layout.key = DialogKey(layout.name);
  const PageArea area = FramePageArea();
  PageLayout pages(area);
  builder.ForEachElement(dialogPath + "/CONTROL", [&](const std::string& controlPath) {
    PlacedControl control;
    control.path = controlPath;
    control.entry.name = builder.Text(controlPath + "/NAME");
    control.entry.type = builder.Text(controlPath + "/TYPE");
    control.entry.text = builder.Text(controlPath + "/TEXT");
    ControlKind kind = control.entry.name.empty() ? ControlKind::BlankLine : ClassifyControl(control.entry.type);
    if (kind == ControlKind::CheckBox) control.entry.initialState = builder.Text(controlPath + "/INITIALSTATE");
    if (kind == ControlKind::ComboBox || kind == ControlKind::RadioButtonGroup)
      builder.ForEachElement(controlPath + "/LISTITEM", [&](const std::string& itemPath) {
        control.entry.listTexts.push_back(builder.Text(itemPath + "/DISPLAY"));
      });
    control.plan = PlanControl(control.entry, area.width);
    control.at = pages.Place(control.plan);
    layout.controls.push_back(std::move(control));
  });
  layout.pages = pages.pages();
  return layout;
}

std::vector<std::string> PageKeys(const DialogLayout& layout) {
  std::vector<std::string> keys;
  for (int page = 1; page <= layout.pages; ++page) keys.push_back(PageKey(layout.key, page));
  return keys;
}

void CPackageBuilder::AddDialogControls(const std::string& dialogPath) {
  const DialogLayout layout = LayOutDialog(*this, dialogPath);
  const std::vector<std::string> pages = PageKeys(layout);
  std::string component = Text(dialogPath + "/COMPONENT");
  // The first page's frame is written; the further pages get theirs, with
  // the same title, before their controls.
  if (layout.pages > 1) {
    if (MsiHandle dialogs = OpenTableView(database(), "Dialog"))
      for (int page = 2; page <= layout.pages; ++page) AddCustomDialog(dialogs.get(), dialogPath, page);
    const std::string more = pages.size() == 2 ? pages[1] : Concatenate({pages[1], " to ", pages.back()});
    ShowMessage(Concatenate({"warning: ", paths().documentPath, ": ", DescribeElement(dialogPath), " ",
                             QuoteOnOneLine(layout.name), ": its controls do not fit one page; they continue on ",
                             std::to_string(layout.pages - 1), layout.pages == 2 ? " more page (" : " more pages (",
                             more, ")"}));
  }
  MsiHandle view = OpenTableView(database(), "Control");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the Control table for the controls of " + dialogPath);
  std::vector<std::vector<std::string>> tabStops(pages.size());
  bool keepsValues = false;
  for (const PlacedControl& control : layout.controls) {
    bool keepsValue = false;
    const std::string& page = pages[control.at.page - 1];
    if (AddDialogControl(view.get(), control, page, component, &keepsValue))
      tabStops[control.at.page - 1].push_back(ControlKey(control.entry.name));
    keepsValues |= keepsValue;
  }
  for (std::size_t page = 0; page < pages.size(); ++page)
    if (!LinkTabOrder(database(), pages[page], tabStops[page]))
      ReportFailure(paths_.packagePath + ": cannot write the tab order of the page " + pages[page]);
  // Its link to the feature and its key path wait for the other dialogs'
  // values in AddCustomDialogs.
  if (!keepsValues) return;
  if (productValueKeys_) return productValueKeys_->NoteComponent(component);
  LinkFeatureComponent(DialogValuesFeature(), component);
  SetComponentKeyPath(component);
}

bool CPackageBuilder::AddDialogControl(MSIHANDLE view, const PlacedControl& control, const std::string& page,
                                       const std::string& component, bool* keepsValue) {
  const ControlPlan& plan = control.plan;
  const Placement& at = control.at;
  if (plan.writesRow) {
    // The list rows come before the control row that shows them.
    if (plan.kind == ControlKind::ComboBox) AddComboBoxItems(control.path);
    if (plan.kind == ControlKind::RadioButtonGroup) AddRadioButtonItems(control);
    InsertControlRow(view, page, ControlKey(control.entry.name), control.entry.type, std::to_string(at.x),
                     std::to_string(at.y), std::to_string(at.width), std::to_string(at.height),
                     std::to_string(plan.attributes), plan.property, control.entry.text);
    if (!plan.property.empty()) {
      // No value is no Property row: the installer takes an empty property
      // as unset, and a Property row must hold a value.
      if (!plan.initialValue.empty()) SetProperty(plan.property, plan.initialValue);
      if (!AddSecureCustomProperty(database(), plan.property))
        ReportFailure(paths_.packagePath + ": cannot list " + plan.property + " among the secure properties");
      InsertProductRegistryValue(control.entry.name, "[" + plan.property + "]", component);
    }
  }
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
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the ComboBox table for the items of " + controlPath);
  int k = 0;
  ForEachElement(controlPath + "/LISTITEM", [&](const std::string& itemPath) {
    ++k;
    std::string value = Text(itemPath + "/VALUE");
    std::string display = Text(itemPath + "/DISPLAY");
    InsertComboBoxRow(view.get(), property, std::to_string(k), value, display);
  });
}

void CPackageBuilder::AddRadioButtonItems(const PlacedControl& control) {
  std::string property = ControlProperty(control.entry.name);
  MsiHandle view = OpenTableView(database(), "RadioButton");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the RadioButton table for the options of " + control.entry.name);
  // Each button as high as its text, a small gap apart, inside the group.
  int y = 0;
  int k = 0;
  ForEachElement(control.path + "/LISTITEM", [&](const std::string& itemPath) {
    if (k >= static_cast<int>(control.plan.buttonHeights.size())) return;
    const int height = control.plan.buttonHeights[k++];
    std::string value = Text(itemPath + "/VALUE");
    std::string display = Text(itemPath + "/DISPLAY");
    InsertRadioButtonRow(view.get(), property, std::to_string(k), value, display, y, control.at.width, height);
    y += height + kRadioButtonGap;
  });
}

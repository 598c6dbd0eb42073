// AddCustomDialog and AddDialogChrome: a custom dialog's Dialog row and the
// frame it shares with the wizard's pages (banner, title, description, two
// lines, Back, Next and Cancel) with the events of its three buttons.
#include "builder/package_builder.h"
#include "content/document_values.h"
#include "installer/record_helpers.h"
#include "ui/dialog_keys.h"
#include "ui/dialog_pages.h"
#include "ui/dialog_rows.h"
#include "ui/text_height.h"

namespace {

// Control bits: Visible 1, Enabled 2, Transparent 65536, NoPrefix 131072.
constexpr char kVisible[] = "1";
constexpr char kVisibleEnabled[] = "3";
constexpr char kPlainText[] = "196611";

struct FrameControl {
  const char* control;
  const char* type;
  const char* x;
  const char* y;
  const char* width;
  const char* height;
  const char* attributes;
};

// In this order; the frame does not follow the dialog's own size.
constexpr FrameControl kFrame[] = {
    {"Header", "Text", "15", "6", "200", "15", kPlainText},
    {"Description", "Text", "25", "23", "280", "15", kPlainText},
    {"BannerBitmap", "Bitmap", "0", "0", "374", "44", kVisible},
    {"Cancel", "PushButton", "304", "243", "56", "17", kVisibleEnabled},
    {"Back", "PushButton", "180", "243", "56", "17", kVisibleEnabled},
    {"Next", "PushButton", "236", "243", "56", "17", kVisibleEnabled},
    {"BottomLine", "Line", "0", "234", "374", "0", kVisible},
    {"BannerLine", "Line", "0", "44", "374", "0", kVisible},
};

constexpr char kTwoLineDescriptionY[] = "20";
constexpr char kTwoLineDescriptionHeight[] = "24";

// Where the dialog's own controls go: from 10 below the banner line to 4
// above the bottom line, as wide as the description above them and the
// buttons below them reach.
constexpr PageArea kFreeArea = {25, 54, 324, 230};

}  // namespace

PageArea FramePageArea() { return kFreeArea; }

void CPackageBuilder::AddCustomDialog(MSIHANDLE view, const std::string& dialogPath, int page) {
  std::string name = PageKey(DialogKey(Text(dialogPath + "/NAME")), page);
  std::string header = Text(dialogPath + "/HEADER");
  std::string description = Text(dialogPath + "/DESCRIPTION");
  std::string hcentering = Text(dialogPath + "/HCENTERING");
  std::string vcentering = Text(dialogPath + "/VCENTERING");
  std::string width = Text(dialogPath + "/WIDTH");
  std::string height = Text(dialogPath + "/HEIGHT");
  InsertDialogRow(view, name, hcentering, vcentering, width, height);
  AddDialogChrome(name, header, description);
}

void CPackageBuilder::AddDialogChrome(const std::string& name, const std::string& header,
                                      const std::string& description) {
  if (MsiHandle controls = OpenTableView(database(), "Control")) {
    for (const FrameControl& c : kFrame) {
      std::string text;
      if (c.control == std::string("Header"))
        text = "[DlgTitleFont]" + header;
      else if (c.control == std::string("Description"))
        text = description;
      else if (c.control == std::string("BannerBitmap"))
        text = "[BannerBitmap]";
      else if (c.type == std::string("PushButton"))
        text = std::string("[ButtonText_") + c.control + "]";
      // A description of two lines takes the banner's height under the
      // title; the banner holds no more.
      const bool twoLines =
          c.control == std::string("Description") && WrappedLineCount(description, DecimalValue(c.width)) > 1;
      InsertControlRow(controls.get(), name, c.control, c.type, c.x, twoLines ? kTwoLineDescriptionY : c.y, c.width,
                       twoLines ? kTwoLineDescriptionHeight : c.height, c.attributes, "", text);
    }
  }
  if (MsiHandle events = OpenTableView(database(), "ControlEvent")) {
    // A dialog that stands alone; the dialog chain rewires Back and Next.
    InsertControlEventRow(events.get(), name, "Cancel", "SpawnDialog", "CancelDlg", "1", 1);
    InsertControlEventRow(events.get(), name, "Back", "NewDialog", "WelcomeDlg", "1", 1);
    InsertControlEventRow(events.get(), name, "Next", "NewDialog", "VerifyReadyDlg", "1", 1);
  }
}

// SetLicenseText: the license file's content becomes the text of the
// license dialog's agreement control.
#include "ui/license_text.h"

#include "base/paths.h"
#include "base/readable_file.h"
#include "builder/package_builder.h"
#include "installer/record_helpers.h"
#include "installer/unstorable_text.h"

namespace {

// Eight-point type, as in the wizard's other texts.
constexpr char kRtfHeader[] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 ";

}  // namespace

bool IsRtfText(const std::string& text) { return text.starts_with("{\\rtf"); }

std::string PlainTextAsRtf(const std::string& text) {
  std::string rtf = kRtfHeader;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\':
      case '{':
      case '}':
        rtf += '\\';
        rtf += c;
        break;
      case '\t':
        rtf += "\\tab ";
        break;
      case '\r':
      case '\n':
        // RTF readers skip the line end itself, so it can stay as written.
        rtf += "\\par";
        rtf += c;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') rtf += text[++i];
        break;
      default:
        rtf += c;
    }
  }
  rtf += '}';
  return rtf;
}

std::string LicenseControlText(const std::string& fileBytes) {
  std::string text = fileBytes.substr(0, fileBytes.find('\0'));
  if (text.empty() || IsRtfText(text)) return text;
  return PlainTextAsRtf(text);
}

void CPackageBuilder::SetLicenseText(const std::string& path) {
  std::string folder = Text(path + "/LOCALPATH");
  std::string name = Text(path + "/NAME");
  if (name.empty()) return;  // no license of the product's own: the template's text stays

  std::string licensePath = JoinPath(folder, name);
  Result<std::string> bytes = ReadWholeFile(licensePath);
  if (!bytes) {
    ReportFailure(licensePath + ": the license file cannot be read (" + bytes.error() + ")");
    return;
  }
  std::string text = LicenseControlText(*bytes);

  bool storableBefore = UnstorableReason(database()).empty();
  MsiHandle view = OpenTableView(database(), "Control");
  if (!view || MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) return;
  MsiHandle row;
  while (MsiViewFetch(view.get(), row.out()) == ERROR_SUCCESS) {
    if (!EqualsCaseBlind(GetRecordString(row.get(), 1), "LicenseAgreementDlg") ||
        !EqualsCaseBlind(GetRecordString(row.get(), 2), "AgreementText"))
      continue;
    MsiRecordSetStringA(row.get(), 10, text.c_str());
    MsiViewModify(view.get(), MSIMODIFY_UPDATE, row.get());
    break;
  }
  row.reset();
  MsiViewClose(view.get());
  if (storableBefore && !UnstorableReason(database()).empty()) state_.unstorableSource = licensePath;
}

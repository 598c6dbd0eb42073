// SetLicenseText: the license file's content becomes the text of the
// license dialog's agreement control.
#include "ui/license_text.h"

#include <cstdint>
#include <optional>

#include "base/paths.h"
#include "base/readable_file.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "installer/long_text.h"
#include "installer/record_helpers.h"
#include "installer/unstorable_text.h"

namespace {

// Eight-point type, as in the wizard's other texts.
constexpr char kRtfHeader[] = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 ";

}  // namespace

bool IsRtfText(const std::string& text) { return text.starts_with("{\\rtf"); }

namespace {

// RTF's Unicode escape takes a signed 16-bit number: a character past the
// basic plane is written as its two UTF-16 halves. Each escape is followed
// by the one character that readers without Unicode show instead.
void AppendUnicodeEscape(std::string& rtf, char32_t c) {
  const auto escape = [&](unsigned unit) {
    rtf += "\\u";
    rtf += std::to_string(static_cast<int>(static_cast<std::int16_t>(unit)));
    rtf += '?';
  };
  if (c < 0x10000) {
    escape(static_cast<unsigned>(c));
    return;
  }
  c -= 0x10000;
  escape(0xD800 + static_cast<unsigned>(c >> 10));
  escape(0xDC00 + static_cast<unsigned>(c & 0x3FF));
}

}  // namespace

Result<std::string> PlainTextAsRtf(const std::string& text) {
  std::string rtf = kRtfHeader;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t at = i;
      std::optional<char32_t> character = ReadUtf8(text, i);
      if (!character) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        return Failure{
            Concatenate({"it is not UTF-8 text (byte 0x", std::string{kDigits[byte >> 4], kDigits[byte & 15]},
                         " at offset ", std::to_string(at), "); save it as UTF-8 or as RTF"})};
      }
      AppendUnicodeEscape(rtf, *character);
      continue;
    }
    ++i;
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
        if (c == '\r' && i < text.size() && text[i] == '\n') rtf += text[i++];
        break;
      default:
        rtf += c;
    }
  }
  rtf += '}';
  return rtf;
}

Result<std::string> LicenseControlText(const std::string& fileBytes) {
  std::string text = fileBytes.substr(0, fileBytes.find('\0'));
  if (text.empty() || IsRtfText(text)) return text;
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return PlainTextAsRtf(text);
}

std::string CPackageBuilder::SetLicenseText(const std::string& path) {
  std::string folder = Text(path + "/LOCALPATH");
  std::string name = Text(path + "/NAME");
  if (name.empty()) return {};  // no license of the product's own: the template's text stays

  std::string licensePath = JoinPath(folder, name);
  Result<std::string> bytes = ReadWholeFile(licensePath);
  if (!bytes) {
    ReportFailure(licensePath + ": the license file cannot be read (" + bytes.error() + ")");
    return {};
  }
  Result<std::string> text = LicenseControlText(*bytes);
  if (!text) {
    ReportFailure(licensePath + ": the license file cannot be shown: " + text.error());
    return {};
  }

  // A long license gets the references that keep it readable; a license
  // the package cannot hold even so is reported below, as any text is.
  if (Status allowed = AllowLongText(database(), *text); !allowed) {
    ReportFailure(licensePath + ": the license cannot be stored: " + allowed.error());
    return {};
  }

  bool storableBefore = UnstorableReason(database()).empty();
  MsiHandle view = OpenTableView(database(), "Control");
  if (!view || MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) {
    ReportFailure(paths_.packagePath + ": cannot open the Control table for the license text of " + licensePath);
    return {};
  }
  MsiHandle row;
  while (MsiViewFetch(view.get(), row.out()) == ERROR_SUCCESS) {
    if (!EqualsCaseBlind(GetRecordString(row.get(), 1), "LicenseAgreementDlg") ||
        !EqualsCaseBlind(GetRecordString(row.get(), 2), "AgreementText"))
      continue;
    MsiRecordSetStringA(row.get(), 10, text->c_str());
    if (MsiViewModify(view.get(), MSIMODIFY_UPDATE, row.get()) != ERROR_SUCCESS)
      ReportFailure(paths_.packagePath + ": cannot write the license text of " + licensePath);
    break;
  }
  row.reset();
  MsiViewClose(view.get());
  if (storableBefore && !UnstorableReason(database()).empty()) return licensePath;
  return {};
}

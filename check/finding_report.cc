// Writing the findings as SARIF and as JUnit XML. Every text of a package
// is escaped: a row's key may hold any character.
#include "check/finding_report.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// The length of the UTF-8 sequence at the start of `text`, or 0 when it
// is none (a package's text may be in any code page, or damaged).
std::size_t Utf8Length(std::string_view text) {
  // The first byte is read without a check, so `text` must not be empty; ValidUtf8 calls this only
  // while text is left.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The first byte alone gives the length. 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1
  // could only start overlong forms, and from 0xF5 on the code point would be too high.
  std::size_t length = byte(0) < 0x80                      ? 1
                       : byte(0) >= 0xC2 && byte(0) < 0xE0 ? 2
                       : byte(0) >= 0xE0 && byte(0) < 0xF0 ? 3
                       : byte(0) >= 0xF0 && byte(0) < 0xF5 ? 4
                                                           : 0;
  // This has to precede the checks below, which read up to `length` bytes.
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((byte(0) == 0xE0 && byte(1) < 0xA0) || (byte(0) == 0xED && byte(1) >= 0xA0) ||
      (byte(0) == 0xF0 && byte(1) < 0x90) || (byte(0) == 0xF4 && byte(1) >= 0x90))
    return 0;
  return length;
}

// Text as JSON and XML can carry it: valid UTF-8, each byte of anything
// else replaced by U+FFFD.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    // A bad byte is replaced alone and reading resumes right after it. In "a\xE9b" the \xE9 asks
    // for 3 bytes with 2 left, so it becomes U+FFFD and the "b" is kept. At least one byte goes
    // each time, so the loop ends.
    std::size_t length = Utf8Length(text);
    out += length == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(0, length);
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

// The result includes its own quotes, so callers must not add any.
std::string Json(std::string_view raw) {
  const std::string text = ValidUtf8(raw);
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Xml(std::string_view raw) {
  const std::string text = ValidUtf8(raw);
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // The double quote is escaped as well because the result is also put into attributes in double
    // quotes.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML 1.0 has no way to write other control characters.
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += '?';
        else
          out += c;
    }
  }
  return out;
}

// A path as a URI reference: bytes outside the unreserved set and "/"
// percent-encoded.
std::string UriOf(std::string_view path) {
  std::string out;
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    // The ranges are spelled out so that the locale has no say. A blank becomes %20, and "my
    // app.msi" becomes "my%20app.msi".
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        std::string_view("-._~/").find(c) != std::string_view::npos) {
      out += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    }
  }
  return out;
}

const char* Level(Finding::Severity severity) { return severity == Finding::Severity::Error ? "error" : "warning"; }

// A finding without a key is placed at its table as a whole.
std::string Row(const Finding& finding) {
  return finding.key.empty() ? finding.table : finding.table + "/" + finding.key;
}

}  // namespace

// Builds the JSON by hand, piece by piece. Texts from outside go through Json, while the words
// from Level are fixed and are put between literal quotes.
std::string SarifReport(const std::string& packagePath, const std::vector<Finding>& findings,
                        const std::vector<ReportedRule>& rules, std::string_view tool, std::string_view version) {
  std::string out = "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n";
  out += "  \"runs\": [\n    {\n      \"tool\": {\n        \"driver\": {\n";
  out += "          \"name\": " + Json(tool) + ",\n          \"version\": " + Json(version) + ",\n";
  out += "          \"rules\": [";
  std::map<std::string, std::size_t> ruleIndex;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Remembers each rule's place in the array being written, which is what a result's ruleIndex
    // refers to. The order of `rules` must therefore be the order of output.
    ruleIndex[rules[i].id] = i;
    out += i == 0 ? "\n" : ",\n";
    out += "            {\"id\": " + Json(rules[i].id) +
           ", \"shortDescription\": {\"text\": " + Json(rules[i].summary) +
           "}, \"defaultConfiguration\": {\"level\": \"" + Level(rules[i].severity) + "\"}}";
  }
  out += rules.empty() ? "]\n" : "\n          ]\n";
  out += "        }\n      },\n";
  out += "      \"artifacts\": [{\"location\": {\"uri\": " + Json(UriOf(packagePath)) + "}}],\n";
  out += "      \"results\": [";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    out += i == 0 ? "\n" : ",\n";
    out += "        {\"ruleId\": " + Json(f.rule);
    // A finding may carry a name that is not among `rules`; it then keeps its ruleId and goes
    // without an index.
    if (auto found = ruleIndex.find(f.rule); found != ruleIndex.end())
      out += ", \"ruleIndex\": " + std::to_string(found->second);
    // The artifact index 0 points to the package, the one entry of "artifacts" above.
    out += ", \"level\": \"" + std::string(Level(f.severity)) +
           "\", \"message\": {\"text\": " + Json(FormatFinding(f)) +
           "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " + Json(UriOf(packagePath)) +
           ", \"index\": 0}}, \"logicalLocations\": [{\"name\": " + Json(Row(f)) +
           ", \"fullyQualifiedName\": " + Json(f.column.empty() ? Row(f) : Row(f) + "/" + f.column) +
           ", \"kind\": \"element\"}]}]}";
  }
  out += findings.empty() ? "]\n" : "\n      ]\n";
  out += "    }\n  ]\n}\n";
  return out;
}

std::string JunitReport(const std::string& packagePath, const std::vector<Finding>& findings,
                        const std::vector<ReportedRule>& rules) {
  // Every rule the check ran is a test case, and so is each other name
  // that a finding carries.
  std::vector<ReportedRule> cases = rules;
  // The search covers the names added so far, so a name that several findings share is added once.
  for (const Finding& f : findings)
    if (std::none_of(cases.begin(), cases.end(), [&](const ReportedRule& r) { return r.id == f.rule; }))
      cases.push_back({f.rule, f.severity, ""});
  std::size_t failures = 0;
  for (const Finding& f : findings) failures += f.severity == Finding::Severity::Error;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<testsuites name=\"package check\" tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
         std::to_string(failures) + "\">\n";
  out += "  <testsuite name=\"" + Xml(packagePath) + "\" tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
         std::to_string(failures) + "\" errors=\"0\" skipped=\"0\">\n";
  for (const ReportedRule& rule : cases) {
    out += "    <testcase name=\"" + Xml(rule.id) + "\" classname=\"" + Xml(packagePath) + "\"";
    std::string body, warnings;
    // Goes through all findings for each case, which groups them by rule and keeps their order.
    // Rule ids should differ, as a repeated id would write its findings twice.
    for (const Finding& f : findings) {
      if (f.rule != rule.id) continue;
      if (f.severity == Finding::Severity::Error)
        body += "      <failure type=\"error\" message=\"" + Xml(FormatFinding(f)) + "\">" + Xml(Row(f)) +
                (f.column.empty() ? "" : ", column " + Xml(f.column)) + "</failure>\n";
      else
        warnings += FormatFinding(f) + "\n";
    }
    if (!warnings.empty()) body += "      <system-out>" + Xml(warnings) + "</system-out>\n";
    // A case with nothing to report closes itself, which reads as passed.
    out += body.empty() ? "/>\n" : ">\n" + body + "    </testcase>\n";
  }
  out += "  </testsuite>\n</testsuites>\n";
  return out;
}

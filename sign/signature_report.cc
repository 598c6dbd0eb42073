// The signatures of a package and its cabinets, as osslsigncode verifies
// them, turned into the check's findings.
#include "sign/signature_report.h"

#include <cstdio>

#include "base/paths.h"
#include "base/text.h"
#include "sign/osslsigncode.h"
#include "sign/signature_rows.h"

namespace {

bool Says(const std::string& output, const char* words) { return output.find(words) != std::string::npos; }

// The text after `label` on the first line that holds it.
std::string LineAfter(const std::string& output, const std::string& label) {
  // Without a line break after the label, the length runs past the end and substr stops at the end
  // of the text. "Subject: /CN=A" with the label "Subject:" gives "/CN=A"; a missing label gives
  // an empty string.
  const std::size_t at = output.find(label);
  if (at == std::string::npos) return {};
  const std::size_t start = at + label.size();
  return std::string(Trim(output.substr(start, output.find('\n', start) - start)));
}

// osslsigncode 2.9 fetches the revocation lists that a certificate points
// to unless told not to; older versions fetch nothing and know no option.
std::vector<std::string> OfflineArguments(const std::string& program) {
  // When the version cannot be had or read, no option is passed, since a version that does not
  // know the option would refuse the whole command.
  Result<ToolRun> version = RunTool(program, {"--version"});
  if (!version) return {};
  int major = 0;
  int minor = 0;
  // The parts are compared as numbers, so 2.10 counts as later than 2.9. Both must be read, and
  // the output must begin with the program's name.
  if (std::sscanf(version->output.c_str(), "osslsigncode %d.%d", &major, &minor) != 2) return {};
  if (major > 2 || (major == 2 && minor >= 9)) return {"-ignore-crl"};
  return {};
}

// Builds a finding under the rule "Signature". The key is empty for the package itself and the
// DiskId for a cabinet's Media row.
Finding SignatureFinding(Finding::Severity severity, const std::string& table, const std::string& key,
                         std::string text) {
  Finding finding;
  finding.severity = severity;
  finding.table = table;
  finding.key = key;
  finding.text = std::move(text);
  finding.rule = "Signature";
  return finding;
}

// osslsigncode names the signer only of a signature whose digest holds.
std::string Signer(const Verification& verification) {
  // Without a subject the text falls back to the bare word, so that the callers' sentences still
  // read well: "the package is signed, but its bytes no longer match...".
  if (verification.subject.empty()) return "signed";
  return "signed by " + verification.subject +
         (verification.issuer.empty() ? "" : " (issued by " + verification.issuer + ")");
}

}  // namespace

// Sorts the output into one outcome by the first test that fits, so the order matters: no
// signature, then a digest that differs, then success, and only then the reasons a certificate
// fails. The exit status counts only towards success; the other outcomes rest on the words alone.
Verification ReadVerification(int status, const std::string& output) {
  Verification verification;
  verification.subject = LineAfter(output, "Subject:");
  verification.issuer = LineAfter(output, "Issuer :");
  using Outcome = Verification::Outcome;
  if (Says(output, "has no signature") || Says(output, "No signature found")) {
    verification.outcome = Outcome::kUnsigned;
  } else if (Says(output, "MISMATCH")) {
    // The reason is looked for from the most particular to the most general. Each digest's label
    // is tested together with its own line, because the MISMATCH may belong to the other digest.
    verification.outcome = Outcome::kBroken;
    // The package's digest covers its streams and tables; the extended one
    // its streams' and storages' names, times and classes.
    if (Says(output, "Calculated DigitalSignature") &&
        LineAfter(output, "Calculated DigitalSignature").find("MISMATCH") != std::string::npos)
      verification.reason = "its tables and streams no longer match the digest that its signature holds";
    else if (Says(output, "Calculated MsiDigitalSignatureEx") &&
             LineAfter(output, "Calculated MsiDigitalSignatureEx").find("MISMATCH") != std::string::npos)
      verification.reason = "its streams' names and times no longer match the digest that its signature holds";
    else if (Says(output, "page hash") || Says(output, "Page hash"))
      verification.reason = "its pages no longer match the page digests that its signature holds";
    else
      verification.reason = "its bytes no longer match the digest that its signature holds";
  } else if (status == 0 && Says(output, "Signature verification: ok")) {
    // Both the zero status and the words are needed; either one alone falls through to the
    // failures below.
    verification.outcome = Outcome::kValid;
  } else {
    // Empty when the output has no such line, which the last two branches replace with words of
    // their own.
    const std::string error = LineAfter(output, "Verify error: ");
    // A differing digest was ruled out above, so what is left here is the chain of certificates.
    // "Self-signed" is looked for in both spellings, with the hyphen and without.
    if (Says(output, "local issuer certificate") || Says(output, "self-signed certificate") ||
        Says(output, "unable to get issuer certificate") || Says(output, "self signed certificate")) {
      verification.outcome = Outcome::kUntrusted;
      verification.reason = "its certificate leads to no trusted root (" + error + ")";
    } else if (Says(output, "certificate signature failure") || Says(output, "signature failure") ||
               Says(output, "bad signature")) {
      verification.outcome = Outcome::kBroken;
      verification.reason = "its signature no longer matches its certificate (" +
                            (error.empty() ? std::string("bad signature") : error) + ")";
    } else {
      // Whatever none of the tests knows ends here, and CheckSignatures reports it as an error,
      // never as a valid signature.
      verification.outcome = Outcome::kFailed;
      verification.reason = error.empty() ? "osslsigncode cannot verify it" : "it does not verify: " + error;
    }
  }
  return verification;
}

// Verifies the package first, then each cabinet that its rows record as signed, using one way of
// calling osslsigncode for all of them. Problems become findings in the report, and the function
// itself has no failure to return.
SignatureReport CheckSignatures(const std::string& packagePath, const SignatureCheckOptions& options) {
  SignatureReport report;
  using Severity = Finding::Severity;
  using Outcome = Verification::Outcome;
  Result<std::string> program = FindOsslsigncode();
  if (!program) {
    // Without the program, this is the report's one entry. It goes where an unsigned package goes,
    // so the caller treats both alike, and requireSignature makes it an error.
    report.unsignedPackage.push_back(SignatureFinding(options.requireSignature ? Severity::Error : Severity::Warning,
                                                      "DigitalSignature", "",
                                                      "the signature is not checked: " + program.error()));
    return report;
  }
  // Asked once here, as it runs the program, and used again for every file verified.
  const std::vector<std::string> offline = OfflineArguments(*program);
  auto verify = [&](const std::string& path) {
    std::vector<std::string> arguments{"verify"};
    // The same roots serve the signer's chain and the timestamp's. With no file given, neither
    // option is passed.
    if (!options.caFile.empty())
      arguments.insert(arguments.end(), {"-CAfile", options.caFile, "-TSA-CAfile", options.caFile});
    arguments.insert(arguments.end(), offline.begin(), offline.end());
    arguments.insert(arguments.end(), {"-in", path});
    Result<ToolRun> run = RunTool(*program, arguments);
    // A run that fails becomes an outcome like any other, so the files after it are still checked.
    if (!run) return Verification{Outcome::kFailed, "", "", run.error()};
    return ReadVerification(run->status, run->output);
  };

  const Verification package = verify(packagePath);
  switch (package.outcome) {
    case Outcome::kUnsigned:
      report.unsignedPackage.push_back(SignatureFinding(options.requireSignature ? Severity::Error : Severity::Warning,
                                                        "DigitalSignature", "",
                                                        "the package is not signed: Windows names its publisher "
                                                        "unknown"));
      break;
    case Outcome::kValid:
      report.summary = Signer(package) + ": valid";
      break;
    case Outcome::kUntrusted:
      // The summary is set here as well, since the signature holds and only its root is in doubt;
      // that is why the finding is a warning.
      report.summary = Signer(package) + ": its bytes match the signature";
      report.findings.push_back(
          SignatureFinding(Severity::Warning, "DigitalSignature", "", Signer(package) + ", but " + package.reason));
      break;
    case Outcome::kBroken:
    case Outcome::kFailed:
      // The summary stays empty for these two outcomes, as there is no signature that holds to
      // tell of.
      report.findings.push_back(SignatureFinding(Severity::Error, "DigitalSignature", "",
                                                 "the package is " + Signer(package) + ", but " + package.reason));
      break;
  }

  // Each cabinet the package records as signed must hold its signature.
  Result<std::vector<CabinetBeside>> cabinets = CabinetsBeside(packagePath);
  if (!cabinets) return report;
  const std::vector<std::string> recorded = SignedMediaOf(packagePath);
  for (const CabinetBeside& cabinet : *cabinets) {
    // A cabinet without a row is passed over, whether or not it carries a signature. The DiskIds
    // are compared as text, as both lists hold them.
    bool isRecorded = false;
    for (const std::string& diskId : recorded) isRecorded = isRecorded || diskId == cabinet.diskId;
    if (!isRecorded) continue;
    const std::string name = AfterLastSeparator(cabinet.path);
    const Verification found = verify(cabinet.path);
    // Only a missing or failing signature counts against a cabinet: a valid one adds nothing, and
    // neither does one whose root is not trusted.
    if (found.outcome == Outcome::kUnsigned)
      report.findings.push_back(SignatureFinding(
          Severity::Error, "Media", cabinet.diskId,
          "the cabinet " + Quote(name) + " is not signed, which its MsiDigitalSignature row requires"));
    else if (found.outcome == Outcome::kBroken || found.outcome == Outcome::kFailed)
      report.findings.push_back(
          SignatureFinding(Severity::Error, "Media", cabinet.diskId,
                           "the cabinet " + Quote(name) + " is " + Signer(found) + ", but " + found.reason));
  }
  return report;
}

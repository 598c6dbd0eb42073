// A reader of DER just deep enough to walk a SignedData: each element is
// its tag, its length and its contents, and the structure's fields are
// found by position.
#include "sign/certificate_der.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace {

struct Element {
  unsigned char tag = 0;
  std::size_t start = 0;     // of the tag
  std::size_t contents = 0;  // of the contents
  std::size_t end = 0;       // past the contents
};

// The element at `at`, when it lies whole before `limit`.
std::optional<Element> ReadElement(const std::string& der, std::size_t at, std::size_t limit) {
  if (at + 2 > limit) return std::nullopt;
  Element element{static_cast<unsigned char>(der[at]), at, 0, 0};
  std::size_t length = static_cast<unsigned char>(der[at + 1]);
  std::size_t next = at + 2;
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7f;
    if (bytes == 0 || bytes > 4 || next + bytes > limit) return std::nullopt;  // indefinite, or past 4 GB
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<unsigned char>(der[next++]);
  }
  if (length > limit - next) return std::nullopt;
  element.contents = next;
  element.end = next + length;
  return element;
}

// The elements inside `outer`, in order; nothing when one is malformed.
std::vector<Element> Children(const std::string& der, const Element& outer) {
  std::vector<Element> children;
  for (std::size_t at = outer.contents; at < outer.end;) {
    std::optional<Element> child = ReadElement(der, at, outer.end);
    if (!child) return {};
    children.push_back(*child);
    at = child->end;
  }
  return children;
}

std::string Bytes(const std::string& der, const Element& element) {
  return der.substr(element.start, element.end - element.start);
}

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kSet = 0x31;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kContextZero = 0xa0;

// A certificate's issuer and serial number, as the signer's information
// writes them: the serial number, then the issuer, each whole.
std::optional<std::string> IssuerAndSerialOfCertificate(const std::string& der, const Element& certificate) {
  std::vector<Element> fields = Children(der, certificate);
  if (fields.empty() || fields[0].tag != kSequence) return std::nullopt;
  std::vector<Element> tbs = Children(der, fields[0]);
  std::size_t i = !tbs.empty() && tbs[0].tag == kContextZero ? 1 : 0;  // the version, when not 1
  if (tbs.size() < i + 3 || tbs[i].tag != kInteger || tbs[i + 2].tag != kSequence) return std::nullopt;
  return Bytes(der, tbs[i]) + Bytes(der, tbs[i + 2]);
}

}  // namespace

Result<std::string> SignerCertificateOfSignature(const std::string& der) {
  const Failure malformed{"the signature is no PKCS#7 signed data that osslsigncode could have written"};
  std::optional<Element> contentInfo = ReadElement(der, 0, der.size());
  if (!contentInfo || contentInfo->tag != kSequence) return malformed;
  std::vector<Element> info = Children(der, *contentInfo);
  if (info.size() < 2 || info[1].tag != kContextZero) return malformed;
  std::vector<Element> explicitContent = Children(der, info[1]);
  if (explicitContent.size() != 1 || explicitContent[0].tag != kSequence) return malformed;
  std::vector<Element> signedData = Children(der, explicitContent[0]);

  std::vector<Element> certificates;
  std::optional<Element> signerInfos;
  for (std::size_t i = 3; i < signedData.size(); ++i) {
    if (signedData[i].tag == kContextZero) certificates = Children(der, signedData[i]);
    if (signedData[i].tag == kSet) signerInfos = signedData[i];
  }
  if (certificates.empty() || !signerInfos) return malformed;
  std::vector<Element> signers = Children(der, *signerInfos);
  if (signers.empty()) return malformed;
  std::vector<Element> signer = Children(der, signers[0]);
  if (signer.size() < 2 || signer[1].tag != kSequence) return malformed;
  std::vector<Element> issuerAndSerial = Children(der, signer[1]);
  if (issuerAndSerial.size() != 2) return malformed;
  const std::string wanted = Bytes(der, issuerAndSerial[1]) + Bytes(der, issuerAndSerial[0]);

  for (const Element& certificate : certificates) {
    if (certificate.tag != kSequence) continue;
    if (IssuerAndSerialOfCertificate(der, certificate) == wanted) return Bytes(der, certificate);
  }
  return Failure{"the signature holds no certificate of its signer"};
}

// Signed packages: the pipeline signs the sample with each key form so
// that osslsigncode verifies it against the throw-away authority, refuses
// a key that cannot sign before building anything, keeps the password out
// of every argument list, output and leftover file, signs the product's
// programs by their bytes and the cabinets kept beside the package; the
// package check tells a valid signature from a broken one.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"
#include "tests/signing_keys.h"
#include "tests/wine_prefix.h"

// POSIX leaves this declaration to the program. LocalTimestampAuthority hands it to posix_spawnp,
// so that the Python server inherits the test's environment, PATH included.
extern char** environ;

namespace scenario {
namespace {

namespace fs = std::filesystem;

// Relative on purpose: PackIn runs in the product's folder, so the path finds the copy that
// CopySample put there.
const std::string kSample = "examples/sample/app.xml";

// The shell's `command -v` exits with 0 when the tool is on PATH.
bool OsslsigncodeInstalled() { return RunProgram({"sh", "-c", "command -v osslsigncode"}).status == 0; }

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in,
// which has to be the test itself. It may name RunningInCiForSigning before that is declared, as
// the text is expanded in the tests further down.
#define REQUIRE_SIGNING_TOOLS()                                                          \
  do {                                                                                   \
    if (!OsslsigncodeInstalled()) {                                                      \
      if (RunningInCiForSigning()) FAIL() << "osslsigncode is missing; CI must have it"; \
      GTEST_SKIP() << "osslsigncode is not installed";                                   \
    }                                                                                    \
  } while (0)

// Counts the exact value "true"; an unset CI or one such as "1" lets a test skip when its tools
// are missing.
bool RunningInCiForSigning() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// A copy of the sample in `dir`, its paths relative to dir.
void CopySample(const TempDir& dir) {
  // Makes the parent folder, which fs::copy does not create for its target.
  fs::create_directories(dir / "examples");
  fs::copy(SourceDir() + "/examples/sample", dir / "examples/sample", fs::copy_options::recursive);
  // Results of a build in the source tree may have been copied along. They have to go, or a test
  // could take an old app.msi for the one it builds; fs::remove accepts a file that is not there.
  for (const char* built : {"app.msi", "app.ddf", "app.cab"})
    fs::remove(dir / ("examples/sample/" + std::string(built)));
  // PackIn sets TMPDIR to this folder, and the tests look into it afterwards for leftovers.
  fs::create_directories(dir / "staging");
}

// kalvenstoke-pack with `options` before the document, run in `dir`.
Result PackIn(const TempDir& dir, const std::vector<std::string>& options, const std::string& document = kSample,
              std::vector<std::string> environment = {}) {
  // The program is named with its folder, so a test may replace PATH without losing it.
  std::vector<std::string> argv{BuildDir() + "/kalvenstoke-pack"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(document);
  // The division binds tighter than the plus, so this is "TMPDIR=" followed by the path of
  // staging. Added last, after the variables the caller passed.
  environment.push_back("TMPDIR=" + dir / "staging");
  return RunProgramIn(dir.path(), argv, environment);
}

// Checks against the test authority alone; a status of 0 means that osslsigncode accepted the
// signature.
Result Verify(const SigningKeys& keys, const std::string& path) {
  return RunProgram({"osslsigncode", "verify", "-CAfile", keys / "ca.pem", "-in", path});
}

// Runs the package check with the test authority as its CA file. The options in `more` stand
// before --check-package, which takes the package as its value.
Result CheckPackageWith(const SigningKeys& keys, const std::string& package,
                        const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv{BuildDir() + "/kalvenstoke-pack", "--ca-file", keys / "ca.pem"};
  argv.insert(argv.end(), more.begin(), more.end());
  argv.insert(argv.end(), {"--check-package", package});
  return RunProgram(argv);
}

// Flips one bit of the byte at `offset`.
void FlipByte(const std::string& path, std::size_t offset) {
  std::string bytes = ReadFile(path);
  // Leaves this helper but not the test that called it; the file then stays as it was.
  ASSERT_LT(offset, bytes.size());
  // The exclusive or with 0x01 changes the value whatever it was, such as 0x4D to 0x4C, and keeps
  // the file's length.
  bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
  WriteFile(path, bytes);
}

// Packs the sample once for each key form and puts each package to two judges: osslsigncode itself
// and the pipeline's own package check.
TEST(Signing, EachKeyFormSignsTheSampleSoThatTheAuthorityVerifiesIt) {
  REQUIRE_SIGNING_TOOLS();
  TempDir dir;
  SigningKeys keys(dir.path());
  ASSERT_EQ(keys.failure(), "");
  std::string noToken;
  // Kept as a flag and not asserted, because the three file forms can be tested without a token.
  const bool token = keys.MakeToken(&noToken);

  struct Case {
    const char* form;
    std::vector<std::string> options;
    std::vector<std::string> environment;
  };
  std::vector<Case> cases = {
      {"PEM, encrypted key", PemSigningOptions(keys), {}},
      {"DER", {"--sign-cert", keys / "signer.der", "--sign-key", keys / "signer-key.der"}, {}},
      {"PKCS#12", {"--sign-pkcs12", keys / "signer.p12", "--sign-pass-file", keys / "password"}, {}},
  };
  // Without the token its case is left out with a printed note, but counts as a failure in CI.
  // ADD_FAILURE does not return, so the other forms still run.
  if (token)
    cases.push_back({"SoftHSM token",
                     {"--sign-cert", keys / "signer.pem", "--sign-pkcs11-module", SigningKeys::SoftHsmModule(),
                      "--sign-key-id", SigningKeys::kTokenKey, "--sign-pass-file", keys / "token-pin"},
                     keys.tokenEnvironment()});
  else if (RunningInCiForSigning())
    ADD_FAILURE() << noToken << "; CI must have it";
  else
    std::cout << "[ skipped  ] the token's case: " << noToken << "\n";

  // A fresh copy for each form, so that no case can pass on the package of the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    TempDir product;
    CopySample(product);
    Result pack = PackIn(product, c.options, kSample, c.environment);
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(WithoutExplainedWarnings(pack.err), "");
    const std::string package = product / "examples/sample/app.msi";
    // The program prints the path as it was given the document, relative to its folder: the prefix
    // and its slash are cut off, which leaves "examples/sample/app.msi".
    EXPECT_EQ(pack.out, package.substr(product.path().size() + 1) + "\n");

    Result verify = Verify(keys, package);
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find(SigningKeys::kSubject), std::string::npos) << verify.out;

    // --require-signature turns a missing signature into an error, so a status of 0 here cannot
    // come from an unsigned package.
    Result check = CheckPackageWith(keys, package, {"--strict", "--skip", "ICE50,ICE69", "--require-signature"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out, package + ": signed by " + SigningKeys::kSubject +
                             " (issued by /CN=Kalvenstoke Test Authority): valid\n");
  }
}

// Damages a package after signing and expects both judges to notice, the check with a message
// about the digest and nothing on its standard output.
TEST(Signing, AFlippedByteBreaksBothTheVerificationAndTheCheck) {
  REQUIRE_SIGNING_TOOLS();
  TempDir dir;
  SigningKeys keys(dir.path());
  ASSERT_EQ(keys.failure(), "");
  CopySample(dir);
  Result pack = PackIn(dir, PemSigningOptions(keys));
  ASSERT_EQ(pack.status, 0) << pack.err;
  const std::string package = dir / "examples/sample/app.msi";

  // A byte of the embedded cabinet's stream, which the signature covers.
  const std::string bytes = ReadFile(package);
  // "MSCF" are the four bytes that open a cabinet file, so the search finds where the embedded one
  // starts. The flip then lands 200 bytes further on, inside the stream and past those four bytes.
  const std::size_t cabinet = bytes.find("MSCF");
  ASSERT_NE(cabinet, std::string::npos);
  FlipByte(package, cabinet + 200);

  Result verify = Verify(keys, package);
  EXPECT_NE(verify.status, 0) << verify.out;
  Result check = CheckPackageWith(keys, package);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("error: DigitalSignature: the package is signed, but its tables and streams no longer "
                           "match the digest that its signature holds"),
            std::string::npos)
      << check.err;
  EXPECT_EQ(check.out, "");
}

// Two copies in different folders are signed with one set of keys. Equal bytes show that neither
// the folder's path nor the time of the run gets into the package.
TEST(Signing, TheSameInputsAndKeyGiveTheSameSignedBytes) {
  REQUIRE_SIGNING_TOOLS();
  TempDir dir;
  SigningKeys keys(dir.path());
  ASSERT_EQ(keys.failure(), "");
  TempDir first;
  TempDir second;
  std::vector<std::string> packages;
  for (const TempDir* product : {&first, &second}) {
    CopySample(*product);
    // The fixed epoch stands in for the clock: 1700000000 seconds after 1970 is 14 November 2023,
    // 22:13:20 GMT, the signing time looked for below.
    Result pack = PackIn(*product, PemSigningOptions(keys), kSample, {"SOURCE_DATE_EPOCH=1700000000"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    packages.push_back(ReadFile(*product / "examples/sample/app.msi"));
  }
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary packages on a difference.
  EXPECT_TRUE(packages[0] == packages[1]) << "the two signed packages differ";
  // The signing time is the build's.
  Result verify = Verify(keys, first / "examples/sample/app.msi");
  EXPECT_NE(verify.out.find("Signing time: Nov 14 22:13:20 2023 GMT"), std::string::npos) << verify.out;
}

// Has no REQUIRE_SIGNING_TOOLS, because some refusals come without osslsigncode: those cases clear
// needsTool and run everywhere, as does the last part, which hides the tool.
TEST(Signing, AKeyThatCannotSignIsRefusedBeforeAnythingIsBuilt) {
  TempDir dir;
  SigningKeys keys(dir.path());
  ASSERT_EQ(keys.failure(), "");
  WriteFile(keys / "wrong-password", "not-the-password\n");
  // Stays empty and serves as the whole PATH in the last part.
  fs::create_directories(dir / "empty-path");
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string line;  // after "kalvenstoke-pack: cannot sign: "
    // True unless a case says otherwise; such a case is passed over where osslsigncode is missing,
    // as the program would then complain of the tool and not of the key.
    bool needsTool = true;
  };
  // Each case spoils one thing and is otherwise complete, so the expected line can have one cause.
  // The timestamp case relies on nothing answering at port 9 of the loopback address.
  const std::vector<Case> cases = {
      {"key unreadable",
       {"--sign-cert", keys / "signer.pem", "--sign-key", keys / "missing.key"},
       "the key " + (keys / "missing.key") + ": No such file or directory",
       false},
      {"wrong password",
       {"--sign-cert", keys / "signer.pem", "--sign-key", keys / "signer.key", "--sign-pass-file",
        keys / "wrong-password"},
       "the password in " + (keys / "wrong-password") + " is wrong"},
      {"no password for an encrypted key",
       {"--sign-cert", keys / "signer.pem", "--sign-key", keys / "signer.key"},
       "the key needs a password: give it with --sign-pass-file"},
      {"PKCS#12 with the wrong password",
       {"--sign-pkcs12", keys / "signer.p12", "--sign-pass-file", keys / "wrong-password"},
       "the password in " + (keys / "wrong-password") + " is wrong"},
      {"certificate not the key's",
       {"--sign-cert", keys / "signer.pem", "--sign-key", keys / "stranger.key"},
       "the certificate " + (keys / "signer.pem") + " is not the key's"},
      {"a timestamp authority that does not answer",
       {"--sign-cert", keys / "signer.pem", "--sign-key", keys / "signer-key.der", "--sign-timestamp",
        "http://127.0.0.1:9/"},
       "the timestamp authority http://127.0.0.1:9/ gave no timestamp"},
      {"a key without its certificate",
       {"--sign-key", keys / "signer.key"},
       "--sign-key and --sign-key-id need the key's certificate: --sign-cert",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsTool && !OsslsigncodeInstalled()) continue;
    TempDir product;
    CopySample(product);
    const std::string package = product / "examples/sample/app.msi";
    // Stands for the result of an earlier build. Finding the same text afterwards shows that a
    // refused run neither replaced nor removed it.
    WriteFile(package, "the previous package");
    Result pack = PackIn(product, c.options);
    EXPECT_EQ(pack.status, 1);
    EXPECT_EQ(pack.err, "kalvenstoke-pack: cannot sign: " + c.line + "\n");
    EXPECT_EQ(pack.out, "");
    EXPECT_EQ(ReadFile(package), "the previous package");
    // With no app.ddf, no printed path and an empty staging folder, the refusal must have come
    // before the build left anything behind.
    EXPECT_FALSE(Exists(product / "examples/sample/app.ddf"));
    EXPECT_EQ(FolderEntries(product / "staging"), std::vector<std::string>{});
  }

  // Without osslsigncode on PATH.
  TempDir product;
  CopySample(product);
  // The options are good ones, which leaves the missing tool as the reason for the refusal.
  // CopySample removed app.msi, so finding none below means that none was built.
  Result pack = PackIn(product, PemSigningOptions(keys), kSample, {"PATH=" + (dir / "empty-path")});
  EXPECT_EQ(pack.status, 1);
  EXPECT_EQ(pack.err,
            "kalvenstoke-pack: cannot sign: osslsigncode is not installed (signing needs it: apt-get install "
            "osslsigncode)\n");
  EXPECT_FALSE(Exists(product / "examples/sample/app.msi"));
}

// osslsigncode behind a script that writes down each argument list and the
// modes of the password file and its folder, as another user would see
// them, then runs the real one.
TEST(Signing, ThePasswordStaysOutOfArgumentListsOutputsAndLeftoverFiles) {
  REQUIRE_SIGNING_TOOLS();
  TempDir dir;
  SigningKeys keys(dir.path());
  ASSERT_EQ(keys.failure(), "");
  // Looked up before the script goes onto PATH. The script runs this path at its end; a bare name
  // there would find the script again and loop. The shell's line break is trimmed, since it would
  // split that last command.
  std::string real = RunProgram({"sh", "-c", "command -v osslsigncode"}).out;
  while (!real.empty() && real.back() == '\n') real.pop_back();
  fs::create_directories(dir / "bin");
  // For each run the log gets a line with the arguments, then, if -readpass is among them, the
  // octal modes of the file named after it and of that file's folder. The modes are taken before
  // exec, while the password file still exists.
  WriteFile(dir / "bin/osslsigncode",
            "#!/bin/sh\n"
            "echo \"$@\" >> '" +
                (dir / "arguments.log") +
                "'\n"
                "previous=''\n"
                "for argument in \"$@\"; do\n"
                "  if [ \"$previous\" = -readpass ]; then\n"
                "    stat -c 'password %a' \"$argument\" >> '" +
                (dir / "arguments.log") +
                "'\n"
                "    stat -c 'folder %a' \"$(dirname \"$argument\")\" >> '" +
                (dir / "arguments.log") +
                "'\n"
                "  fi\n"
                "  previous=$argument\n"
                "done\n"
                "exec " +
                real + " \"$@\"\n");
  // Without the execute bits the search along PATH would pass over the script and find the real
  // tool, leaving no log.
  chmod((dir / "bin/osslsigncode").c_str(), 0755);
  CopySample(dir);
  // The script's folder comes first, ahead of the one that holds the real tool; the rest of PATH
  // stays for the other programs.
  const std::string path = "PATH=" + (dir / "bin") + ":" + std::getenv("PATH");
  // -v and --sign-payload make the run say more and sign more files, which gives the password more
  // places to turn up in.
  Result pack = PackIn(dir,
                       {"-v", "--sign-payload", "--sign-cert", keys / "signer.pem", "--sign-key", keys / "signer.key",
                        "--sign-pass-file", keys / "password"},
                       kSample, {path});
  ASSERT_EQ(pack.status, 0) << pack.err;
  const std::string log = ReadFile(dir / "arguments.log");
  // Shows that the script was in use and that a password file was passed; otherwise the absence
  // checked next would prove nothing.
  EXPECT_NE(log.find("-readpass"), std::string::npos) << log;
  EXPECT_EQ(log.find(SigningKeys::kPassword), std::string::npos) << log;
  EXPECT_EQ(pack.out.find(SigningKeys::kPassword), std::string::npos);
  EXPECT_EQ(pack.err.find(SigningKeys::kPassword), std::string::npos);
  EXPECT_NE(log.find("password 600\nfolder 700\n"), std::string::npos) << log;
  // Counts the places where `words` starts in the log, moving on by one character after each hit.
  auto count = [&](const std::string& words) {
    std::size_t found = 0;
    for (std::size_t at = log.find(words); at != std::string::npos; at = log.find(words, at + 1)) ++found;
    return found;
  };
  // The first count takes in the password records of whatever mode, the second those with the
  // wanted modes. One record of 644 among three would give 3 against 2. Each search starts with a
  // line break, which ties it to the start of a line; the log's first line is an argument list, so
  // no record is missed.
  EXPECT_EQ(count("\npassword "), count("\npassword 600\nfolder 700\n")) << log;
  // Nothing of the run stays in its temporary folder or beside the package,
  // and the package holds no byte of the password.
  EXPECT_EQ(FolderEntries(dir / "staging"), std::vector<std::string>{});
  for (const std::string& entry : FolderEntries(dir / "examples/sample"))
    EXPECT_EQ(entry.find(".signing-"), std::string::npos) << entry;
  EXPECT_EQ(ReadFile(dir / "examples/sample/app.msi").find(SigningKeys::kPassword), std::string::npos);
}

// A product whose files are Windows images or not, whatever their names:
// the sample's launch program as tool.exe and as plugin.bin, a text named
// notes.exe, and the program already signed (by the same key, at another
// time) as signed.dll.
struct PayloadProduct {
  // Lays out the four files, signs one in advance and writes the document that packs them. The
  // keys are used during construction and not kept.
  explicit PayloadProduct(const SigningKeys& keys) {
    const std::string program = ReadFile(SourceDir() + "/examples/sample/firstrun.exe");
    WriteFile(dir / "src/Tool/tool.exe", program);
    WriteFile(dir / "src/Tool/plugin.bin", program);
    // Starts with the two letters that open a Windows image and bears an .exe name, so neither is
    // enough to make it a program.
    WriteFile(dir / "src/Tool/notes.exe", "MZ is how this note starts, and it is no program.\n");
    // The early signing time, 1600000000, makes this signature differ from one made during a test,
    // so a renewed one shows in the bytes. The DER key is unencrypted and needs no password.
    Result presign =
        RunProgram({"osslsigncode", "sign", "-certs", keys / "signer.pem", "-key", keys / "signer-key.der", "-time",
                    "1600000000", "-in", dir / "src/Tool/tool.exe", "-out", dir / "src/Tool/signed.dll"});
    // EXPECT and not ASSERT, since an ASSERT returns a value's worth of nothing, which a
    // constructor does not allow.
    EXPECT_EQ(presign.status, 0) << presign.out << presign.err;
    std::string files;
    for (const char* name : {"tool.exe", "plugin.bin", "notes.exe", "signed.dll"})
      files += std::string("<FILE><NAME>") + name + "</NAME><COMPONENT>Main</COMPONENT></FILE>";
    WriteFile(dir / "app.xml",
              "<KALVENSTOKE><HEADER><NAME>Acme Tool</NAME><VERSION>2.0</VERSION>"
              "<PRODUCTCODE>{0C5E5A4B-8F3D-4B61-A0E2-6D1F9B7C2A31}</PRODUCTCODE>"
              "<PACKAGECODE>{7A2D4C19-3E6B-4F8A-9C05-B1E7D3F62A48}</PACKAGECODE></HEADER><INSTALL>"
              "<DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Tool</NAME><SHORTNAME>TOOL</SHORTNAME>" +
                  files +
                  "</DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>src_Tool</DIRECTORY>"
                  "<GUID>{3B9F0E27-6C4A-4D1B-8E53-F2A7C6D90B14}</GUID></COMPONENT>"
                  "<FEATURE><NAME>Complete</NAME><TITLE>Acme Tool</TITLE><LEVEL>1</LEVEL></FEATURE>"
                  "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                  "</INSTALL></KALVENSTOKE>");
    // PackIn points TMPDIR here, as it does for a copied sample.
    fs::create_directories(dir / "staging");
  }
  std::string source(const std::string& name) const { return dir / ("src/Tool/" + name); }
  TempDir dir;
};

// The installed files, as msiextract lays them out, by name.
std::map<std::string, std::string> ExtractedFiles(const std::string& package, const std::string& folder) {
  Result extract = RunProgram({"msiextract", "-C", folder, package});
  EXPECT_EQ(extract.status, 0) << extract.err;
  // Keyed by the bare file name without its folder, which suits products whose names are all
  // different; of two equal names the one visited later would stay.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().filename()] = entry.path();
  return files;
}

// Goes through both forms of the option, and the file that tells them apart is signed.dll: plain
// --sign-payload keeps its bytes, "=all" signs it again.
TEST(Signing, PayloadProgramsAreKnownByTheirBytesAndSignedBeforeTheyArePacked) {
  REQUIRE_SIGNING_TOOLS();
  TempDir keysDir;
  SigningKeys keys(keysDir.path());
  ASSERT_EQ(keys.failure(), "");
  for (const char* option : {"--sign-payload", "--sign-payload=all"}) {
    SCOPED_TRACE(option);
    const bool all = std::string(option) == "--sign-payload=all";
    PayloadProduct product(keys);
    Result pack = PackIn(
        product.dir, {option, "--sign-cert", keys / "signer.pem", "--sign-key", keys / "signer-key.der"}, "app.xml");
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(WithoutExplainedWarnings(pack.err), "");
    std::map<std::string, std::string> files = ExtractedFiles(product.dir / "app.msi", product.dir / "out");
    // Comes before the lookups because files[...] on a missing name would add an empty path
    // instead of failing.
    ASSERT_EQ(files.size(), 4u);
    for (const char* image : {"tool.exe", "plugin.bin", "signed.dll"}) {
      Result verify = Verify(keys, files[image]);
      EXPECT_EQ(verify.status, 0) << image << ": " << verify.out << verify.err;
    }
    // The text must come through unchanged and tool.exe must not, so a run that signed everything
    // or nothing fails here.
    EXPECT_EQ(ReadFile(files["notes.exe"]), ReadFile(product.source("notes.exe")));
    EXPECT_NE(ReadFile(files["tool.exe"]), ReadFile(product.source("tool.exe")));
    // An image signed already is left as it is, unless all are signed anew.
    EXPECT_EQ(ReadFile(files["signed.dll"]) == ReadFile(product.source("signed.dll")), !all);
    // The File rows state the sizes of the signed copies.
    for (const Row& row : ExportTable(product.dir / "app.msi", "File")) {
      // The FileName column holds "SHORT|long" or a single name. With a bar, the text after it is
      // taken; without one, find gives npos, and npos + 1 wraps round to 0, which keeps the whole
      // name.
      const std::string name = row[2].substr(row[2].find('|') + 1);
      // Signing makes a program longer, so a size taken from the source file would not equal that
      // of the extracted one.
      EXPECT_EQ(row[3], std::to_string(fs::file_size(files[name]))) << name;
    }
    Result check = CheckPackageWith(keys, product.dir / "app.msi", {"--strict", "--skip", "ICE50,ICE69"});
    EXPECT_EQ(check.status, 0) << check.err;
  }
}

// Follows a cabinet outside the package: signed as a file, recorded in the package's signature
// tables, and checked against that record after a change.
TEST(Signing, CabinetsBesideThePackageAreSignedAndRecordedForTheInstaller) {
  REQUIRE_SIGNING_TOOLS();
  TempDir keysDir;
  SigningKeys keys(keysDir.path());
  ASSERT_EQ(keys.failure(), "");
  PayloadProduct product(keys);
  // Replaces the short text before packing, to take the product past the 100000-byte limit set for
  // the run.
  WriteFile(product.source("notes.exe"), NoiseBytes(300000, 7));
  // A package limit below the product's size keeps its cabinet beside it.
  Result pack = PackIn(product.dir, PemSigningOptions(keys), "app.xml", {"KALVENSTOKE_MAX_PACKAGE_SIZE=100000"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  const std::string package = product.dir / "app.msi";
  const std::string cabinet = product.dir / "app.cab";
  // The cabinet is a result in its own right here, printed after the package; an embedded one
  // would leave the first line alone.
  EXPECT_EQ(pack.out, "app.msi\napp.cab\n");
  Result verifyCabinet = Verify(keys, cabinet);
  EXPECT_EQ(verifyCabinet.status, 0) << verifyCabinet.out << verifyCabinet.err;

  const std::vector<Row> signatures = ExportTable(package, "MsiDigitalSignature");
  ASSERT_EQ(signatures.size(), 1u);
  // The three columns say which object is signed, row "1" of Media, and which certificate row it
  // refers to. The columns after them are left out of the comparison.
  EXPECT_EQ((std::vector<std::string>(signatures[0].begin(), signatures[0].begin() + 3)),
            (std::vector<std::string>{"Media", "1", "Signer"}));
  // A binary column is stored as a stream named after its table and row key, here the row Signer
  // that the signature refers to. msiinfo writes its bytes to standard output, to be compared with
  // the DER certificate.
  Result certificate = RunProgram({"msiinfo", "extract", package, "MsiDigitalCertificate.Signer"});
  EXPECT_EQ(certificate.status, 0);
  EXPECT_TRUE(certificate.out == ReadFile(keys / "signer.der")) << "CertData is not the signer's certificate";

  Result check = CheckPackageWith(keys, package, {"--strict", "--skip", "ICE50,ICE69"});
  EXPECT_EQ(check.status, 0) << check.err;

  // A byte of the cabinet's own header, which its signature covers and no
  // data block's checksum does.
  FlipByte(cabinet, 8);
  // The package itself is untouched, so the error has to come from comparing the cabinet with its
  // signature, and it names the Media row.
  check = CheckPackageWith(keys, package);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("error: Media \"1\": the cabinet \"app.cab\" is signed"), std::string::npos) << check.err;
  EXPECT_NE(check.err.find("no longer match"), std::string::npos) << check.err;
}

// Runs with or without osslsigncode, since the package is built unsigned; the tool's presence
// decides which message is expected.
TEST(Signing, TheCheckWarnsOfAnUnsignedPackageAndRequireSignatureMakesItAnError) {
  TempDir dir;
  CopySample(dir);
  Result pack = PackIn(dir, {});
  ASSERT_EQ(pack.status, 0) << pack.err;
  const std::string package = dir / "examples/sample/app.msi";
  // With the tool the check can tell that the package has no signature; without it, it can say no
  // more than that it did not look.
  const std::string tool = OsslsigncodeInstalled() ? "the package is not signed: Windows names its publisher unknown"
                                                   : "the signature is not checked: osslsigncode is not installed "
                                                     "(signing needs it: apt-get install osslsigncode)";
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string line;
  };
  // --strict leaves it a warning: most packages are built unsigned.
  for (const Case& c : std::vector<Case>{{{}, 0, "warning"},
                                         {{"--strict", "--skip", "ICE50,ICE69"}, 0, "warning"},
                                         {{"--require-signature"}, 1, "error"}}) {
    // Built by hand and not through CheckPackageWith, as there are no keys here and so no CA file
    // to pass.
    std::vector<std::string> argv{BuildDir() + "/kalvenstoke-pack"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"--check-package", package});
    Result check = RunProgram(argv);
    EXPECT_EQ(check.status, c.status) << check.err;
    // Compares the whole of the remaining error output, so a second finding would fail the test
    // too. Between the cases the word changes from "warning" to "error" along with the status.
    EXPECT_EQ(WithoutExplainedWarnings(check.err),
              "kalvenstoke-pack: " + package + ": " + c.line + ": DigitalSignature: " + tool + "\n");
  }
  // Without osslsigncode nothing is verified, and the check says so.
  fs::create_directories(dir / "empty-path");
  // Repeats the check with a PATH that holds no programs, which gives the same result on machines
  // that have osslsigncode.
  Result check =
      RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", package}, {"PATH=" + (dir / "empty-path")});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(WithoutExplainedWarnings(check.err),
            "kalvenstoke-pack: " + package +
                ": warning: DigitalSignature: the signature is not checked: osslsigncode is not installed "
                "(signing needs it: apt-get install osslsigncode)\n");
}

// A timestamp authority on the loopback address: openssl's replies to the
// queries that osslsigncode posts, served by Python's HTTP server. It
// writes its port into a file once it listens; it is stopped when the
// object goes away.
class LocalTimestampAuthority {
 public:
  // Writes the server's script and starts it without waiting; Url() does the waiting. The keys
  // must already have been through MakeTimestampAuthority, whose configuration, key and
  // certificate the script names.
  LocalTimestampAuthority(const SigningKeys& keys, const std::string& folder) : portFile_(folder + "/tsa.port") {
    const std::string script = folder + "/tsa.py";
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // number goes into a .part file that is then renamed, so a reader that sees the port file
    // finds it complete. The server is bound by then, and a query sent early waits until it is
    // served.
    WriteFile(script,
              "import http.server, os, subprocess, sys\n"
              "class Authority(http.server.BaseHTTPRequestHandler):\n"
              "    def do_POST(self):\n"
              "        query = self.rfile.read(int(self.headers['Content-Length']))\n"
              "        reply = subprocess.run(['openssl', 'ts', '-reply', '-config', '" +
                  (keys / "timestamp.cnf") + "', '-section', 'authority', '-queryfile', '/dev/stdin', '-inkey', '" +
                  (keys / "tsa.key") + "', '-signer', '" + (keys / "tsa.pem") +
                  "', '-out', '/dev/stdout'], input=query, capture_output=True).stdout\n"
                  "        self.send_response(200)\n"
                  "        self.send_header('Content-Type', 'application/timestamp-reply')\n"
                  "        self.send_header('Content-Length', str(len(reply)))\n"
                  "        self.end_headers()\n"
                  "        self.wfile.write(reply)\n"
                  "    def log_message(self, *arguments):\n"
                  "        pass\n"
                  "server = http.server.HTTPServer(('127.0.0.1', 0), Authority)\n"
                  "with open(sys.argv[1] + '.part', 'w') as f:\n"
                  "    f.write(str(server.server_address[1]))\n"
                  "os.rename(sys.argv[1] + '.part', sys.argv[1])\n"
                  "server.serve_forever()\n");
    std::vector<std::string> argv{"python3", script, portFile_};
    std::vector<char*> arguments;
    // posix_spawnp takes pointers to writable text with a null pointer at the end. They point into
    // argv, which has to outlive the call.
    for (std::string& argument : argv) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    // Without a child, pid_ is -1: Url() then returns without waiting and the destructor has
    // nothing to stop.
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, arguments.data(), environ) != 0) pid_ = -1;
  }
  ~LocalTimestampAuthority() {
    // The guard matters, because kill with -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Collects the child's exit status, so that no zombie stays behind while the other tests run.
    waitpid(pid_, nullptr, 0);
  }
  // The authority's address once it listens; empty when it never does.
  std::string Url() const {
    // Looks up to 600 times, 100 ms apart, so for about a minute, and stops as soon as the port
    // file appears. If the server ends early, the wait runs its full length.
    for (int tries = 0; pid_ > 0 && tries < 600 && !Exists(portFile_); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return Exists(portFile_) ? "http://127.0.0.1:" + ReadFile(portFile_) + "/" : "";
  }

 private:
  std::string portFile_;
  // The server's process, or -1 when none was started.
  pid_t pid_ = -1;
};

TEST(Signing, ATimestampFromALocalAuthorityIsVerified) {
  REQUIRE_SIGNING_TOOLS();
  if (RunProgram({"sh", "-c", "command -v python3"}).status != 0) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  SigningKeys keys(dir.path());
  // Covers the constructor's steps as well: after a failure there, Run refuses the steps here and
  // the result is false.
  ASSERT_TRUE(keys.MakeTimestampAuthority()) << keys.failure();
  // Lives until the end of the test, so it can answer while PackIn signs. Declared after dir and
  // keys, it is stopped before the folder with its script goes away.
  LocalTimestampAuthority authority(keys, dir.path());
  const std::string url = authority.Url();
  ASSERT_NE(url, "") << "the local timestamp authority did not start";

  CopySample(dir);
  std::vector<std::string> options = PemSigningOptions(keys);
  options.insert(options.end(), {"--sign-timestamp", url});
  // SOURCE_DATE_EPOCH gives way to the authority's time.
  Result pack = PackIn(dir, options, kSample, {"SOURCE_DATE_EPOCH=1700000000"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  const std::string package = dir / "examples/sample/app.msi";
  // Two CA options, one for the signer's chain and one for the timestamp's; ca.pem serves both
  // because it issued both certificates.
  Result verify = RunProgram(
      {"osslsigncode", "verify", "-CAfile", keys / "ca.pem", "-TSA-CAfile", keys / "ca.pem", "-in", package});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  // Looked for in the text as well, to make sure that a timestamp was present and verified and not
  // merely absent.
  EXPECT_NE(verify.out.find("Timestamp Server Signature verification: ok"), std::string::npos) << verify.out;
  Result check = CheckPackageWith(keys, package, {"--strict", "--skip", "ICE50,ICE69"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find(": valid"), std::string::npos) << check.out;
}

// The signed package with signed programs installs as the unsigned one
// does, and what lands on the disk carries the signatures.
TEST(WineInstall, SignedPackageInstallsItsSignedPrograms) {
  REQUIRE_WINE();
  REQUIRE_SIGNING_TOOLS();
  TempDir keysDir;
  SigningKeys keys(keysDir.path());
  ASSERT_EQ(keys.failure(), "");
  PayloadProduct product(keys);
  std::vector<std::string> options = PemSigningOptions(keys);
  // Put in front of the key options; without "=all" it leaves signed.dll as it is, which the
  // comparison after the install relies on.
  options.insert(options.begin(), "--sign-payload");
  Result pack = PackIn(product.dir, options, "app.xml");
  ASSERT_EQ(pack.status, 0) << pack.err;
  const std::string package = product.dir / "app.msi";
  // Settled before Wine starts, so that a later failure points to the install and not to the
  // signing.
  ASSERT_EQ(Verify(keys, package).status, 0);

  WinePrefix wine(product.dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  Result install = wine.Msiexec(
      {"/i", WinePrefix::WindowsPath(package), "/qn", "/l*v", WinePrefix::WindowsPath(product.dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(product.dir / "install.log");

  // The folder joins the document's directory name, Tool, with its version, 2.0.
  const std::string installed = wine.ProgramFilesFolder() + "/Tool 2.0";
  for (const char* image : {"tool.exe", "plugin.bin", "signed.dll"}) {
    ASSERT_TRUE(Exists(installed + "/" + image)) << image;
    Result verify = Verify(keys, installed + "/" + image);
    EXPECT_EQ(verify.status, 0) << image << ": " << verify.out << verify.err;
  }
  // Neither file may change on its way to the disk: the text is no image, and signed.dll brought
  // its own signature.
  EXPECT_EQ(ReadFile(installed + "/notes.exe"), ReadFile(product.source("notes.exe")));
  EXPECT_EQ(ReadFile(installed + "/signed.dll"), ReadFile(product.source("signed.dll")));

  // Removes by the same package file and then looks for one of the installed programs, to show
  // that a signed product can be uninstalled too.
  Result uninstall = wine.Msiexec({"/x", WinePrefix::WindowsPath(package), "/qn"});
  EXPECT_EQ(uninstall.status, 0);
  EXPECT_FALSE(Exists(installed + "/tool.exe"));
}

}  // namespace
}  // namespace scenario

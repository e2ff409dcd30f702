// The certificate generation dialog under Xvfb: each mode and format makes its files through the generator
// (UTF-8 subject and the chosen key size read back with openssl), and switching the mode after choosing PEM
// falls back to the first format.
#include "monitor/certificates/tests/GenerateDialogFixture.h"

namespace {

using namespace generatetest;

TEST_F(GenerateDialog, EachModeAndFormatMakesItsFilesWithTheSubjectAndKeySize) {
  struct Case {
    bool selfSigned;
    int format;       // entry chosen in the format list
    bool switchMode;  // PEM chosen, then the mode switched away and back: the first format again
    int keyEntry;
    std::vector<std::string> files;  // in the output folder
    std::string show;                // prints the subject of {}
    const char* bits;
  };
  const std::string inP12 = "openssl pkcs12 -in {} -passin pass: -nocerts -nodes | openssl pkey -noout -text";
  const Case cases[] = {
      {false, 0, false, 0, {"mail.example.test.der", "mail.example.test.key"},
       "openssl req -verify -inform DER -noout -subject -nameopt utf8 -in {}", "2048 bit"},
      {false, 1, false, 1, {"mail.example.test.csr", "mail.example.test.key"},
       "openssl req -verify -noout -subject -nameopt utf8 -in {}", "3072 bit"},
      {true, 0, false, 0, {"mail.example.test.p12"},
       "openssl pkcs12 -in {} -passin pass: -nokeys | openssl x509 -noout -subject -nameopt utf8", "2048 bit"},
      {true, 1, false, 0, {"mail.example.test.crt", "mail.example.test.key"},
       "openssl x509 -in {} -noout -subject -nameopt utf8", "2048 bit"},
      {true, 1, true, 0, {"mail.example.test.p12"},
       "openssl pkcs12 -in {} -passin pass: -nokeys | openssl x509 -noout -subject -nameopt utf8", "2048 bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files[0] + (c.switchMode ? " after a mode switch" : ""));
    fs::remove_all(out_);
    fs::create_directories(out_);
    uitest::ClearBoxes();
    CCertificateGenerateDlg dialog;
    dialog.SetCertificateFolder(C(certs_));
    INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
      EXPECT_EQ(uitest::Check(d, kRequest), 1);
      EXPECT_EQ(Items(d, kKeyStrength), (std::vector<CString>{L"2048 bits", L"3072 bits", L"4096 bits"}));
      EXPECT_EQ(uitest::Selection(d, kKeyStrength), 0);
      EXPECT_EQ(Items(d, kFormat), (std::vector<CString>{L"PKCS#10", L"PEM"}));
      EXPECT_EQ(uitest::Selection(d, kFormat), 0);
      if (c.selfSigned) uitest::Click(d, kSelfSigned);
      EXPECT_EQ(Items(d, kFormat)[0], CString(c.selfSigned ? L"PKCS#12" : L"PKCS#10"));
      uitest::Select(d, kFormat, c.switchMode ? 1 : c.format);
      if (c.switchMode) {
        uitest::Click(d, kRequest);
        uitest::Click(d, kSelfSigned);
        EXPECT_EQ(uitest::Selection(d, kFormat), 0);
        EXPECT_EQ(uitest::Text(d, kFormat), CString(L"PKCS#12"));
      }
      uitest::Select(d, kKeyStrength, c.keyEntry);
      uitest::SetText(d, kFolder, C(out_));  // no "/": one is added
      FillSubject(d);
      if (&c == cases + 1) uitest::Screenshot(d, "generate-certificate");
      uitest::AnswerBox(kCreated + C(out_ + "/").GetString(), IDOK);
      uitest::Click(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    EXPECT_EQ(uitest::Boxes()[0].text, kCreated + C(out_ + "/").GetString());
    EXPECT_EQ(dialog.m_strOutputFolder, C(out_ + "/"));
    ASSERT_EQ(Files(out_), c.files);
    const std::string main = out_ + "/" + (c.files[0].ends_with(".key") ? c.files[1] : c.files[0]);
    auto fill = [&](std::string command) { return command.replace(command.find("{}"), 2, main); };
    certstore_test::ShellRun shown = Shell(fill(c.show));
    EXPECT_EQ(shown.status, 0) << shown.out;
    EXPECT_NE(shown.out.find("CN=mail.example.test"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("O=Gr\u00fc\u00dfe GmbH"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("L=M\u00fcnchen"), std::string::npos) << shown.out;
    // The key beside the main file, or inside the PKCS#12 file; either readable by its owner only.
    const bool separateKey = c.files.size() > 1;
    const std::string key = out_ + "/mail.example.test.key";
    const std::string keyText = Shell(separateKey ? "openssl pkey -noout -text -in " + key : fill(inP12)).out;
    EXPECT_NE(keyText.find(c.bits), std::string::npos) << keyText.substr(0, 80);
    EXPECT_EQ(fs::status(separateKey ? key : main).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Only a request leaves its key waiting for the certificate in the certificate folder.
    EXPECT_EQ(fs::exists(certs_ + "/pending-request.key"), !c.selfSigned);
    fs::remove(certs_ + "/pending-request.key");
  }
}

}  // namespace

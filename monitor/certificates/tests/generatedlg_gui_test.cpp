// The certificate generation dialog under Xvfb: each mode and format makes its files through the generator
// (UTF-8 subject and the chosen key size read back with openssl), switching the mode after choosing PEM
// falls back to the first format, a folder gets "/" appended, Browse checks the folder it brings back; the
// refusals (folder missing, on memory, read-only, a blank field, a country the generator refuses) keep the
// dialog open with the focus on the field and write nothing.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "family/certstore/tests/ShellRun.h"
#include "family/kyr/tests/FolderFixture.h"
#include "monitor/certificates/CCertificateGenerateDlg.h"
#include "monitor/core/CFolderPickerDlg.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"

namespace {

namespace fs = std::filesystem;
using certstore_test::Shell;

constexpr int kRequest = 1187, kSelfSigned = 1188, kFolder = 1189, kBrowse = 1018, kKeyStrength = 1190,
              kCommonName = 1196, kCountry = 1185, kProvince = 1186, kTown = 1191, kOrgName = 1192,
              kOrgUnit = 1193, kContactEmail = 1194, kFormat = 1195;
const std::wstring kFillInAll =
    L"Please fill in all the information to generate the certificate signing request or self-signed certificate.";
const std::wstring kNotCreated = L"QEL was unable to create the certificate signing request or self-signed certificate.";
const std::wstring kCreated = L"The certificate signing request or self-signed certificate is successfully created in the folder: ";

CString C(const std::string& path) { return CString(amwin::FromUtf8(path).c_str()); }

std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<CString> Items(CWnd* dialog, int id) {
  auto* combo = static_cast<CComboBox*>(uitest::Control(dialog, id));
  std::vector<CString> items;
  for (int i = 0; i < combo->GetCount(); ++i) {
    CString text;
    combo->GetLBText(i, text);
    items.push_back(text);
  }
  return items;
}

// A complete subject with UTF-8 texts; the common name, with blanks around it to trim, names the files.
void FillSubject(CWnd* d, const wchar_t* country = L"DE") {
  uitest::SetText(d, kCommonName, L"  mail.example.test ");
  uitest::SetText(d, kCountry, country);
  uitest::SetText(d, kProvince, L"Bayern");
  uitest::SetText(d, kTown, L"M\u00fcnchen");
  uitest::SetText(d, kOrgName, L"Gr\u00fc\u00dfe GmbH");
  uitest::SetText(d, kOrgUnit, L"Mail");
  uitest::SetText(d, kContactEmail, L"postmaster@example.test");
}

class GenerateDialog : public kyrtest::FolderFixture {
 protected:
  static void SetUpTestSuite() { monitortest::PrepareRoot(); }
  void SetUp() override {
    kyrtest::FolderFixture::SetUp();
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
    certs_ = MakeFolder("certs");
    out_ = MakeFolder("out");
  }
  std::string certs_;
  std::string out_;
};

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

TEST_F(GenerateDialog, RefusalsKeepTheDialogOpenOnTheFieldAndWriteNothing) {
  const std::string ram = MakeFolder("ram");
  ASSERT_TRUE(Mount("amtest", ram, "tmpfs", 0, "size=1m"));
  const std::string source = MakeFolder("source");
  const std::string readOnly = MakeFolder("readonly");
  ASSERT_TRUE(Mount(source.c_str(), readOnly, nullptr, MS_BIND));
  ASSERT_TRUE(Mount(nullptr, readOnly, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY));
  struct Case {
    CString folder;
    int blankField;          // 0: none
    const wchar_t* country;
    std::wstring message;
    int focus;
  };
  const Case cases[] = {
      {L"", 0, L"DE", L"Invalid path. Please enter a valid path.", kFolder},
      {C(base_ + "/missing"), 0, L"DE", L"Invalid path. Please enter a valid path.", kFolder},
      {L"out", 0, L"DE", L"Invalid path. Please enter a valid path.", kFolder},
      {C(ram), 0, L"DE",
       L"You have selected a folder on an invalid disk drive. The folder must not reside on the A drive, CD-ROM "
       L"drive, RAM disk, or a removable disk drive. Please select another folder on a valid disk drive.",
       kFolder},
      {C(readOnly), 0, L"DE",
       L"You do not have write permission for the selected folder: " + std::wstring(C(readOnly + "/").GetString()) +
           L"\r\nPlease select another folder with write permission.",
       kFolder},
      {C(out_), kCommonName, L"DE", kFillInAll, kCommonName},
      {C(out_), kTown, L"DE", kFillInAll, kTown},
      {C(out_), kContactEmail, L"DE", kFillInAll, kContactEmail},
      {C(out_), 0, L"D", kNotCreated, IDOK},
  };
  // One dialog takes every refusal in turn: it stays open after each.
  CCertificateGenerateDlg dialog;
  dialog.SetCertificateFolder(C(certs_));
  INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    uitest::Click(d, kSelfSigned);
    for (const Case& c : cases) {
      SCOPED_TRACE(amwin::ToUtf8(c.message));
      uitest::ClearBoxes();
      uitest::SetText(d, kFolder, c.folder);
      FillSubject(d, c.country);
      if (c.blankField != 0) uitest::SetText(d, c.blankField, L" \t ");
      uitest::AnswerBox(c.message, IDOK);
      uitest::Click(d, IDOK);
      EXPECT_TRUE(uitest::Visible(d, kFolder)) << "still open";
      if (c.focus != IDOK) {
        EXPECT_TRUE(uitest::Focused(d, c.focus));
      }
      if (&c == cases + 5) uitest::Screenshot(d, "generate-certificate-refused");
      ASSERT_EQ(uitest::Boxes().size(), 1u);
      EXPECT_EQ(uitest::Boxes()[0].text, c.message);
      EXPECT_EQ(uitest::Boxes()[0].type & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
      EXPECT_TRUE(Files(out_).empty());
      EXPECT_TRUE(Files(certs_).empty());
    }
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(GenerateDialog, BrowseTakesOnlyAFolderThatPassesAndTheCountryTakesTwoLetters) {
  const std::string ram = MakeFolder("ram");
  ASSERT_TRUE(Mount("amtest", ram, "tmpfs", 0, "size=1m"));
  CCertificateGenerateDlg dialog;
  dialog.SetCertificateFolder(C(certs_));
  INT_PTR result = uitest::RunModal(dialog, [&](CWnd* d) {
    uitest::SetText(d, kFolder, C(base_));
    uitest::OnNextModal([&](CWnd* picker) {
      EXPECT_EQ(uitest::Text(picker, CFolderPickerDlg::kPath), C(base_));
      uitest::SetText(picker, CFolderPickerDlg::kPath, C(ram));
      uitest::Click(picker, IDOK);
    });
    uitest::AnswerBox(L"You have selected a folder on an invalid disk drive.", IDOK);
    uitest::Click(d, kBrowse);
    EXPECT_EQ(uitest::Text(d, kFolder), C(base_)) << "a refused folder leaves the field";
    EXPECT_TRUE(uitest::Focused(d, kFolder));
    uitest::OnNextModal([&](CWnd* picker) {
      uitest::SetText(picker, CFolderPickerDlg::kPath, C(out_));
      uitest::Click(picker, IDOK);
    });
    uitest::Click(d, kBrowse);
    EXPECT_EQ(uitest::Text(d, kFolder), C(out_ + "/"));
    uitest::SetText(d, kCountry, L"");
    uitest::Focus(d, kCountry);
    uitest::Type("gbr");
    EXPECT_EQ(uitest::Text(d, kCountry), CString(L"gb"));
    uitest::Click(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(uitest::Boxes().size(), 1u);
  EXPECT_EQ(dialog.m_strOutputFolder, C(out_ + "/"));
  EXPECT_TRUE(Files(out_).empty()) << "Cancel generates nothing";
}

}  // namespace

// What the generation dialog's tests share: the dialog's control ids and messages, a complete UTF-8 subject,
// and a fixture with a certificate folder and an output folder of its own (real folders, mounts allowed).
#pragma once

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "family/certstore/tests/ShellRun.h"
#include "family/kyr/tests/FolderFixture.h"
#include "monitor/connections/tests/PageFixture.h"
#include "monitor/certificates/CCertificateGenerateDlg.h"
#include "monitor/core/CFolderPickerDlg.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"

namespace generatetest {

namespace fs = std::filesystem;
using certstore_test::Shell;

using enum CCertificateGenerateDlg::Control;
inline const std::wstring kFillInAll =
    L"Please fill in all the information to generate the certificate signing request or self-signed certificate.";
inline const std::wstring kNotCreated = L"QEL was unable to create the certificate signing request or self-signed certificate.";
inline const std::wstring kCreated = L"The certificate signing request or self-signed certificate is successfully created in the folder: ";

inline CString C(const std::string& path) { return CString(amwin::FromUtf8(path).c_str()); }

inline std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<CString> Items(CWnd* dialog, int id) {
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
inline void FillSubject(CWnd* d, const wchar_t* country = L"DE") {
  uitest::SetText(d, kCommonName, L"  mail.example.test ");
  uitest::SetText(d, kCountry, country);
  uitest::SetText(d, kProvince, L"Bayern");
  uitest::SetText(d, kTown, L"M\u00fcnchen");
  uitest::SetText(d, kOrgName, L"Gr\u00fc\u00dfe GmbH");
  uitest::SetText(d, kOrgUnit, L"Mail");
  uitest::SetText(d, kContactEmail, L"postmaster@example.test");
}

class GenerateDialog : public pagetest::FolderPages {
 protected:
  void SetUp() override {
    pagetest::FolderPages::SetUp();
    certs_ = MakeFolder("certs");
    out_ = MakeFolder("out");
  }
  std::string certs_;
  std::string out_;
};

}  // namespace generatetest

// The certificate manager's window under Xvfb: it shows the certificate `certdesk import` installed (or none,
// with a pending request and Install enabled); Import PKCS#12 through its file dialog and password question
// installs the file's certificate, shows it and hands the state to the page; a wrong password shows the
// refusal and changes neither certs/ nor the state; Generate opens the generation dialog on certs/; the
// attention event is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Common/Gui/GuiResources.h"
#include "family/certstore/CCertDesk.h"
#include "family/certstore/CCertificateDetail.h"
#include "family/certstore/CCertificateGenerator.h"
#include "family/certstore/CertificateStateChannel.h"
#include "family/certstore/tests/ShellRun.h"
#include "family/propstore/amSharedEvent.h"
#include "family/qel_system/CMemoryMappedFile.h"
#include "monitor/certificates/CCertDeskDlg.h"
#include "monitor/certificates/CCertPasswordDlg.h"
#include "monitor/certificates/CCertificateGenerateDlg.h"
#include "monitor/certificates/tests/TestAuthority.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"

namespace {

namespace fs = std::filesystem;
using certstore_test::Shell;
using certstore_test::Snapshot;

// W turns UTF-8 text into a CString through amwin::FromUtf8, so file paths and openssl output can
// be compared with the wide text that uitest reads from controls.
CString W(const std::string& text) { return CString(amwin::FromUtf8(text).c_str()); }

// Each test gets an empty certs folder, a freshly created state mapping and both shared events
// reset. The authority's files and relayId_ are made once for the whole suite.
class CertDeskWindow : public ::testing::Test {
 protected:
  // Runs once per suite. The test authority signs "server" and "relay" into root/in, and relay is
  // exported as PKCS#12 with friendly name "Window Import" and password "right". Relay's SHA-1
  // fingerprint becomes relayId_, the identifier the published state and the stored key file are
  // later expected to carry.
  static void SetUpTestSuite() {
    root_ = monitortest::PrepareRoot().string();
    fs::create_directories(root_ + "/in");
    certtest::TestAuthority authority(root_ + "/in");
    ASSERT_TRUE(authority.ok());
    ASSERT_TRUE(authority.Sign("server", "mx.example.test"));
    ASSERT_TRUE(authority.Sign("relay", "relay.example.test"));
    ASSERT_TRUE(authority.ExportPkcs12("relay", "Window Import", "right"));
    CCertificateDetail detail;
    ASSERT_TRUE(detail.ReadPEMFile(In("relay.pem")));
    relayId_ = detail.GetSHA1Fingerprint();
  }
  // Clearing the recorded boxes and file dialogs keeps counts such as Boxes().size() == 1 and
  // FileDialogs().size() == 2 local to one test. Recreating certs gives Snapshot a baseline
  // holding only this test's writes.
  void SetUp() override {
    AfxSetResourceHandle(amGuiResources());
    uitest::ClearBoxes();
    uitest::ClearFileDialogs();
    fs::remove_all(Certs());
    fs::create_directories(Certs());
    // The mapping is a member, so it is created before certdesk or the window publishes into it
    // and it stays open for the whole test.
    ASSERT_TRUE(mapping_.CreateNamed(certstore::kStateMappingName, certstore::kStateMappingSize));
    // With both events reset, any later IsPosted reflects only what this test caused.
    state_.ResetEvent();
    attention_.ResetEvent();
  }
  static std::string In(const std::string& name) { return root_ + "/in/" + name; }
  static std::string Certs() { return root_ + "/certs"; }
  // A failed read is only a non-fatal EXPECT with the reason attached. The default state then
  // returned makes the caller's own checks fail too.
  static CCertificateManagementData Published() {
    CCertificateManagementData state;
    std::string error;
    EXPECT_TRUE(certstore::ReadPublishedCertificateState(state, error)) << error;
    return state;
  }
  // Chooses the PKCS#12 file and answers the password question.
  static void ImportPKCS12(CWnd* w, const wchar_t* password) {
    // The file-dialog answer is queued before the click, so the dialog opened by kImportPKCS12
    // receives relay.p12 instead of waiting for input.
    uitest::AnswerFileDialog(W(In("relay.p12")).GetString());
    // This handler runs on the next modal window, the password question: it types the password
    // into kPassword and presses OK.
    uitest::OnNextModal([password](CWnd* question) {
      uitest::SetText(question, CCertPasswordDlg::kPassword, password);
      uitest::Click(question, IDOK);
    });
    // The click comes last because the queued answers are used in the order the window opens its
    // dialogs.
    uitest::Click(w, CCertDeskDlg::kImportPKCS12);
  }

  static std::string root_;
  static std::string relayId_;
  CMemoryMappedFile mapping_;  // as the open page holds it
  amSharedEvent state_{certstore::kStateEventName};
  amSharedEvent attention_{certstore::kAttentionEventName};
};
std::string CertDeskWindow::root_;
std::string CertDeskWindow::relayId_;

TEST_F(CertDeskWindow, ShowsTheImportedCertificateAndImportsPKCS12ThroughTheWindow) {
  // certdesk import publishes the installed server certificate. Its posted state event is checked
  // and then reset, so the later PKCS#12 import's post can be told apart from this one.
  const auto imported = Shell(std::string(CERTDESK_PATH) + " import " + In("server.pem") + " " + In("server.key"));
  ASSERT_EQ(imported.status, 0) << imported.out;
  ASSERT_TRUE(state_.IsPosted());
  state_.ResetEvent();
  // The desk is built from the published state, so the window opens showing what certdesk
  // installed.
  CCertDesk desk(Published());
  ASSERT_TRUE(desk.GetState().IsCertificateInstalled());
  CCertDeskDlg window(desk);
  const INT_PTR result = uitest::RunModal(window, [&](CWnd* w) {
    EXPECT_EQ(uitest::Text(w, CCertDeskDlg::kIssuedTo), CString(L"mx.example.test"));
    EXPECT_EQ(uitest::Text(w, CCertDeskDlg::kIssuedBy), CString(L"Test Authority"));
    EXPECT_EQ(uitest::Text(w, CCertDeskDlg::kFriendlyName), CString(L"mx.example.test"));
    // openssl prints "serial=<hex>\n", so the shown serial is wrapped the same way before
    // comparing.
    const std::string serial = Shell("openssl x509 -noout -serial -in " + In("server.pem")).out;
    EXPECT_EQ(L"serial=" + uitest::Text(w, CCertDeskDlg::kSerial) + L"\n", W(serial));
    EXPECT_FALSE(uitest::Text(w, CCertDeskDlg::kExpiry).IsEmpty());
    EXPECT_FALSE(uitest::Visible(w, CCertDeskDlg::kNone));
    EXPECT_FALSE(uitest::Visible(w, CCertDeskDlg::kPending));
    EXPECT_FALSE(uitest::Enabled(w, CCertDeskDlg::kInstall)) << "no pending request";
    uitest::Screenshot(w, "certdesk-installed");

    // A wrong password: the refusal's reason in a box, nothing written, nothing handed over.
    const std::string before = Snapshot(Certs());
    // Queued before the import, so the refusal box is answered with OK instead of staying open.
    uitest::AnswerBox(L"", IDOK);
    ImportPKCS12(w, L"wrong");
    ASSERT_EQ(uitest::Boxes().size(), 1u);
    // The box must show the desk's own last error text. The non-empty check that follows stops two
    // empty strings from passing.
    EXPECT_EQ(uitest::Boxes()[0].text, W(desk.GetLastErrorText()).GetString());
    EXPECT_FALSE(uitest::Boxes()[0].text.empty());
    EXPECT_EQ(Snapshot(Certs()), before);
    EXPECT_FALSE(state_.IsPosted());
    EXPECT_EQ(uitest::Text(w, CCertDeskDlg::kIssuedTo), CString(L"mx.example.test"));

    // Cleared so that an empty list after the right password means the successful import showed no
    // box at all.
    uitest::ClearBoxes();
    ImportPKCS12(w, L"right");
    EXPECT_TRUE(uitest::Boxes().empty());
    // Each ImportPKCS12 call opens one file dialog, so index 1 is the successful import's dialog.
    ASSERT_EQ(uitest::FileDialogs().size(), 2u);
    EXPECT_TRUE(uitest::FileDialogs()[1].open);
    EXPECT_EQ(uitest::FileDialogs()[1].title, L"Select the PKCS#12 file");
    EXPECT_EQ(uitest::Text(w, CCertDeskDlg::kIssuedTo), CString(L"relay.example.test"));
    EXPECT_EQ(uitest::Text(w, CCertDeskDlg::kFriendlyName), CString(L"Window Import"));
    uitest::Screenshot(w, "certdesk-pkcs12-imported");
    EXPECT_TRUE(state_.IsPosted()) << "the state handed to the page";

    // The page's attention request is taken.
    ASSERT_TRUE(attention_.PostEvent());
    // The window must reset the attention event that the test posted. WaitFor keeps polling until
    // it has.
    EXPECT_TRUE(uitest::WaitFor([&] { return !attention_.IsPosted(); }));
    uitest::Click(w, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  // Read after the window has closed: cancelling it keeps the PKCS#12 import. The published ID is
  // relay's fingerprint, and the key is stored as <id>.key in certs.
  const CCertificateManagementData published = Published();
  EXPECT_TRUE(published.IsCertificateInstalled());
  EXPECT_EQ(published.GetCertificateIDString(), relayId_);
  EXPECT_TRUE(fs::exists(Certs() + "/" + relayId_ + ".key"));
}

TEST_F(CertDeskWindow, ShowsNoneWithAPendingRequestAndGenerateOpensOnCerts) {
  // A file under the generator's pending-key name, with arbitrary content. With it present, the
  // window is expected to show a pending request and enable Install.
  std::ofstream(Certs() + "/" + CCertificateGenerator::PENDING_KEY_FILE) << "key";
  // A default-constructed state, so no certificate is installed.
  CCertDesk desk{CCertificateManagementData()};
  CCertDeskDlg window(desk);
  const INT_PTR result = uitest::RunModal(window, [&](CWnd* w) {
    EXPECT_TRUE(uitest::Visible(w, CCertDeskDlg::kNone));
    EXPECT_FALSE(uitest::Visible(w, CCertDeskDlg::kIssuedTo));
    // The label is hidden as well as the value, not only emptied.
    EXPECT_FALSE(uitest::Visible(w, CCertDeskDlg::kIssuedToLabel));
    EXPECT_TRUE(uitest::Visible(w, CCertDeskDlg::kPending));
    EXPECT_TRUE(uitest::Enabled(w, CCertDeskDlg::kInstall));
    uitest::Screenshot(w, "certdesk-none-pending");
    bool opened = false;
    uitest::OnNextModal([&](CWnd* generate) {
      opened = true;
      // The static_cast assumes the next modal window is the generation dialog. Its folder must be
      // certs with a trailing slash.
      EXPECT_EQ(static_cast<CCertificateGenerateDlg*>(generate)->m_strCertificateFolder, W(Certs() + "/"));
      uitest::Screenshot(generate, "certdesk-generate");
      uitest::Click(generate, IDCANCEL);
    });
    uitest::Click(w, CCertDeskDlg::kGenerate);
    // Set only if Generate opened a modal window before the click returned.
    EXPECT_TRUE(opened);
    uitest::Click(w, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(state_.IsPosted()) << "a cancelled generation changes nothing";
}

}  // namespace

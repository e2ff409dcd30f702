// End to end: the receive service (ORDARCV on loopback) serves the certificate the configuration names;
// `certdesk import` of a PKCS#12 file signed by a test authority, beside the open certificate page, is shown
// by the page, OK marks the configuration changed, the console saves it and the service reloads over its
// admin pipe: `openssl s_client` on the implicit-TLS port and with STARTTLS on the plain port then sees the
// new subject and expiry. Then a 2048-bit self-signed certificate generated through the generation dialog
// is installed the same way and served.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Gui/GuiResources.h"
#include "family/certstore/amcertdesk.h"
#include "family/certstore/tests/ShellRun.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/amClientNamedPipe.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/certificates/CCertificateGenerateDlg.h"
#include "monitor/certificates/CCertificateManagementDlg.h"
#include "monitor/certificates/tests/TestAuthority.h"
#include "monitor/connections/tests/PageFixture.h"
#include "platform/ui/AfxWin.h"
#include "platform/win/Utf8.h"
#include "receiveservice/tests/ServiceProcessSupport.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/InstallRoot.h"
#include "tests/harness/RepositoryBundles.h"
#include "tests/harness/Wait.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;
using certstore_test::Shell;

constexpr const wchar_t* kSource = L"DSN=ORDAConfig;";
constexpr int kIssuedTo = CCertificateManagementDlg::kIssuedTo;
constexpr std::chrono::milliseconds kPoll(200);

// Subject and expiry of the certificate served on a port (with STARTTLS or implicit TLS).
std::string Served(int port, bool starttls) {
  return Shell("timeout 20 openssl s_client " + std::string(starttls ? "-starttls smtp " : "") +
               "-connect 127.0.0.1:" + std::to_string(port) +
               " </dev/null 2>/dev/null | openssl x509 -noout -subject -enddate -nameopt utf8")
      .out;
}

class CertificateE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = harness::PrepareInstallRoot(AM_BUILD_RESOURCES).string();
    servicetest::ImportServiceRegistry("\"UsePermanentCertificate\"=dword:00000000\r\n");
  }
  void SetUp() override {
    UseRepositoryBundles();
    AfxSetResourceHandle(amGuiResources());
    fs::create_directories(In(""));
    certtest::TestAuthority authority(root_ + "/in");
    ASSERT_TRUE(authority.ok());
    ASSERT_TRUE(authority.Sign("old", "old.example.test"));
    ASSERT_TRUE(authority.Sign("mx", "mx.example.test", 1900000000));  // 2030-03-17
    ASSERT_TRUE(authority.ExportPkcs12("mx", "Gateway", "right"));
    amcertdesk store;
    std::string oldId;
    ASSERT_TRUE(store.ImportPEMFiles(In("old.pem"), In("old.key"), oldId)) << store.GetLastErrorText();

    DataManager config(false);
    port_ = harness::FreeLoopbackPort();
    tlsPort_ = harness::FreeLoopbackPort();
    servicetest::LoadPlainConfig(config, AM_SOURCE_CONFIG, port_);
    config.UpdateData(L"SMTPReceiver", L"TLSEnabled", 1);
    config.UpdateData(L"SMTPReceiver", L"SMTPSEnabled", 1);
    config.UpdateData(L"SMTPReceiver", L"SMTPSPort", tlsPort_);
    config.UpdateData(L"CertificateManagement", L"CertificateInstalled", 1);
    config.UpdateData(L"CertificateManagement", L"CertificateID", amwin::FromUtf8(oldId).c_str());
    ASSERT_NE(0, config.SaveConfigData(kSource, L"[ConfigData]"));
    harness::GiveConfigurationToService();
    harness::SpawnOptions options;
    options.argv = {ORDARCV_PATH};
    options.env = {"ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"};
    options.outputFile = root_ + "/ordarcv.out";
    service_.Start(options);
    ASSERT_TRUE(harness::WaitUntil([&] { return Served(tlsPort_, false).find("old.example.test") != std::string::npos; },
                                   std::chrono::seconds(60), kPoll))
        << "the service does not serve the old certificate";
  }
  void TearDown() override { service_.Stop(SIGTERM, std::chrono::seconds(10)); }

  static std::string In(const std::string& name) { return root_ + "/in/" + name; }

  // The console with the certificate page open while `install` runs certdesk beside it: the page shows
  // `subject`, OK applies it, the configuration is saved and the service reloads until it serves it.
  void InstallThroughThePage(const std::string& install, const std::string& subject, const std::string& shot) {
    DataManager console(false);
    ASSERT_NE(0, console.LoadConfigData(kSource, L"[ConfigData]", L"[ConfigDataMap]", 270));
    CReceiveServiceParams receive(1);
    CSendServiceParams send(2);
    receive.ReadConfigData(&console);
    send.ReadConfigData(&console);
    CServerConfigParams words;
    {
      CCertificateManagementDlg page;
      page.SetData(&words, &console, &receive, &send);
      pagetest::PageHost host(page, CCertificateManagementDlg::IDD, L"Certificate Management");
      certstore_test::ShellRun run = Shell(install);
      ASSERT_EQ(run.status, 0) << run.out;
      ASSERT_TRUE(uitest::WaitFor([&] { return uitest::Text(host.Page(), kIssuedTo) == amwin::FromUtf8(subject).c_str(); }));
      host.Screenshot(shot);
      ASSERT_EQ(host.Apply(), 1);
    }
    ASSERT_EQ(receive.GetConfigChanged(), 1);
    ASSERT_NE(0, receive.WriteConfigData(&console));
    ASSERT_NE(0, console.SaveConfigData(kSource, L"[ConfigData]"));
    ASSERT_TRUE(servicetest::ReloadOverAdminPipe());
    ASSERT_TRUE(harness::WaitUntil([&] { return Served(tlsPort_, false).find(subject) != std::string::npos; },
                                   std::chrono::seconds(30), kPoll))
        << Served(tlsPort_, false);
  }

  static std::string root_;
  int port_ = 0;
  int tlsPort_ = 0;
  harness::ChildProcess service_;
};
std::string CertificateE2E::root_;

TEST_F(CertificateE2E, ImportedAndGeneratedCertificatesAreServedAfterOK) {
  InstallThroughThePage("printf 'right\\n' | " + std::string(CERTDESK_PATH) + " import " + In("mx.p12"),
                        "mx.example.test", "e2e-certificate-imported");
  for (bool starttls : {false, true}) {
    const std::string served = Served(starttls ? port_ : tlsPort_, starttls);
    EXPECT_NE(served.find("subject=CN=mx.example.test"), std::string::npos) << served;
    EXPECT_NE(served.find("notAfter=Mar 17 17:46:40 2030 GMT"), std::string::npos) << served;
  }

  // A self-signed certificate made through the generation dialog, then installed and served.
  fs::create_directories(In("made"));
  CCertificateGenerateDlg dialog;
  dialog.SetCertificateFolder(amwin::FromUtf8(root_ + "/certs").c_str());
  ASSERT_EQ(uitest::RunModal(dialog, [&](CWnd* d) {
              using enum CCertificateGenerateDlg::Control;
              uitest::Click(d, kSelfSigned);
              uitest::Select(d, kFormat, 1);  // PEM
              uitest::SetText(d, kFolder, amwin::FromUtf8(In("made")).c_str());
              const std::pair<int, const wchar_t*> fields[] = {
                  {kCommonName, L"gw.example.test"}, {kCountry, L"GB"}, {kProvince, L"Kent"}, {kTown, L"Canterbury"},
                  {kOrgName, L"Example"}, {kOrgUnit, L"Mail"}, {kContactEmail, L"postmaster@example.test"}};
              for (const auto& [id, text] : fields) uitest::SetText(d, id, text);
              uitest::AnswerBox(L"is successfully created", IDOK);
              uitest::Click(d, IDOK);
            }),
            IDOK);
  InstallThroughThePage(std::string(CERTDESK_PATH) + " import " + In("made/gw.example.test.crt") + " " +
                            In("made/gw.example.test.key"),
                        "gw.example.test", "e2e-certificate-generated");
  EXPECT_NE(Served(port_, true).find("subject=C=GB, ST=Kent, L=Canterbury, O=Example, OU=Mail, CN=gw.example.test"),
            std::string::npos)
      << Served(port_, true);
  EXPECT_NE(Shell("openssl x509 -noout -text -in " + In("made/gw.example.test.crt")).out.find("(2048 bit)"),
            std::string::npos);
}

}  // namespace AM_UNITY_ID
}  // namespace

// certdesk: the certificate manager. Without arguments (as the console's certificate page starts it) it shows
// its window (CCertDeskDlg.h); its commands are for administrators and tests. Installs the
// certificate the gateway serves from a PEM chain and key or a PKCS#12 file (its password is read from
// the first line of standard input, never from the command line), installs the certificate that answers
// the pending signing request, and shows the state. Each change is handed to the console page.
// Exit status: 0 done, 1 refused (nothing changed) or no display for the window, 2 usage, 3 installed but
// not handed over.
#include <clocale>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "family/certstore/CCertDesk.h"
#include "family/certstore/CertFiles.h"
#include "family/certstore/amCertificateID.h"
#include "monitor/certificates/CCertDeskDlg.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/wx/WxUi.h"

namespace {

const char kUsage[] =
    "usage: certdesk import CHAIN.pem [KEY.pem]   (the key in the chain's file when not given)\n"
    "       certdesk import FILE.p12              (the password on the first line of standard input)\n"
    "       certdesk install CERT.pem             (the certificate answering the pending signing request)\n"
    "       certdesk show\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::string Date(time_t when) {
  struct tm broken {};
  gmtime_r(&when, &broken);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &broken);
  return text;
}

void Show(const CCertificateManagementData& state) {
  std::printf("Certificate installed: %s\nPending signing request: %s\n", state.IsCertificateInstalled() ? "yes" : "no",
              state.IsCSRPending() ? "yes" : "no");
  if (!state.IsCertificateInstalled()) return;
  amCertificateID certificate(state.GetCertificateIDString());
  std::printf("Identifier: %s\n", certificate.GetIDString().c_str());
  if (!certificate.IsValid()) {
    std::printf("(not in the certificate store)\n");
    return;
  }
  std::printf("Friendly Name: %s\nIssued To: %s\nIssued By: %s\nExpiration Date: %s\nSerial Number: %s\n",
              certificate.GetFriendlyName().c_str(), certificate.GetIssuedTo().c_str(),
              certificate.GetIssuedBy().c_str(), Date(certificate.GetExpiryDate()).c_str(),
              certificate.GetSerialNumber().c_str());
}

bool IsPem(const std::string& file) {
  std::string bytes;
  return certstore::ReadWholeFile(file, bytes) && bytes.find("-----BEGIN ") != std::string::npos;
}

std::string ReadPassword() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int Change(CCertDesk& desk, const std::vector<std::string>& words) {
  bool ok = false;
  if (words[0] == "import" && words.size() == 2 && !IsPem(words[1])) {
    ok = desk.ImportPKCS12(words[1], ReadPassword());
  } else if (words[0] == "import" && (words.size() == 2 || words.size() == 3)) {
    ok = desk.ImportPEM(words[1], words.back());
  } else if (words[0] == "install" && words.size() == 2) {
    ok = desk.InstallForPendingRequest(words[1]);
  } else {
    return Usage();
  }
  if (!ok) {
    std::fprintf(stderr, "certdesk: refused: %s\n", desk.GetLastErrorText().c_str());
    return 1;
  }
  Show(desk.GetState());
  if (!desk.Publish()) {
    std::fprintf(stderr, "certdesk: %s\n", desk.GetLastErrorText().c_str());
    return 3;
  }
  return 0;
}

int RunWindow(CCertDesk& desk) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (!amui::StartWx()) {
    std::fputs("certdesk: no display for the window; use the commands.\n", stderr);
    std::fputs(kUsage, stderr);
    return 1;
  }
  {
    CCertDeskDlg window(desk);
    window.DoModal();
  }
  amui::StopWx();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  CCertDesk desk(CCertDesk::ReadConfiguredState());
  if (words.empty()) return RunWindow(desk);
  if (words[0] == "show" && words.size() == 1) {
    Show(desk.GetState());
    return 0;
  }
  return Change(desk, words);
}

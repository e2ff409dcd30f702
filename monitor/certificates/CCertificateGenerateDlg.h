// "Generate Certificate": the form that makes a certificate signing request or a self-signed certificate,
// with its private key, into a folder the administrator picks. It checks the folder and the subject fields
// and hands them to certstore's CCertificateGenerator, which does the cryptography and names the files.
// Keys are 2048 bits or more (OpenSSL refuses to serve less). Every refusal keeps the dialog open with the
// focus on the field concerned; nothing is written unless the generator runs.
#pragma once

#include "platform/ui/CComboBox.h"
#include "platform/ui/CDialog.h"

class CCertificateGenerator;

class CCertificateGenerateDlg : public CDialog {
 public:
  enum { IDD = 1065 };
  enum Control { kRequest = 1187, kSelfSigned = 1188, kFolder = 1189, kBrowse = 1018, kKeyStrength = 1190,
                 kCommonName = 1196, kCountry = 1185, kProvince = 1186, kTown = 1191, kOrgName = 1192, kOrgUnit = 1193,
                 kContactEmail = 1194, kFormat = 1195 };
  explicit CCertificateGenerateDlg(CWnd* parent = nullptr);

  // The folder where the pending request's key is kept (certstore's certs/); "/" is appended when missing.
  void SetCertificateFolder(LPCWSTR folder);

  bool m_bCSR = true;  // a signing request, else a self-signed certificate
  bool m_bPEM = false;
  CString m_strCertificateFolder;
  CString m_strOutputFolder;
  CString m_strKeyStrength = L"2048";
  CString m_strCommonName;
  CString m_strCountry;
  CString m_strProvince;
  CString m_strTown;
  CString m_strOrgName;
  CString m_strOrgUnit;
  CString m_strContactEmail;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnMode();
  void OnKeyStrength();
  void OnFormat();
  void OnBrowse();
  DECLARE_MESSAGE_MAP()

 private:
  void FillFormatList();
  bool ReadSubjectFields();
  bool Generate();

  CComboBox m_keyStrength;
  CComboBox m_format;
};

// The installer's main dialog (template 102 of the hotfix_setup_res bundle): one installer at a time, the
// package tools present, the package's title and welcome text, and the Install and Uninstall buttons that
// start a run on its worker thread. The run's boxes are shown from here (without an owner) and its close
// request ends the dialog, and with it the program.
#pragma once

#include <memory>
#include <string>

#include "Tools/hotfix_setup/CBaseThreadHF.h"
#include "Tools/hotfix_setup/HotfixStartup.h"
#include "Tools/hotfix_setup/dialog/HotfixRunBridge.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Gdi.h"

class Chotfix_setupDlg : public CDialog {
 public:
  enum { IDD = 102, IDR_MAINFRAME = 128 };
  // The package in programFolder (ending with '/'): the running program's folder by default.
  explicit Chotfix_setupDlg(const std::wstring& programFolder = std::wstring(), CWnd* parent = nullptr);
  ~Chotfix_setupDlg() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnInstall();
  void OnUninstall();
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void StartRun(std::unique_ptr<CBaseThreadHF> run);

  std::wstring m_programFolder;
  amui::OwnedIcon m_hIcon;  // the window's big and small icon
  CString m_strWelcome;
  std::unique_ptr<hotfix::SingleInstance> m_instance;
  HotfixRunBridge m_bridge;
  std::unique_ptr<CBaseThreadHF> m_run;
  bool m_bInBox = false;
};

// The console's two ways into the settings: ShowSMTPConfigGUI (the SMTP variant) and ShowExchConfigGUI (the
// Exchange variant). Each builds the whole tree of pages in a CSettingsDialog, hands every page the parameter
// objects it edits, runs the dialog over the console's window and, after OK, turns the parameter objects'
// changed flags into the change words of CServerConfigParams (1 when anything changed). Writing to the store
// stays the console's.
//
// The pages are found by class name (SettingsPageRegistry.h); a row whose class is not registered shows its
// caption only. What each row's SetData gets, in this order and of these types (word 0 as uint32_t, a variant
// or flag as int, any integer type taking either; the program folder as CString, another page as CWnd*):
//
//   SMTP tree                                                  Exchange tree
//   CRcvPreScreening        CSettingsDialog*                   CReceiveExchangeDlg  CExch2kSinkParams*, uint32_t
//   CProtDomainDlg          CReceiveServiceParams*, CRulesServiceParams*
//   CRelaySourcesDlg        DataManager*, CReceiveServiceParams*
//   CDenyListDlg, CDNSLookupDlg, CRBLDlg, CDosDetectionDlg, CAuthenticatedUsersDlg, CConnectionsDlg,
//                           CReceiveServiceParams*
//   CDhaDetectionDlg        CReceiveServiceParams*, CRulesServiceParams*, DataManager*, CWnd* (Protected Domains)
//   CRecvGeneralDlg         CReceiveServiceParams*, uint32_t
//   CSMTPDlg, CESMTPCommandsDlg   DataManager*, CReceiveServiceParams*
//   CRulesGeneralDlg        CRulesServiceParams*, uint32_t     (both trees)
//   CRulesConfigDlg         int (1 SMTP, 0 Exchange), CRulesServiceParams*, uint32_t
//   CQueueConfig, CUserConfig     CString, CRulesServiceParams*, CServerConfigParams*
//   CSendGeneralDlg         CSendServiceParams*, uint32_t
//   CSendSMTPDlg, CSendConnectDlg, CRequeueIntervalConfig   CSendServiceParams*
//   CRoutesConfig           DataManager*, CSendServiceParams*
//   CSmartHostConfigDlg     DataManager*, CRulesServiceParams*, CSendServiceParams*, int (1)
//   CServerGeneralDlg       DataManager*, CServerConfigParams*, CReceiveServiceParams*, CRulesServiceParams*,
//                           CSendServiceParams*, CExch2kServiceParams*, CExch2kSinkParams*   (both trees)
//   CCertificateManagementDlg   CServerConfigParams*, DataManager*, CReceiveServiceParams*, CSendServiceParams*
//   CRulesExch2kConfig      CRulesServiceParams*                (Exchange)
//   CSendExchangeDlg        CExch2kServiceParams*, CExch2kSinkParams*, uint32_t   (Exchange)
//
// Links: rows 2 to 9 of the SMTP tree are entered in the link page of row 1 (ISettingsLinkPage) under its
// buttons (ConnectionLinkButtons.h), the sender-authentication pages as its extra link; CESMTPCommandsDlg and
// CAuthenticatedUsersDlg are linked both ways (LinkSettingsPages).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/CString.h"

#include "platform/ui/CImageList.h"
#include "platform/ui/UiTypes.h"

class CExch2kServiceParams;
class CExch2kSinkParams;
class CReceiveServiceParams;
class CRulesServiceParams;
class CSendServiceParams;
class CSettingsDialog;
class CWnd;
class DataManager;
class IAuthPIDlg;
struct CServerConfigParams;

class CSMTPConfigGUI {
 public:
  CSMTPConfigGUI();
  ~CSMTPConfigGUI();
  CSMTPConfigGUI(const CSMTPConfigGUI&) = delete;
  CSMTPConfigGUI& operator=(const CSMTPConfigGUI&) = delete;

  DWORD ShowSMTP(HWND hParent, CServerConfigParams* pConfig, CReceiveServiceParams* pReceive,
                 CRulesServiceParams* pRules, CSendServiceParams* pSend, DataManager* pDataManager, DWORD adminPages);
  DWORD ShowExch(HWND hParent, CServerConfigParams* pConfig, CExch2kServiceParams* pExchange,
                 CRulesServiceParams* pRules, CExch2kSinkParams* pSink, DataManager* pDataManager, DWORD adminPages);

  DWORD m_dwResult = 0;

 private:
  struct Row;
  // The pages added so far, by row and by class name, with the rows' captions (a row whose parent has no page
  // object goes under the parent's caption).
  struct Built {
    std::map<int, CWnd*> pages;
    std::map<int, CString> captions;
    std::map<std::string, CWnd*> byClass;
    CWnd* Page(int row) const {
      auto it = pages.find(row);
      return it == pages.end() ? nullptr : it->second;
    }
    CString Caption(int row) const {
      auto it = captions.find(row);
      return it == captions.end() ? CString() : it->second;
    }
  };
  int AddIcon(UINT id);
  void AddRows(CSettingsDialog& dialog, const std::vector<Row>& rows, const CString& rootCaption);
  CWnd* AddRow(CSettingsDialog& dialog, const Row& row, CWnd* parent, const CString& underCaption, int image);
  void AddObject(CSettingsDialog& dialog, CWnd* page, const CString& caption, UINT templateId, UINT helpId,
                 CWnd* parent, const CString& underCaption, int image);
  void AddAuthPages(CSettingsDialog& dialog, CReceiveServiceParams* pReceive);
  INT_PTR Run(CSettingsDialog& dialog, HWND hParent);

  Built m_built;
  CImageList m_imageList;
  std::vector<std::unique_ptr<CWnd>> m_ownedPages;  // the rows the builder keeps (added as objects)
  std::vector<std::unique_ptr<IAuthPIDlg>> m_authPages;
};

DWORD ShowSMTPConfigGUI(HWND hParent, CServerConfigParams* pConfig, CReceiveServiceParams* pReceive,
                        CRulesServiceParams* pRules, CSendServiceParams* pSend, DataManager* pDataManager,
                        DWORD adminPages);
DWORD ShowExchConfigGUI(HWND hParent, CServerConfigParams* pConfig, CExch2kServiceParams* pExchange,
                        CRulesServiceParams* pRules, CExch2kSinkParams* pSink, DataManager* pDataManager,
                        DWORD adminPages);

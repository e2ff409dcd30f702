// The page builders of both settings trees and the two entry points around them.
#include "monitor/core/CSMTPConfigGUI.h"

#include <functional>
#include <map>
#include <string>

#include "Common/Gui/GuiResources.h"
#include "Common/Gui/ListFile.h"
#include "family/amsenderauth/amEmailAuthManager.h"
#include "family/amsenderauth/ui/IAuthPIDlg.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/ConfigChangeWords.h"
#include "monitor/core/CSettingsDialog.h"
#include "monitor/core/ConnectionLinkButtons.h"
#include "monitor/core/SettingsPageRegistry.h"
#include "platform/afx/CRuntimeClass.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CDC.h"
#include "platform/win/Utf8.h"

namespace {

constexpr UINT kGeneralProperties = 61447;
constexpr UINT kServerConfiguration = 61465;
constexpr UINT kTreeImages = 131;
constexpr UINT kCertificateIcon = 1068;
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr int kBitsPixel = 12;  // GetDeviceCaps index of the colour depth

// Colour depths not listed, such as 1 or 32, fall back to 32-bit colour. Every case adds a mask.
UINT ImageListFlags(int depth) {
  switch (depth) {
    case 4: return ILC_COLOR4 | ILC_MASK;
    case 8: return ILC_COLOR8 | ILC_MASK;
    case 16: return ILC_COLOR16 | ILC_MASK;
    case 24: return ILC_COLOR24 | ILC_MASK;
    default: return ILC_COLOR32 | ILC_MASK;
  }
}

// A row's SetData: the values as they are given (their types must be those of the page's SetData).
template <class... Values>
std::function<void(CWnd*)> data(const char* className, Values... values) {
  // The values are captured by copy. The page gets them only when AddRows calls this after the
  // page has been added.
  return [=](CWnd* page) { SetSettingsPageData(className, page, values...); };
}

}  // namespace

// One row of a tree: how it is added (R: by run-time class under the root caption, P: by run-time class under
// its parent row, O: an object of the builder's), its place and what its SetData gets.
struct CSMTPConfigGUI::Row {
  // This is the key into m_built, so parentRow names a row number, not a table index.
  int number;
  char add;
  UINT caption;
  const char* className;
  UINT templateId;
  UINT helpId;
  int parentRow;  // 0: top level
  // A negative value appends the certificate icon when the row is built.
  int image;
  std::function<void(CWnd*)> setData;
  UINT link = 0;  // button of the link page of row 1
};

CSMTPConfigGUI::CSMTPConfigGUI() = default;
CSMTPConfigGUI::~CSMTPConfigGUI() = default;

CWnd* CSMTPConfigGUI::AddRow(CSettingsDialog& dialog, const Row& row, CWnd* parent, const CString& underCaption,
                             int image) {
  CString caption = LoadResString(row.caption);
  const settingspages::PageClass* known = settingspages::Find(row.className);
  CRuntimeClass* runtimeClass = known != nullptr ? known->runtimeClass : nullptr;
  // 'R' rows, and any row whose parent page is missing, go to the top level.
  bool top = row.add == 'R' || parent == nullptr;
  // A class missing from the registry gets a caption-only record. 'R' and 'P' rows with a
  // creatable run-time class are created by the dialog. 'O' rows, and classes without a creator,
  // are made here.
  if (known == nullptr || (row.add != 'O' && runtimeClass != nullptr && runtimeClass->m_pfnCreateObject != nullptr)) {
    // By run-time class, or the caption alone for a class not built yet (no class: no page object).
    CRuntimeClass* made = known != nullptr ? runtimeClass : nullptr;
    return top ? dialog.AddRootPage(made, caption, row.templateId, row.helpId, underCaption, image)
               : dialog.AddPage(made, caption, row.templateId, row.helpId, parent, image);
  }
  CWnd* page = known->create();
  // Pages made here belong to the builder. In both entry points the dialog is a local of ShowSMTP
  // or ShowExch, so it goes before the builder.
  m_ownedPages.emplace_back(page);
  AddObject(dialog, page, caption, row.templateId, row.helpId, top ? nullptr : parent, underCaption, image);
  return page;
}

// A page object under its parent page, or under a caption when the parent has no page (a caption-only record).
void CSMTPConfigGUI::AddObject(CSettingsDialog& dialog, CWnd* page, const CString& caption, UINT templateId,
                               UINT helpId, CWnd* parent, const CString& underCaption, int image) {
  // A null parent puts the page at the top level under underCaption.
  if (parent != nullptr) {
    dialog.AddPageObject(page, caption, templateId, helpId, parent, image);
  } else {
    dialog.AddRootPageObject(page, caption, templateId, helpId, underCaption, image);
  }
}

// Appends a bundle icon to the tree's images (the list keeps a copy); its index, or the next free one when the
// icon cannot be loaded.
int CSMTPConfigGUI::AddIcon(UINT id) {
  // The index is the image count before adding. With 40 images the result is 40. When loading
  // fails, 40 is returned anyway and names whichever image is added next.
  int next = m_imageList.GetImageCount();
  HICON icon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
  if (icon == nullptr) return next;
  m_imageList.Add(icon);
  // The list keeps its own copy, so the loaded icon is freed right away.
  DestroyIcon(icon);
  return next;
}

void CSMTPConfigGUI::AddRows(CSettingsDialog& dialog, const std::vector<Row>& rows, const CString& rootCaption) {
  // Rows are built in table order, so a parent row must come before its children, and row 1 before
  // any row that adds a link.
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    int number = row.number;
    if (row.className == nullptr) {  // the sender-authentication pages
      // Row 10 has no class. Its setData adds the sender-authentication pages at this point in the
      // order, after row 1's link page exists.
      if (row.setData) row.setData(nullptr);
      continue;
    }
    CWnd* parent = row.parentRow != 0 ? m_built.Page(row.parentRow) : nullptr;
    CString under = row.add == 'R' ? rootCaption : m_built.Caption(row.parentRow);
    int image = row.image >= 0 ? row.image : AddIcon(kCertificateIcon);
    CWnd* page = AddRow(dialog, row, parent, under, image);
    // Number and caption are recorded even when no page object was made. A caption-only record
    // then still gives its children a caption.
    m_built.pages[number] = page;
    m_built.captions[number] = LoadResString(row.caption);
    if (page == nullptr) continue;
    // byClass lets AddAuthPages place a page under the page its class name gives.
    m_built.byClass[row.className] = page;
    if (row.setData) row.setData(page);
    auto* links = dynamic_cast<ISettingsLinkPage*>(m_built.Page(1));
    // The button goes to row 1's page only when that page implements ISettingsLinkPage. Row 1's
    // own link is 0.
    if (row.link != 0 && links != nullptr) links->AddButtonLink(row.link, page);
  }
}

// Row 10: the pages of the sender-authentication library, each under the page it names (row 1 when none),
// with the next images, entered as the extra link of row 1.
void CSMTPConfigGUI::AddAuthPages(CSettingsDialog& dialog, CReceiveServiceParams* pReceive) {
  std::vector<IAuthPIDlg*> pages;
  // Without receive parameters no pages are made, and only the trace below runs. The callback
  // writes changed objects back into the receive configuration.
  if (pReceive != nullptr) {
    ReceiveServiceConfig& config = pReceive->getConfig();
    amEmailAuthManager::GetInstance()->CreateAuthDlgs(
        config.getEmailAuthenticationObjects(), pages,
        [&config](const EmailAuthenticationObjects& objects) { config.setEmailAuthenticationObjects(objects); });
  }
  auto* links = dynamic_cast<ISettingsLinkPage*>(m_built.Page(1));
  for (IAuthPIDlg* auth : pages) {
    // The page is kept until Run returns.
    m_authPages.emplace_back(auth);
    CString parentClass = auth->GetParentClassName();
    CWnd* parent = m_built.Page(1);
    // The keys of byClass are narrow, so the wide class name is converted to UTF-8. An empty or
    // unknown name leaves row 1's page as the parent.
    auto named = m_built.byClass.find(amwin::ToUtf8(parentClass.GetString()));
    if (!parentClass.IsEmpty() && named != m_built.byClass.end()) parent = named->second;
    // The index is the count before the page's own icon is added two lines below, so the page gets
    // that icon.
    int image = m_imageList.GetImageCount();
    AddObject(dialog, auth->GetPage(), auth->GetCaption(), auth->GetTemplateID(), auth->GetHelpID(), parent,
              m_built.Caption(1), image);
    auth->SetSettingsDialog(&dialog);
    m_imageList.Add(auth->GetIcon());
    if (links != nullptr) links->AddPageLink(auth->GetPage(), auth->GetIcon(), auth->GetCaption(), auth->GetDescription());
  }
  // The case of no link page, no links or no sender-authentication pages is only traced.
  if (links == nullptr || links->GetLinkCount() == 0 || pages.empty()) {
    Tracer::TraceError("ASSERT(%s) false at %s:%d", "pRcvPreScreening->m_mapButton2CWnd.GetCount() > 0", "SMTPConfigGUI", 353);
  }
}

INT_PTR CSMTPConfigGUI::Run(CSettingsDialog& dialog, HWND hParent) {
  dialog.SetTitle(LoadResString(kServerConfiguration));
  dialog.SetImageList(&m_imageList, TVSIL_NORMAL);
  m_dwResult = 0;
  // A null parent is only traced, and the dialog still runs.
  if (hParent == nullptr) Tracer::TraceError("ASSERT(%s) false at %s:%d", "hParent", "SMTPConfigGUI", 95);
  INT_PTR result = dialog.DoModal();
  // The sender-authentication pages go as soon as the dialog closes, before the change words are
  // computed.
  m_authPages.clear();  // on OK and Cancel alike
  return result;
}

DWORD CSMTPConfigGUI::ShowSMTP(HWND hParent, CServerConfigParams* pConfig, CReceiveServiceParams* pReceive,
                               CRulesServiceParams* pRules, CSendServiceParams* pSend, DataManager* pDataManager,
                               DWORD adminPages) {
  CServerConfigParams none;
  // A missing configuration is replaced by a default local, so *words is always valid. Changes to
  // it are lost on return.
  CServerConfigParams* words = pConfig != nullptr ? pConfig : &none;
  CSettingsDialog dialog(CWnd::FromHandle(hParent));
  {
    // The client DC lives only while the image list is made, and the list's colour depth follows
    // the screen's. The list holds 16×16 images, starts with room for 16 and grows by 10. A failed
    // Create is only traced.
    CClientDC dc(CWnd::FromHandle(hParent));
    UINT flags = ImageListFlags(dc.GetDeviceCaps(kBitsPixel));
    if (!m_imageList.Create(16, 16, flags, 16, 10)) {
      Tracer::TraceError("ASSERT(%s) false at %s:%d", "imageList.Create(16, 16, nFlags, 16, 10 )", "SMTPConfigGUI", 120);
    }
    CBitmap bitmap;
    // Magenta pixels of the tree bitmap become transparent.
    if (bitmap.LoadBitmap(kTreeImages)) m_imageList.Add(&bitmap, kMagenta);
  }
  const uint32_t word0 = (*words)[CServerConfigParams::kFoldersEditable];
  const CString folder = GetModuleFolder();
  CSettingsDialog* settings = &dialog;
  CExch2kServiceParams* noExchange = nullptr;
  CExch2kSinkParams* noSink = nullptr;
  // Row 7's lambda captures built by reference, so Page(2) is read when row 7 is added, after row
  // 2 exists.
  Built& built = m_built;
  using enum ConnectionLinkButtons::Control;  // the link buttons of row 1
  // Rows 2 to 9 sit under row 1, and each but row 10 sets one of its link buttons. Rows 11, 15, 18
  // and 24 head the other top-level branches.
  std::vector<Row> rows = {
      {1, 'R', 61579, "CRcvPreScreening", 1018, 324, 0, 12, data("CRcvPreScreening", settings)},
      {2, 'O', 61451, "CProtDomainDlg", 21002, 325, 1, 23, data("CProtDomainDlg", pReceive, pRules), kProtectedDomains},
      {3, 'P', 61452, "CRelaySourcesDlg", 21003, 327, 1, 24, data("CRelaySourcesDlg", pDataManager, pReceive),
       kMailRelays},
      {4, 'O', 61453, "CDenyListDlg", 21006, 328, 1, 25, data("CDenyListDlg", pReceive), kBlacklist},
      {5, 'O', 61455, "CDNSLookupDlg", 21005, 329, 1, 26, data("CDNSLookupDlg", pReceive), kReverseDNS},
      {6, 'O', 61466, "CRBLDlg", 1011, 330, 1, 27, data("CRBLDlg", pReceive), kReputation},
      {7, 'O', 61470, "CDhaDetectionDlg", 21013, 331, 1, 28,
       [=, &built](CWnd* page) { SetSettingsPageData("CDhaDetectionDlg", page, pReceive, pRules, pDataManager, built.Page(2)); },
       kHarvest},
      {8, 'O', 61471, "CDosDetectionDlg", 21014, 332, 1, 29, data("CDosDetectionDlg", pReceive), kDenialOfService},
      {9, 'O', 61454, "CAuthenticatedUsersDlg", 21009, 333, 1, 30, data("CAuthenticatedUsersDlg", pReceive),
       kRemoteUsers},
      {10, 'O', 0, nullptr, 0, 0, 1, 0, [&, pReceive](CWnd*) { AddAuthPages(dialog, pReceive); }},
      {11, 'R', 61446, "CRecvGeneralDlg", 21000, 716, 0, 22, data("CRecvGeneralDlg", pReceive, word0)},
      {12, 'O', 61448, "CSMTPDlg", 21001, 322, 11, 10, data("CSMTPDlg", pDataManager, pReceive)},
      {13, 'O', 61450, "CConnectionsDlg", 21011, 323, 11, 11, data("CConnectionsDlg", pReceive)},
      {14, 'O', 61570, "CESMTPCommandsDlg", 1060, 335, 11, 12, data("CESMTPCommandsDlg", pDataManager, pReceive)},
      {15, 'R', 61456, "CRulesGeneralDlg", 1007, 340, 0, 22, data("CRulesGeneralDlg", pRules, word0)},
      {16, 'P', 61468, "CRulesConfigDlg", 1016, 717, 15, 12, data("CRulesConfigDlg", 1, pRules, word0)},
      {17, 'O', 61464, "CQueueConfig", 102, 310, 15, 14, data("CQueueConfig", folder, pRules, words)},
      {18, 'R', 61457, "CSendGeneralDlg", 970, 350, 0, 22, data("CSendGeneralDlg", pSend, word0)},
      {19, 'O', 61448, "CSendSMTPDlg", 1015, 355, 18, 10, data("CSendSMTPDlg", pSend)},
      {20, 'O', 61450, "CSendConnectDlg", 21015, 351, 18, 11, data("CSendConnectDlg", pSend)},
      {21, 'O', 61460, "CRoutesConfig", 107, 309, 18, 32, data("CRoutesConfig", pDataManager, pSend)},
      {22, 'O', 61564, "CSmartHostConfigDlg", 1055, 356, 18, 35, data("CSmartHostConfigDlg", pDataManager, pRules, pSend, 1)},
      {23, 'O', 61458, "CRequeueIntervalConfig", 222, 354, 18, 33, data("CRequeueIntervalConfig", pSend)},
      {24, 'R', 61461, "CServerGeneralDlg", 1008, 360, 0, 31,
       data("CServerGeneralDlg", pDataManager, words, pReceive, pRules, pSend, noExchange, noSink)},
      {25, 'O', 61463, "CUserConfig", 1009, 361, 24, 19, data("CUserConfig", folder, pRules, words)},
      {26, 'O', 61577, "CCertificateManagementDlg", 1062, 362, 24, -1,
       data("CCertificateManagementDlg", words, pDataManager, pReceive, pSend)},
  };
  // Without administration pages, the queue and user pages are dropped. No row names either as its
  // parent, so nothing else is affected.
  if (adminPages == 0) std::erase_if(rows, [](const Row& row) { return row.number == 17 || row.number == 25; });
  // The rules service's out-folder defaults to the send service's processed-mail folder.
  if (pRules != nullptr && pSend != nullptr && pRules->GetOutDirectory().IsEmpty()) {
    // The default is set only when the rules out-folder is empty, and before any page gets its
    // data.
    pRules->SetOutDirectory(CString(pSend->getConfig().getProcessedPath().c_str()));
  }
  AddRows(dialog, rows, LoadResString(kGeneralProperties));
  // These pages are linked both ways. Both are present whatever adminPages holds.
  LinkSettingsPages("CESMTPCommandsDlg", built.Page(14), "CAuthenticatedUsersDlg", built.Page(9));
  LinkSettingsPages("CAuthenticatedUsersDlg", built.Page(9), "CESMTPCommandsDlg", built.Page(14));
  INT_PTR result = Run(dialog, hParent);
  // The result is computed from whether the dialog ended with IDOK, then kept in m_dwResult and
  // returned.
  m_dwResult = ApplySMTPChangeWords(result == IDOK, *words, pReceive, pRules, pSend);
  return m_dwResult;
}

DWORD CSMTPConfigGUI::ShowExch(HWND hParent, CServerConfigParams* pConfig, CExch2kServiceParams* pExchange,
                               CRulesServiceParams* pRules, CExch2kSinkParams* pSink, DataManager* pDataManager,
                               DWORD adminPages) {
  CServerConfigParams none;
  CServerConfigParams* words = pConfig != nullptr ? pConfig : &none;
  CSettingsDialog dialog(CWnd::FromHandle(hParent));
  // This overload builds the list from the tree bitmap itself: 16 pixels per image, growth of 10,
  // magenta as the mask. Its result is not checked.
  m_imageList.Create(kTreeImages, 16, 10, kMagenta);
  const uint32_t word0 = (*words)[CServerConfigParams::kFoldersEditable];
  const CString folder = GetModuleFolder();
  // The Exchange tree has no receive or send service, so the server page gets nulls for both.
  CReceiveServiceParams* noReceive = nullptr;
  CSendServiceParams* noSend = nullptr;
  std::vector<Row> rows = {
      {1, 'R', 61536, "CReceiveExchangeDlg", 1019, 400, 0, 34, data("CReceiveExchangeDlg", pSink, word0)},
      {2, 'R', 61456, "CRulesGeneralDlg", 1007, 340, 0, 22, data("CRulesGeneralDlg", pRules, word0)},
      {3, 'P', 61468, "CRulesConfigDlg", 1016, 341, 2, 12, data("CRulesConfigDlg", 0, pRules, word0)},
      {4, 'O', 61464, "CQueueConfig", 102, 310, 2, 14, data("CQueueConfig", folder, pRules, words)},
      {5, 'O', 61467, "CRulesExch2kConfig", 20010, 401, 3, 5, data("CRulesExch2kConfig", pRules)},
      {6, 'R', 61457, "CSendExchangeDlg", 1020, 402, 0, 22, data("CSendExchangeDlg", pExchange, pSink, word0)},
      {7, 'R', 61461, "CServerGeneralDlg", 1008, 360, 0, 31,
       data("CServerGeneralDlg", pDataManager, words, noReceive, pRules, noSend, pExchange, pSink)},
      {8, 'O', 61463, "CUserConfig", 1009, 361, 7, 19, data("CUserConfig", folder, pRules, words)},
  };
  // Without administration pages, rows 4 and 8 are dropped. Row 5 hangs under row 3, so it stays.
  if (adminPages == 0) std::erase_if(rows, [](const Row& row) { return row.number == 4 || row.number == 8; });
  // The root caption is empty, so the 'R' rows go under an empty caption.
  AddRows(dialog, rows, CString());
  INT_PTR result = Run(dialog, hParent);
  m_dwResult = ApplyExchChangeWords(result == IDOK, *words, pExchange, pRules, pSink);
  return m_dwResult;
}

// The entry points: the library's own bundle answers every template and text, the checks' messages included.
DWORD ShowSMTPConfigGUI(HWND hParent, CServerConfigParams* pConfig, CReceiveServiceParams* pReceive,
                        CRulesServiceParams* pRules, CSendServiceParams* pSend, DataManager* pDataManager,
                        DWORD adminPages) {
  // The handle is set before the builder exists and is not restored on return.
  AfxSetResourceHandle(amGuiResources());
  // The builder owns the image list and the pages it makes for this one call only.
  CSMTPConfigGUI gui;
  return gui.ShowSMTP(hParent, pConfig, pReceive, pRules, pSend, pDataManager, adminPages);
}

DWORD ShowExchConfigGUI(HWND hParent, CServerConfigParams* pConfig, CExch2kServiceParams* pExchange,
                        CRulesServiceParams* pRules, CExch2kSinkParams* pSink, DataManager* pDataManager,
                        DWORD adminPages) {
  AfxSetResourceHandle(amGuiResources());
  CSMTPConfigGUI gui;
  return gui.ShowExch(hParent, pConfig, pExchange, pRules, pSink, pDataManager, adminPages);
}

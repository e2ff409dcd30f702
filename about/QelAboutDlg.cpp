// The About dialog over its own bundle (QelAbout_res): template 42019, strings 11610 and 11611, banner 700.
#include "about/QelAboutDlg.h"

#include "family/qelregistry/QELRegistry.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/DataExchange.h"
#include "platform/win/Utf8.h"

IMPLEMENT_DYNAMIC(QelAboutDlg, CDialog)

BEGIN_MESSAGE_MAP(QelAboutDlg, CDialog)
END_MESSAGE_MAP()

namespace {

// Control IDs in the bundle's template: kVersion for the version line, kBuild for the component's
// build line.
constexpr int kVersion = 42005;
constexpr int kBuild = 42004;
constexpr const wchar_t* kBuildNumber = L"7.3.0.01181";

HMODULE AboutResources() {
  // Loaded once, on the first call, from the resource-only folder the registry gives; later calls
  // reuse the same handle.
  static HMODULE module = amres::LoadBundle(L"QelAbout_res.dll", amwin::ToUtf8(QELRegistry::getResourceOnlyDLLPath()));
  return module;
}

CString Text(UINT id) {
  std::wstring text;
  amres::LoadStringText(AboutResources(), id, text);
  return CString(text);
}

}  // namespace

QelAboutDlg::QelAboutDlg(BOOL flag, const CString& componentName, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_strComponent(componentName), m_bFlag(flag) {
  // The template IDD is then looked up in the bundle rather than in the program.
  SetTemplateModule(AboutResources());
  // With the bundle's format and 7, 3 this becomes the line the GUI test reads as "Version 7.3".
  m_strVersion.Format(Text(11610), 7, 3);
  m_strBuild.Format(Text(11611), m_strComponent.GetString(), kBuildNumber);
}

QelAboutDlg::QelAboutDlg() : QelAboutDlg(TRUE, CString(), nullptr) {}

QelAboutDlg::~QelAboutDlg() = default;

// CDialog::OnInitDialog runs this exchange, which puts both strings into their controls.
void QelAboutDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, kVersion, m_strVersion);
  DDX_Text(dx, kBuild, m_strBuild);
}

BOOL QelAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  LOGFONTW lf{};
  lf.lfHeight = 24;
  lf.lfWeight = FW_NORMAL;
  wcscpy(lf.lfFaceName, L"Tahoma");
  // The font is a member because the control keeps using it after this method returns; a positive
  // height of 24 is the cell height.
  m_fontVersion.CreateFontIndirect(&lf);
  if (CWnd* version = GetDlgItem(kVersion)) version->SetFont(&m_fontVersion);
  return TRUE;
}

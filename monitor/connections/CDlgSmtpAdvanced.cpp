// The anti-spoof and anti-relay options of the protected domains page.
#include "monitor/connections/CDlgSmtpAdvanced.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/core/ControlToolTips.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"

// All five boxes share OnBoxClicked, which does nothing but mark the dialog modified.
BEGIN_MESSAGE_MAP(CDlgSmtpAdvanced, CDialog)
  ON_BN_CLICKED(kSpoofedFrom, OnBoxClicked)
  ON_BN_CLICKED(kBang, OnBoxClicked)
  ON_BN_CLICKED(kQuoted, OnBoxClicked)
  ON_BN_CLICKED(kPercent, OnBoxClicked)
  ON_BN_CLICKED(kSource, OnBoxClicked)
  ON_BN_CLICKED(kOk, OnOkButton)
  ON_BN_CLICKED(kCancel, OnCancelButton)
  ON_WM_HELPINFO()
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CDlgSmtpAdvanced::CDlgSmtpAdvanced(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

// With a null params nothing changes: the boxes keep their unchecked defaults and m_params stays
// null.
void CDlgSmtpAdvanced::SetData(CReceiveServiceParams* params) {
  if (params == nullptr) {
    return;
  }
  m_params = params;
  const ReceiveServiceConfig& config = params->getConfig();
  m_bDenySpoofedFrom = config.isSpoofedPDFromAddressDenied() ? TRUE : FALSE;
  m_bDenyBangRouting = config.isBangRoutingDisabled() ? TRUE : FALSE;
  m_bDenyQuotedRouting = config.isQuotedRoutingDisabled() ? TRUE : FALSE;
  m_bDenySourceRouting = config.isSourceRoutingDisabled() ? TRUE : FALSE;
  m_bDenyPercentHack = config.isPercentHackDisabled() ? TRUE : FALSE;
}

// Only a box value of exactly 1 (checked) turns a switch on; any other state writes it off.
void CDlgSmtpAdvanced::WriteSwitches(ReceiveServiceConfig& config) const {
  config.setIsSpoofedPDFromAddressDenied(m_bDenySpoofedFrom == 1);
  config.setIsBangRoutingDisabled(m_bDenyBangRouting == 1);
  config.setIsQuotedRoutingDisabled(m_bDenyQuotedRouting == 1);
  config.setIsSourceRoutingDisabled(m_bDenySourceRouting == 1);
  config.setIsPercentHackDisabled(m_bDenyPercentHack == 1);
}

void CDlgSmtpAdvanced::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kSpoofedFrom, m_bDenySpoofedFrom);
  DDX_Check(dx, kBang, m_bDenyBangRouting);
  DDX_Check(dx, kQuoted, m_bDenyQuotedRouting);
  DDX_Check(dx, kSource, m_bDenySourceRouting);
  DDX_Check(dx, kPercent, m_bDenyPercentHack);
}

BOOL CDlgSmtpAdvanced::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  // Cleared after the base initialization, so each opening starts unmodified and only a later box
  // click sets it.
  m_bModified = false;
  return TRUE;
}

void CDlgSmtpAdvanced::OnBoxClicked() { m_bModified = true; }

void CDlgSmtpAdvanced::OnOkButton() { OnOK(); }

void CDlgSmtpAdvanced::OnCancelButton() { OnCancel(); }

BOOL CDlgSmtpAdvanced::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(326);
  return TRUE;
}

// Answers the tooltip request with whatever AnswerControlToolTip returns for the notifying
// control.
BOOL CDlgSmtpAdvanced::OnToolTipText(UINT, NMHDR* header, LRESULT*) { return AnswerControlToolTip(header); }

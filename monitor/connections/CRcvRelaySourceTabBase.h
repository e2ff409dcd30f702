// What the two tabs of the mail relays page share: the list of their relays (keyed by the address text in
// column 0), Add/Edit/Delete/Import buttons, the overlap test against every relay of the shared map, the
// import of relay lines, and the "True Source IP" help link. The Direct tab lists relay types 0-3, the
// Outlying tab type 4.
#pragma once

#include <memory>

#include "Common/Gui/XHTMLStatic.h"
#include "family/kyr/CIPValidator.h"
#include "monitor/connections/MailRelayMap.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CPropertyPage.h"

class CRcvRelaySourceTabBase : public CPropertyPage {
 public:
  CRcvRelaySourceTabBase(UINT templateId, MailRelayMap::Tab tab);

  void SetRelayMap(MailRelayMap* relays) { m_pRelays = relays; }
  // The other tab, refilled after an import (an import may replace a relay the other tab lists).
  void SetSibling(CRcvRelaySourceTabBase* sibling) { m_pSibling = sibling; }

  // Shows the duplicate message and answers true when `text` overlaps a relay other than `skipKey`'s.
  virtual bool IsRelayAddressTaken(const CString& text, const CString& skipKey);
  virtual bool IsModified() const { return m_bModified; }
  virtual void AddRelay() = 0;
  virtual void EditRelay() = 0;
  virtual void AppendRelayRow(const MailRelay& relay) = 0;
  virtual void FillRelayRow(int row, const MailRelay& relay) = 0;
  virtual int GetAddButton() const = 0;
  virtual int GetEditButton() const = 0;
  virtual int GetDeleteButton() const = 0;
  virtual int GetImportButton() const = 0;
  virtual void FillRelayList();

 protected:
  BOOL OnInitDialog() override;
  void OnDeleteRelays();
  void OnImportRelays();
  void OnListChanged(NMHDR*, LRESULT* result);
  void OnListDblClick(NMHDR*, LRESULT* result);
  LRESULT OnMoreInfo(WPARAM value, LPARAM);
  BOOL OnHelpInfo(HELPINFO* info);
  // Stores a relay built from an entry dialog, shows its row and selects it.
  void StoreEntered(const MailRelay& relay, int row);
  void UpdateButtons();
  void SortAndSelect(const CString& key);
  // Called after an import read every line it could; the Direct tab checks the certificate.
  virtual void AfterImport(const MailRelayMap::ImportOutcome&) {}
  // The list and the description static, bound by the tab's data exchange.
  virtual CListCtrl& List() = 0;
  virtual CXHTMLStatic& MoreInfo() = 0;
  DECLARE_MESSAGE_MAP()

 protected:
  MailRelayMap* m_pRelays = nullptr;
  CRcvRelaySourceTabBase* m_pSibling = nullptr;
  std::unique_ptr<CIPValidator> m_validator;
  MailRelayMap::Tab m_tab;
  bool m_bModified = false;
};

// Builds the relay from a typed address; false (traced) when the text is no address block.
bool MakeRelay(const CString& address, const CString& name, MailRelay::RelayType type, bool requireSSL,
               bool trusted, MailRelay& relay);

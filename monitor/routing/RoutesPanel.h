// The route list that the routing page, the default routes dialog and the smart host dialog embed: a child
// dialog laid over a placeholder of its owner, listing routes (domain, relay host, port, preference,
// authentication) and adding, editing and deleting them. Each row owns a copy of its route; GetRoutes
// gives them back in list order. A route equal to another row's is refused (1409) and edited again.
// Rows carry image 0 (encrypted) or 1 as their image index; the bundle has no route icons, so no image list
// is attached. SmartHostRoutesPanel lists the relay hosts of one smart host, whose name every route takes as domain.
#pragma once

#include <vector>

#include "family/sysconfig/MailRoute.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CListCtrl.h"

class DataManager;

class RoutesPanel : public CDialog {
 public:
  enum { IDD = 21017 };
  enum Control { kList = 1070, kAdd = 11006, kEdit = 12002, kDelete = 13003, kMoveUp = 12008, kMoveDown = 12009 };
  RoutesPanel();
  ~RoutesPanel() override;

  void SetRoutes(DataManager* dataManager, const std::vector<MailRoute>& routes, BOOL defaultRouteMode);
  // Creates the panel as the owner's child in the place of the placeholder control.
  BOOL Place(CWnd* owner, int placeholderId);
  // Empties the routes and takes every row's route, in list order.
  void GetRoutes();
  BOOL IsModified() const { return m_bModified; }

  // Edits one route; IDOK with the result in `out`.
  virtual INT_PTR EditRoute(const MailRoute& in, MailRoute& out);

  BYTE m_bShowDomain = 1;
  BYTE m_bModified = 0;
  BYTE m_bDefaultRouteMode = 0;
  DataManager* m_pDataManager = nullptr;
  std::vector<MailRoute> m_routes;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnMoveUp();
  void OnMoveDown();
  void OnItemChanged(NMHDR*, LRESULT*);
  void OnDblClk(NMHDR*, LRESULT*);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  int InsertRow(int at, const MailRoute& route);
  void AttachRowImages();
  void ShowRow(int row, const MailRoute& route);
  void Sort();
  // Selects the row whose key column equals the route's key, ignoring case.
  void SelectRoute(const MailRoute& route);
  bool IsDuplicate(const MailRoute& route, int exceptRow) const;
  void UpdateButtons();
  void MoveRow(int by);
  void FreeRows();

  CListCtrl m_list;
  CImageList m_images;
};

class SmartHostRoutesPanel : public RoutesPanel {
 public:
  void SetRoutes(DataManager* dataManager, const std::vector<MailRoute>& routes, const CString& smartHostName);
  INT_PTR EditRoute(const MailRoute& in, MailRoute& out) override;

  CString m_strSmartHostName;
};

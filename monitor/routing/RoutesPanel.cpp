// The route list panel.
#include "monitor/routing/RoutesPanel.h"

#include <cwchar>

#include "Common/Gui/GuiResources.h"
#include "monitor/routing/CDomainRouteDlg.h"
#include "platform/ui/AfxWin.h"

using enum RoutesPanel::Control;

namespace {


// Reads a row's item data back as the MailRoute that InsertRow allocated for it. Every row must
// carry such a pointer before this is called on its data.
const MailRoute& RouteOf(DWORD_PTR data) { return *reinterpret_cast<const MailRoute*>(data); }

// Case is folded by Unicode, as the string class does, so the order is the same in every locale.
int CompareNoCase(const std::wstring& a, const std::wstring& b) { return CString(a.c_str()).CompareNoCase(b.c_str()); }

// SortItems hands the comparison the two rows' item data, so each side is turned back into its
// route and compared by domain without regard to case.
int CompareByDomain(LPARAM a, LPARAM b, LPARAM) { return CompareNoCase(RouteOf(a).getDomain(), RouteOf(b).getDomain()); }

// The same comparison by relay host name. It is used wherever the domain does not decide the
// order.
int CompareByHost(LPARAM a, LPARAM b, LPARAM) { return CompareNoCase(RouteOf(a).getHostName(), RouteOf(b).getHostName()); }

// Formats an unsigned value through an int so that the %d conversion gets the type it expects. For
// example, ("%3d", 25) gives " 25" and ("%3d", 5) gives "  5", which the list tests read back.
CString Number(const wchar_t* format, unsigned value) {
  CString text;
  text.Format(format, static_cast<int>(value));
  return text;
}

}  // namespace

// Add, Edit and Delete are button clicks, and the two moves are commands. Both list notifications
// come from the subclassed list control.
BEGIN_MESSAGE_MAP(RoutesPanel, CDialog)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_COMMAND(kMoveUp, OnMoveUp)
  ON_COMMAND(kMoveDown, OnMoveDown)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnItemChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnDblClk)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

RoutesPanel::RoutesPanel() : CDialog(static_cast<UINT>(IDD), nullptr) { SetTemplateModule(amGuiResources()); }

// The rows' routes are freed in OnDestroy through FreeRows, not here.
RoutesPanel::~RoutesPanel() = default;

// Copies the routes and keeps the manager for the route dialogs. The flag is normalised to 0 or 1.
// Call this before the window is created, because OnInitDialog builds the rows from m_routes.
void RoutesPanel::SetRoutes(DataManager* dataManager, const std::vector<MailRoute>& routes, BOOL defaultRouteMode) {
  m_routes = routes;
  m_pDataManager = dataManager;
  m_bDefaultRouteMode = defaultRouteMode ? 1 : 0;
}

// Fails before creating anything when the owner has no such placeholder control. It also fails
// when creating the dialog fails.
BOOL RoutesPanel::Place(CWnd* owner, int placeholderId) {
  CWnd* placeholder = owner->GetDlgItem(placeholderId);
  if (placeholder == nullptr || !Create(static_cast<UINT>(IDD), owner)) {
    return FALSE;
  }
  CRect rect;
  // The placeholder's screen rectangle is turned into the owner's client coordinates, because
  // MoveWindow on a child expects those.
  placeholder->GetWindowRect(&rect);
  owner->ScreenToClient(&rect);
  MoveWindow(&rect);
  // Only the Z order and visibility change here, since NOSIZE and NOMOVE ignore the zero sizes.
  // The panel is placed right after the placeholder in the owner's child order and shown.
  SetWindowPos(placeholder, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  return TRUE;
}

// The list is subclassed first, so m_list has a window before the images, the columns and the rows
// are added. m_bModified is cleared at the end because filling the rows is not a user change.
BOOL RoutesPanel::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(kList, this);
  AttachRowImages();
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  int column = 0;
  // When the domain column is hidden, every later column index shifts down by one. ShowRow and
  // SelectRoute count columns the same way.
  if (m_bShowDomain) m_list.InsertColumn(column++, LoadResString(1403), LVCFMT_LEFT, 100);
  m_list.InsertColumn(column++, LoadResString(1404), LVCFMT_LEFT, 100);
  m_list.InsertColumn(column++, LoadResString(1405), LVCFMT_LEFT, 40);
  m_list.InsertColumn(column++, LoadResString(1643), LVCFMT_LEFT, 70);
  m_list.InsertColumn(column, LoadResString(1406), LVCFMT_LEFT, 40);
  // Drops any rows left from an earlier fill and deletes their routes, so the rows built next are
  // the only ones.
  FreeRows();
  // Each route is appended at the current end. Sort then sets the order that is shown.
  for (const MailRoute& route : m_routes) InsertRow(m_list.GetItemCount(), route);
  Sort();
  UpdateButtons();
  m_bModified = 0;
  return TRUE;
}

void RoutesPanel::OnDestroy() {
  FreeRows();
  CDialog::OnDestroy();
}

// Does nothing without a list window, that is, before subclassing. Otherwise it deletes the route
// each row owns before removing the rows, so no copy outlives its row.
void RoutesPanel::FreeRows() {
  if (m_list.m_hWnd == nullptr) {
    return;
  }
  for (int row = 0; row < m_list.GetItemCount(); ++row) delete reinterpret_cast<MailRoute*>(m_list.GetItemData(row));
  m_list.DeleteAllItems();
}

// Image 0 marks a route sent encrypted, image 1 one that is not.
void RoutesPanel::AttachRowImages() {
  // When the image list cannot be created, the list gets no image list and rows keep their image
  // index only.
  if (!m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 1)) return;
  for (UINT id : {1071u, 1072u}) {
    // An icon that fails to load is skipped, so the images after it move down one index. Add
    // copies the icon, so the loaded handle is destroyed at once.
    if (HICON icon = LoadIconW(amGuiResources(), MAKEINTRESOURCEW(id))) {
      m_images.Add(icon);
      DestroyIcon(icon);
    }
  }
  m_list.SetImageList(&m_images, LVSIL_SMALL);
}

// The row owns a heap copy of the route, held as its item data until FreeRows, OnDelete or OnEdit
// replaces or frees it.
int RoutesPanel::InsertRow(int at, const MailRoute& route) {
  const int row = m_list.InsertItem(at, L"");
  m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(new MailRoute(route)));
  ShowRow(row, route);
  return row;
}

// Fills the row's columns from the route. The column counting matches the headers that
// OnInitDialog inserted.
void RoutesPanel::ShowRow(int row, const MailRoute& route) {
  int column = 0;
  if (m_bShowDomain) m_list.SetItemText(row, column++, route.getDomain().c_str());
  m_list.SetItemText(row, column++, route.getHostName().c_str());
  // The port column shows the SMTPS port only when TLS is on and its option is SMTPS. Otherwise it
  // shows the plain port.
  const bool smtps = route.isTLSEnabled() && route.getTLSOption() == MailRoute::TLS_SMTPS;
  m_list.SetItemText(row, column++, smtps ? Number(L"%2d", route.getSMTPSPort()) : Number(L"%3d", route.getPort()));
  m_list.SetItemText(row, column++, Number(L"%3d", route.getPreference()));
  // The authentication column shows string 1408 when the user name is empty and 1407 otherwise.
  // The tests read these as No and Yes.
  m_list.SetItemText(row, column, LoadResString(route.getUserName().empty() ? 1408 : 1407));
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  // The image follows only the TLS flag: 0 when TLS is enabled, 1 when it is not.
  item.iImage = route.isTLSEnabled() ? 0 : 1;
  m_list.SetItem(&item);
}

void RoutesPanel::Sort() {
  // Rows sort by domain only when the domain column is shown and the panel is not listing default
  // routes. Default routes all share one domain, and the smart host panel hides it, so both sort
  // by host.
  m_list.SortItems(m_bShowDomain && !m_bDefaultRouteMode ? CompareByDomain : CompareByHost, 0);
}

// Matches the row's shown text, so the key must be read from the column that holds it. In default
// route mode the domain column is shown and the host sits in column 1. In the smart host panel the
// host is column 0. Only the first matching row is selected and scrolled into view.
void RoutesPanel::SelectRoute(const MailRoute& route) {
  int column = 0;
  CString key = route.getHostName().c_str();
  if (m_bDefaultRouteMode) {
    column = 1;
  } else if (m_bShowDomain) {
    key = route.getDomain().c_str();
  }
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    if (m_list.GetItemText(row, column).CompareNoCase(key) == 0) {
      m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      m_list.EnsureVisible(row, FALSE);
      return;
    }
  }
}

// Passing -1 checks against every row. OnEdit passes the edited row so that saving it unchanged is
// not reported as a duplicate. Equality is MailRoute's own operator==.
bool RoutesPanel::IsDuplicate(const MailRoute& route, int exceptRow) const {
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    if (row != exceptRow && RouteOf(m_list.GetItemData(row)) == route) return true;
  }
  return false;
}

// Edit needs exactly one selected row, and Delete needs at least one. Add is always enabled.
void RoutesPanel::UpdateButtons() {
  const UINT selected = m_list.GetSelectedCount();
  GetDlgItem(kAdd)->EnableWindow(TRUE);
  GetDlgItem(kEdit)->EnableWindow(selected == 1);
  GetDlgItem(kDelete)->EnableWindow(selected >= 1);
}

// Leaves out untouched unless the dialog returns IDOK. The smart host panel overrides this to use
// its relay dialog.
INT_PTR RoutesPanel::EditRoute(const MailRoute& in, MailRoute& out) {
  CDomainRouteDlg dialog(m_pDataManager, in, m_bDefaultRouteMode, this);
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) out = dialog.GetRoute();
  return result;
}

void RoutesPanel::OnAdd() {
  MailRoute blank;
  // A default route's domain is fixed to the default route domain from the start, so the dialog
  // builds a default route.
  blank.setDomain(m_bDefaultRouteMode ? MailRoute::DEFAULT_ROUTE_DOMAIN : L"");
  MailRoute result;
  for (;;) {
    // Each refusal reopens the dialog on the blank route, not on the refused one, so the user
    // starts again empty. Cancel leaves the list unchanged.
    if (EditRoute(blank, result) != IDOK) {
      UpdateButtons();
      return;
    }
    if (!IsDuplicate(result, -1)) break;
    AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
  }
  const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
  // Inserts after the first selected row, or at the end when nothing is selected. Sort then moves
  // the row to its sorted place.
  InsertRow(selected < 0 ? m_list.GetItemCount() : selected + 1, result);
  // All selection is cleared so that SelectRoute leaves the new route as the only selected row.
  for (int row = 0; row < m_list.GetItemCount(); ++row) m_list.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
  Sort();
  SelectRoute(result);
  m_bModified = 1;
  UpdateButtons();
}

void RoutesPanel::OnEdit() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  // Works only with exactly one selected row, which also covers a double-click while several rows
  // are selected.
  if (row < 0 || m_list.GetSelectedCount() != 1) {
    return;
  }
  MailRoute* route = reinterpret_cast<MailRoute*>(m_list.GetItemData(row));
  MailRoute result;
  for (;;) {
    // Every retry edits the stored route again, not the result that was refused. Cancel keeps the
    // row as it was.
    if (EditRoute(*route, result) != IDOK) {
      UpdateButtons();
      return;
    }
    if (!IsDuplicate(result, row)) break;
    AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
  }
  for (int other = 0; other < m_list.GetItemCount(); ++other) {
    m_list.SetItemState(other, 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  *route = result;
  // The route is changed in place in the row's own object, so the item data pointer stays valid
  // and stays owned by the row.
  ShowRow(row, result);
  Sort();
  SelectRoute(result);
  m_bModified = 1;
  UpdateButtons();
}

void RoutesPanel::OnDelete() {
  // Focus goes back to the list before the question, so it lands there once the box closes.
  m_list.SetFocus();
  if (AfxMessageBox(LoadResString(61469), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  // Walks from the last row to the first, so deleting a row never shifts the rows not yet visited.
  // With rows 0 and 2 of three selected, row 2 goes first and then row 0, leaving the old row 1.
  for (int row = m_list.GetItemCount() - 1; row >= 0; --row) {
    if ((m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) == 0) continue;
    delete reinterpret_cast<MailRoute*>(m_list.GetItemData(row));
    m_list.DeleteItem(row);
  }
  if (m_list.GetItemCount() > 0) m_list.EnsureVisible(0, FALSE);
  m_bModified = 1;
  UpdateButtons();
}

// Moves the first selected row by one step. Nothing happens at either end, for example moving row
// 0 up or the last row down.
void RoutesPanel::MoveRow(int by) {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  const int to = row + by;
  if (row < 0 || to < 0 || to >= m_list.GetItemCount()) {
    return;
  }
  // The same pointer moves to the new row, so the route is neither copied nor freed. DeleteItem
  // removes only the row.
  const DWORD_PTR data = m_list.GetItemData(row);
  m_list.DeleteItem(row);
  const int inserted = m_list.InsertItem(to, L"");
  m_list.SetItemData(inserted, data);
  ShowRow(inserted, RouteOf(data));
  m_list.SetItemState(inserted, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_list.EnsureVisible(inserted, FALSE);
  m_bModified = 1;
}

// The move handlers do not sort, so a moved row keeps its place until the next add or edit sorts
// the list.
void RoutesPanel::OnMoveUp() { MoveRow(-1); }

void RoutesPanel::OnMoveDown() { MoveRow(1); }

// Every selection or state change in the list re-evaluates which buttons are enabled.
void RoutesPanel::OnItemChanged(NMHDR*, LRESULT* result) {
  UpdateButtons();
  *result = 0;
}

// OnEdit checks the selection itself, so double-clicking empty space or several rows opens
// nothing.
void RoutesPanel::OnDblClk(NMHDR*, LRESULT* result) {
  OnEdit();
  *result = 0;
}

// The vector is emptied even when there is no list window, so calling this before creation or
// after OnDestroy yields no routes. Call it while the rows still exist.
void RoutesPanel::GetRoutes() {
  m_routes.clear();
  if (m_list.m_hWnd == nullptr) {
    return;
  }
  for (int row = 0; row < m_list.GetItemCount(); ++row) m_routes.push_back(RouteOf(m_list.GetItemData(row)));
}

// Call this before the window is created: hiding the domain column must be in place when
// OnInitDialog lays out the columns. The panel never runs in default route mode.
void SmartHostRoutesPanel::SetRoutes(DataManager* dataManager, const std::vector<MailRoute>& routes,
                                     const CString& smartHostName) {
  RoutesPanel::SetRoutes(dataManager, routes, FALSE);
  m_strSmartHostName = smartHostName;
  m_bShowDomain = 0;
}

// On OK the route's domain is overwritten with the smart host name. Because of this, duplicate
// checks and saved routes all carry that name.
INT_PTR SmartHostRoutesPanel::EditRoute(const MailRoute& in, MailRoute& out) {
  CEditSmartRelayHost dialog(m_pDataManager, in, this);
  const INT_PTR result = dialog.DoModal();
  if (result == IDOK) {
    out = dialog.GetRoute();
    out.setDomain(m_strSmartHostName.GetString());
  }
  return result;
}

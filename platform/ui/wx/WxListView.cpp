// The report list widget: shows the layer's rows (wx asks for each cell's text, image and check box) and
// passes the user's selections, checks, clicks and column clicks to the layer.
#include "platform/ui/wx/WxListView.h"

#include "platform/ui/CListCtrl.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxWindowSystem.h"

#include <wx/renderer.h>

#include <vector>

namespace amui::wxui {

ListView::ListView(wxWindow* parent, HWND h)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | ((h->style & LVS_SINGLESEL) ? wxLC_SINGLE_SEL : 0) |
                     ((h->style & LVS_NOCOLUMNHEADER) ? wxLC_NO_HEADER : 0)),
      m_h(h) {
  Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UserSelection(0); });
  Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UserSelection(0); });
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { UserSelection(NM_DBLCLK); });
  Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& e) { UserCheck(e.GetIndex(), true); });
  Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& e) { UserCheck(e.GetIndex(), false); });
  // A click on a row tells the owner NM_CLICK, as one-click activation needs; a click on the row's check box
  // only ticks it, so that an owner toggling the box on NM_CLICK does not undo the tick.
  // The rows window is wx's own child, not a peer: its presses reach the display's watcher from here.
  if (wxWindow* rows = RowsWindow()) {
    rows->Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent& e) {
      NoteDelivered(DeliveredInput::MouseDown);
      e.Skip();
    });
    rows->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
      NoteDelivered(DeliveredInput::MouseUp);
      e.Skip();
      RowClicked(e.GetPosition());
    });
  }
  Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
    if (!IsLiveWindow(m_h)) return;
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = e.GetColumn();
    NotifyParent(m_h, &nm.hdr);
  });
  SyncStyle();
  Sync();
  SyncImages();
}

void ListView::SyncStyle() {
  if (!IsLiveWindow(m_h)) return;
  const bool boxes = (ListOf(m_h).extendedStyle & LVS_EX_CHECKBOXES) != 0;
  if (boxes != HasCheckBoxes()) EnableCheckBoxes(boxes);
  Refresh();
}

void ListView::Sync() {
  if (!IsLiveWindow(m_h)) return;
  const ListModel& model = ListOf(m_h);
  m_syncing = true;
  if (GetColumnCount() != static_cast<int>(model.columns.size())) {
    DeleteAllColumns();
    for (const ListColumn& c : model.columns) AppendColumn(c.text, c.format == LVCFMT_RIGHT ? wxLIST_FORMAT_RIGHT : c.format == LVCFMT_CENTER ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT, c.width);
  } else {
    for (int i = 0; i < GetColumnCount(); ++i) {
      if (GetColumnWidth(i) != model.columns[static_cast<size_t>(i)].width) SetColumnWidth(i, model.columns[static_cast<size_t>(i)].width);
    }
  }
  SetItemCount(static_cast<long>(model.rows.size()));
  SyncSelection();
  m_syncing = false;
  Refresh();
}

void ListView::SyncImages() {
  if (!IsLiveWindow(m_h)) return;
  HIMAGELIST images = ListOf(m_h).imageLists[LVSIL_SMALL];
  if (images == nullptr) {
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    m_images.reset();
    Refresh();
    return;
  }
  m_images = std::make_unique<wxImageList>(images->cx, images->cy, true, static_cast<int>(images->images.size()));
  for (const PixelImage& pixels : images->images) m_images->Add(ToBitmap(pixels));
  SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
  Refresh();
}

void ListView::SyncSelection() {
  const ListModel& model = ListOf(m_h);
  bool was = m_syncing;
  m_syncing = true;
  for (long i = 0; i < static_cast<long>(model.rows.size()); ++i) {
    bool selected = (model.rows[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0;
    if ((GetItemState(i, wxLIST_STATE_SELECTED) != 0) != selected) SetItemState(i, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
  }
  // The focused row is where the arrow keys go on from: a row the program selected and focused must be it.
  for (long i = 0; i < static_cast<long>(model.rows.size()); ++i) {
    if ((model.rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) == 0) continue;
    if (GetItemState(i, wxLIST_STATE_FOCUSED) == 0) SetItemState(i, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    break;
  }
  m_syncing = was;
}

int ListView::OnGetItemImage(long item) const {
  if (!IsLiveWindow(m_h) || m_images == nullptr) return -1;
  const ListModel& model = ListOf(m_h);
  return item >= 0 && item < static_cast<long>(model.rows.size()) ? model.rows[static_cast<size_t>(item)].image : -1;
}

bool ListView::OnGetItemIsChecked(long item) const {
  if (!IsLiveWindow(m_h)) return false;
  const ListModel& model = ListOf(m_h);
  return item >= 0 && item < static_cast<long>(model.rows.size()) &&
         (model.rows[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

wxString ListView::OnGetItemText(long item, long column) const {
  if (!IsLiveWindow(m_h)) return wxString();
  const ListModel& model = ListOf(m_h);
  if (item < 0 || item >= static_cast<long>(model.rows.size())) return wxString();
  const auto& texts = model.rows[static_cast<size_t>(item)].texts;
  return column < static_cast<long>(texts.size()) ? wxString(texts[static_cast<size_t>(column)]) : wxString();
}

void ListView::UserCheck(long item, bool check) {
  if (m_syncing || !IsLiveWindow(m_h)) return;
  InputListCheck(m_h, static_cast<int>(item), check);
  RefreshItem(item);
}

// wx does not export the rows window's class: it is the child the list scrolls (the other child is the header).
wxWindow* ListView::RowsWindow() {
  wxWindow* scrolled = GetTargetWindow();
  for (wxWindow* child : GetChildren()) {
    if (child == scrolled && child != this) return child;
  }
  return nullptr;
}

bool ListView::OnCheckBox(const wxPoint& at) {
  if (!HasCheckBoxes()) return false;
  constexpr int kMargin = 5;
  return at.x < wxRendererNative::Get().GetCheckBoxSize(this).x + 2 * kMargin;
}

void ListView::RowClicked(const wxPoint& at) {
  if (m_syncing || !IsLiveWindow(m_h)) return;
  int flags = 0;
  const long row = HitTest(at, flags);
  if (row < 0 || (flags & wxLIST_HITTEST_ONITEM) == 0 || OnCheckBox(at)) return;
  // wx's hit test names no column here: the column is the one whose span holds the pointer.
  int column = 0;
  for (int left = 0; column + 1 < GetColumnCount(); ++column) {
    left += GetColumnWidth(column);
    if (at.x < left) break;
  }
  NMITEMACTIVATE nm{};
  nm.hdr.code = NM_CLICK;
  nm.iItem = static_cast<int>(row);
  nm.iSubItem = column;
  nm.ptAction = POINT{at.x, at.y};
  NotifyParent(m_h, &nm.hdr);
}

void ListView::UserSelection(UINT notify) {
  if (m_syncing || !IsLiveWindow(m_h)) return;
  std::vector<int> rows;
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    rows.push_back(static_cast<int>(i));
  }
  InputListSelect(m_h, rows, notify);
}

wxBitmap ListView::ToBitmap(const PixelImage& pixels) {
  wxImage image(pixels.width, pixels.height);
  image.InitAlpha();
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      uint32_t p = pixels.argb[static_cast<size_t>(y) * pixels.width + x];
      image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      image.SetAlpha(x, y, static_cast<unsigned char>(p >> 24));
    }
  }
  return wxBitmap(image);
}

}  // namespace amui::wxui

// The tree view's window class: items and their state, navigation, the row layout the drawing, hit-testing
// and scrolling share, and the user's clicks and keys turned into selection, expansion and notifications.
#include "platform/ui/CTreeCtrl.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <unordered_set>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/WindowClasses.h"

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

struct _TREEITEM {
  std::wstring text;
  bool textCallback = false;
  int image = 0;
  int selectedImage = 0;
  UINT state = 0;
  int children = 0;  // cChildren as given: 1 shows a button before any child exists
  LPARAM data = 0;
  _TREEITEM* parent = nullptr;
  std::vector<std::unique_ptr<_TREEITEM>> kids;
};

namespace amui {
namespace {

// Per-window tree state, kept in the window's `state` slot and made on first use by TreeOf;
// everything below reads and writes the tree through it.
struct TreeState : ControlState {
  // Hidden sentinel whose kids are the top-level items; it is never in `live`, its parent is null,
  // and Level and the drawing loops stop on reaching it.
  _TREEITEM root;
  // Every inserted item not yet deleted. Callers' HTREEITEMs are raw item pointers and are looked
  // up here (Live) before use, so a deleted handle is refused rather than dereferenced.
  std::unordered_set<_TREEITEM*> live;
  // Null or a live item carrying TVIS_SELECTED; SelectBy, Forget and Delete keep the two in step.
  _TREEITEM* selected = nullptr;
  // Image lists are stored as handles only; the tree neither copies nor destroys them.
  HIMAGELIST normal = nullptr;
  HIMAGELIST stateImages = nullptr;
  // Pixels per level; SetIndent keeps it at 8 or more.
  int indent = 19;
  // An index into Rows(); UpdateScroll clamps it to 0..count-page.
  int top = 0;   // first row shown
  int left = 0;  // pixels scrolled to the right
};

// If the slot is empty or holds another ControlState type, it is replaced by a fresh TreeState. A
// handler that replaces the state can invalidate references taken earlier, which is why code
// re-fetches after notifying.
TreeState& TreeOf(HWND h) {
  auto* state = dynamic_cast<TreeState*>(h->state.get());
  if (state == nullptr) {
    h->state = std::make_unique<TreeState>();
    state = static_cast<TreeState*>(h->state.get());
  }
  return *state;
}

// Sole gate from handle to item: null for a dead window, a null handle, or any value not in
// `live`, including special handles such as TVI_ROOT.
_TREEITEM* Live(HWND h, HTREEITEM item) {
  if (!IsLiveWindow(h) || item == nullptr) return nullptr;
  TreeState& tree = TreeOf(h);
  return tree.live.count(item) != 0 ? item : nullptr;
}

// ---- layout ----

LOGFONTW FontOf(HWND h) { return h->font != nullptr ? h->font->font : TemplateFont(L"MS Shell Dlg", 8, 400, false); }

// Uses the window system's measurement when one exists and the fixed-pitch fallback otherwise;
// both use the font from FontOf.
SIZE TextExtent(HWND h, const std::wstring& text) {
  WindowSystem* system = GetWindowSystem();
  return system != nullptr ? system->MeasureText(FontOf(h), text) : FixedPitchExtent(FontOf(h), text);
}

// A null list gives {0,0}, so a missing list adds no width or height to a row.
SIZE ImageSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list != nullptr) ImageList_GetIconSize(list, &cx, &cy);
  return SIZE{cx, cy};
}

// The row fits the text and both image lists. Example: tmHeight 13 and a 16-pixel normal list give
// max(13+4, 16+2, 0+2) = 18.
int RowHeight(HWND h) {
  WindowSystem* system = GetWindowSystem();
  TEXTMETRICW tm = system != nullptr ? system->FontMetrics(FontOf(h)) : FixedPitchMetrics(FontOf(h));
  TreeState& tree = TreeOf(h);
  int height = tm.tmHeight + 4;
  height = std::max(height, static_cast<int>(ImageSize(tree.normal).cy) + 2);
  height = std::max(height, static_cast<int>(ImageSize(tree.stateImages).cy) + 2);
  return height;
}

// Counts ancestors below the root: a top-level item is level 0 and its child level 1.
int Level(const _TREEITEM* item) {
  int level = 0;
  for (const _TREEITEM* p = item->parent; p != nullptr && p->parent != nullptr; p = p->parent) ++level;
  return level;
}

bool Expanded(const _TREEITEM* item) { return (item->state & TVIS_EXPANDED) != 0; }
// An item counts as having children if it has kids or if cChildren was given as exactly 1; other
// cChildren values count only with real kids.
bool HasChildren(const _TREEITEM* item) { return !item->kids.empty() || item->children == 1; }

// The rows shown when scrolled to the top: every item whose ancestors are all expanded, depth first.
void CollectRows(const _TREEITEM* parent, std::vector<_TREEITEM*>& rows) {
  for (const auto& kid : parent->kids) {
    rows.push_back(kid.get());
    if (Expanded(kid.get())) CollectRows(kid.get(), rows);
  }
}

// Rebuilt from scratch on each call, so each Rows, RowOf, Hit and Paint call walks every shown
// item.
std::vector<_TREEITEM*> Rows(HWND h) {
  std::vector<_TREEITEM*> rows;
  CollectRows(&TreeOf(h).root, rows);
  return rows;
}

// -1 when the item lies under a collapsed ancestor, so callers treat -1 as "not shown".
int RowOf(HWND h, const _TREEITEM* item) {
  std::vector<_TREEITEM*> rows = Rows(h);
  auto it = std::find(rows.begin(), rows.end(), item);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// The state image index sits in bits 12 to 15 of the state: state 0x2000 gives index 2.
int StateImageIndex(const _TREEITEM* item) { return static_cast<int>((item->state & TVIS_STATEIMAGEMASK) >> 12); }

// Callback items ask the parent each time with TVN_GETDISPINFOW and a zeroed 260-character buffer.
// The parent may fill the buffer or point pszText at its own string; either is copied before the
// buffer goes out of scope. A null or callback pointer in the answer yields an empty string.
std::wstring TextOf(HWND h, _TREEITEM* item) {
  if (!item->textCallback) return item->text;
  wchar_t buffer[260] = {};
  NMTVDISPINFOW nm{};
  nm.hdr.code = TVN_GETDISPINFOW;
  nm.item.mask = TVIF_TEXT;
  nm.item.hItem = item;
  nm.item.pszText = buffer;
  nm.item.cchTextMax = 260;
  nm.item.lParam = item->data;
  nm.item.state = item->state;
  NotifyParent(h, &nm.hdr);
  if (nm.item.pszText == nullptr || nm.item.pszText == LPSTR_TEXTCALLBACKW) return std::wstring();
  return nm.item.pszText;
}

// One row's parts, left to right, in client coordinates.
struct RowLayout {
  // The whole client width at this row's height; y is measured from the top row shown, so rows
  // above it get negative y.
  RECT row{};
  int column = 0;  // x of the item's own line and button
  RECT button{};  // empty when the item shows no button
  // Empty unless ShowsStateIcon; Hit and Paint test emptiness instead of style bits.
  RECT stateIcon{};
  // Empty when the tree has no normal image list.
  RECT icon{};
  RECT label{};
};

// A default RECT{} counts as empty, which is how "no button" and "no icon" are told apart.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// Half-open on right and bottom; an empty rectangle contains no point, so Hit falls through to the
// next part.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// With a state list, only items whose index is above 0 get a state icon; without one, every item
// gets one under TVS_CHECKBOXES, drawn by DrawCheckBox.
bool ShowsStateIcon(HWND h, const _TREEITEM* item) {
  TreeState& tree = TreeOf(h);
  if (tree.stateImages != nullptr) return StateImageIndex(item) > 0;
  return (h->style & TVS_CHECKBOXES) != 0;
}

// Parts are laid out left to right, each followed by a 2-pixel gap. Example: indent 19, level 1,
// root lines on, left 0: x = 19 + 19 + 2 = 40, column = 40 - 9 - 1 = 30, and the 9x9 button spans
// x 26 to 35. Layout calls TextOf, so each layout of a callback item notifies the parent.
RowLayout Layout(HWND h, _TREEITEM* item, int row) {
  TreeState& tree = TreeOf(h);
  RECT client{};
  GetClientRect(h, &client);
  int height = RowHeight(h);
  RowLayout out;
  int y = (row - tree.top) * height;
  out.row = RECT{client.left, y, client.right, y + height};
  // Root lines need TVS_LINESATROOT together with lines or buttons; without them top-level items
  // get no extra indent and no button.
  bool rootLines = (h->style & TVS_LINESATROOT) && (h->style & (TVS_HASLINES | TVS_HASBUTTONS));
  int x = Level(item) * tree.indent + (rootLines ? tree.indent : 0) - tree.left + 2;
  out.column = x - tree.indent / 2 - 1;
  // A button needs TVS_HASBUTTONS and children, and goes on top-level items only under root lines.
  if ((h->style & TVS_HASBUTTONS) && HasChildren(item) && (Level(item) > 0 || rootLines)) {
    int cx = out.column, cy = y + height / 2;
    out.button = RECT{cx - 4, cy - 4, cx + 5, cy + 5};
  }
  if (ShowsStateIcon(h, item)) {
    // Without a state list the check box is 13x13.
    SIZE s = tree.stateImages != nullptr ? ImageSize(tree.stateImages) : SIZE{13, 13};
    int top = y + (height - s.cy) / 2;
    out.stateIcon = RECT{x, top, x + s.cx, top + s.cy};
    x += s.cx + 2;
  }
  if (tree.normal != nullptr) {
    SIZE s = ImageSize(tree.normal);
    int top = y + (height - s.cy) / 2;
    out.icon = RECT{x, top, x + s.cx, top + s.cy};
    x += s.cx + 2;
  }
  // Six pixels of padding; Paint insets the text by 3.
  int width = TextExtent(h, TextOf(h, item)).cx + 6;
  out.label = RECT{x, y, x + width, y + height};
  return out;
}

// Whole rows only, at least 1: a 100-pixel client with 18-pixel rows gives 5.
int PageRows(HWND h) {
  RECT client{};
  GetClientRect(h, &client);
  return std::max(1, static_cast<int>((client.bottom - client.top) / RowHeight(h)));
}

// Measures every expanded row, not just the page, adding back `left` to get the unscrolled width;
// each callback item's text is asked for once per call.
int WidestRow(HWND h) {
  TreeState& tree = TreeOf(h);
  int widest = 0;
  std::vector<_TREEITEM*> rows = Rows(h);
  for (size_t i = 0; i < rows.size(); ++i) {
    RowLayout l = Layout(h, rows[i], static_cast<int>(i));
    widest = std::max(widest, static_cast<int>(l.label.right) + tree.left);
  }
  return widest;
}

// The scroll bars follow the rows: a range wider than the page shows the bar.
void UpdateScroll(HWND h) {
  if (!IsLiveWindow(h) || (h->style & TVS_NOSCROLL)) return;
  TreeState& tree = TreeOf(h);
  int count = static_cast<int>(Rows(h).size());
  int page = PageRows(h);
  tree.top = std::clamp(tree.top, 0, std::max(0, count - page));
  SCROLLINFO v{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1), static_cast<UINT>(page), tree.top, 0};
  SetScrollInfo(h, SB_VERT, &v, TRUE);
  if (h->style & TVS_NOHSCROLL) return;
  RECT client{};
  GetClientRect(h, &client);
  int width = std::max(1, static_cast<int>(client.right - client.left));
  int widest = WidestRow(h);
  tree.left = std::clamp(tree.left, 0, std::max(0, widest - width));
  SCROLLINFO hz{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, widest - 1), static_cast<UINT>(width), tree.left, 0};
  SetScrollInfo(h, SB_HORZ, &hz, TRUE);
}

// Called after each change to items, expansion, images or scrolling, so positions are clamped
// before the redraw is asked for.
void Changed(HWND h) {
  UpdateScroll(h);
  NotifyPeer(h, Change::Redraw);
}

// Moves `top` as little as needed. Example: page 5, top 0, row 7 gives top 3, so the item becomes
// the last row shown. A hidden item (row -1) leaves scrolling alone and asks for no redraw.
void ScrollIntoView(HWND h, _TREEITEM* item) {
  TreeState& tree = TreeOf(h);
  int row = RowOf(h, item);
  if (row < 0) return;
  int page = PageRows(h);
  if (row < tree.top) tree.top = row;
  if (row >= tree.top + page) tree.top = row - page + 1;
  Changed(h);
}

// ---- notifications ----

void FillItem(TVITEMW& out, _TREEITEM* item) {
  // hItem is set even for null, and the mask always names handle, state and param, so the parent
  // sees a null item in a filled structure.
  out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  out.hItem = item;
  if (item == nullptr) return;
  out.state = item->state;
  out.stateMask = 0xFFFFu;
  out.lParam = item->data;
}

// Returns the parent's answer; callers of TVN_SELCHANGINGW and TVN_ITEMEXPANDINGW treat nonzero as
// a veto.
LRESULT NotifyTree(HWND h, UINT code, UINT action, _TREEITEM* oldItem, _TREEITEM* newItem, POINT at = POINT{0, 0}) {
  NMTREEVIEWW nm{};
  nm.hdr.code = code;
  nm.action = action;
  FillItem(nm.itemOld, oldItem);
  FillItem(nm.itemNew, newItem);
  nm.ptDrag = at;
  return NotifyParent(h, &nm.hdr);
}

LRESULT NotifyPlain(HWND h, UINT code) {
  NMHDR nm{};
  nm.code = code;
  return NotifyParent(h, &nm);
}

// The selection moves to `item` (null: none) when the parent lets it.
bool SelectBy(HWND h, _TREEITEM* item, UINT action) {
  TreeState& tree = TreeOf(h);
  _TREEITEM* old = tree.selected;
  // Reselecting the current item, or null when nothing is selected, succeeds with no
  // notifications.
  if (old == item) return true;
  if (NotifyTree(h, TVN_SELCHANGINGW, action, old, item) != 0) return false;
  // The TVN_SELCHANGINGW handler may destroy the window or delete items, so the window, the state
  // and the new item are all checked again before use.
  if (!IsLiveWindow(h)) return false;
  TreeState& after = TreeOf(h);
  if (item != nullptr && after.live.count(item) == 0) return false;  // deleted meanwhile
  // An old selection deleted during the handler is neither touched nor reported; TVN_SELCHANGEDW
  // then shows a null old item.
  if (after.live.count(old) != 0) old->state &= ~TVIS_SELECTED;
  else old = nullptr;
  after.selected = item;
  if (item != nullptr) item->state |= TVIS_SELECTED;
  // Scrolling happens before the peer updates and TVN_SELCHANGEDW, so the parent's handler already
  // sees the new item on screen.
  if (item != nullptr) ScrollIntoView(h, item);
  NotifyPeer(h, Change::Selection);
  NotifyPeer(h, Change::Redraw);
  NotifyTree(h, TVN_SELCHANGEDW, action, old, item);
  return true;
}

// An item counts as its own descendant, so tests against a branch include the branch's top.
bool IsDescendant(const _TREEITEM* item, const _TREEITEM* ancestor) {
  for (const _TREEITEM* p = item; p != nullptr; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

bool ExpandBy(HWND h, _TREEITEM* item, UINT code, UINT action) {
  // Only the low two bits are kept: collapse, expand or toggle; 0 does nothing.
  code &= 0x3u;
  bool expanded = Expanded(item);
  bool wantExpanded = code == TVE_TOGGLE ? !expanded : code == TVE_EXPAND;
  // Returns false without notifying when nothing would change or the item shows no children.
  if (code == 0 || wantExpanded == expanded || !HasChildren(item)) return false;
  UINT how = wantExpanded ? TVE_EXPAND : TVE_COLLAPSE;
  // The TVN_ITEMEXPANDINGW handler may veto or delete the item; both end the call.
  if (NotifyTree(h, TVN_ITEMEXPANDINGW, how, nullptr, item) != 0 || !Live(h, item)) return false;
  if (wantExpanded) {
    // TVIS_EXPANDEDONCE is set on each expand and never cleared here.
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    item->state &= ~TVIS_EXPANDED;
    TreeState& tree = TreeOf(h);
    // Collapsing over the selection moves it to the collapsed item, so the selection never sits on
    // a hidden row; this SelectBy can itself be vetoed.
    if (tree.selected != nullptr && tree.selected != item && IsDescendant(tree.selected, item)) SelectBy(h, item, action);
  }
  Changed(h);
  // TVN_ITEMEXPANDEDW goes out only if the item survived the selection change and the redraw.
  if (Live(h, item)) NotifyTree(h, TVN_ITEMEXPANDEDW, how, nullptr, item);
  return true;
}

// ---- items ----

_TREEITEM* ParentOf(HWND h, HTREEITEM parent) {
  // Null and TVI_ROOT both mean the top level; a stale handle gives null, so Insert fails.
  if (parent == nullptr || parent == TVI_ROOT) return &TreeOf(h).root;
  return Live(h, parent);
}

void WriteItem(_TREEITEM* item, const TVITEMW& in) {
  if (in.mask & TVIF_TEXT) {
    // LPSTR_TEXTCALLBACKW switches the item to asking the parent; a null text stores an empty
    // string and is not a callback.
    item->textCallback = in.pszText == LPSTR_TEXTCALLBACKW;
    item->text = item->textCallback || in.pszText == nullptr ? std::wstring() : std::wstring(in.pszText);
  }
  if (in.mask & TVIF_IMAGE) item->image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) item->selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_PARAM) item->data = in.lParam;
  // cChildren is stored as given; HasChildren only treats the value 1 specially.
  if (in.mask & TVIF_CHILDREN) item->children = in.cChildren;
  // Selection goes through SelectItem; the other bits are the caller's.
  if (in.mask & TVIF_STATE) {
    // Example: stateMask 0xFFFF with TVIS_SELECTED and TVIS_BOLD applies bold and leaves the
    // selection as it was. TVIS_EXPANDED written here changes expansion without notifications.
    UINT mask = in.stateMask & ~TVIS_SELECTED;
    item->state = (item->state & ~mask) | (in.state & mask);
  }
}

// A null return means the parent handle was not live; otherwise the new item's address is its
// handle.
HTREEITEM Insert(HWND h, const TVINSERTSTRUCTW& insert) {
  _TREEITEM* parent = ParentOf(h, insert.hParent);
  if (parent == nullptr) return nullptr;
  auto item = std::make_unique<_TREEITEM>();
  item->parent = parent;
  WriteItem(item.get(), insert.item);
  auto& kids = parent->kids;
  size_t at = kids.size();
  HTREEITEM after = insert.hInsertAfter;
  if (after == TVI_FIRST) {
    at = 0;
  } else if (after == TVI_SORT) {
    // Sorted insertion goes after the last sibling whose stored text compares at or below the new
    // text, so equal texts keep insertion order; callback items compare as empty strings.
    at = 0;
    while (at < kids.size() && CompareItemText(kids[at]->text, item->text) <= 0) ++at;
  } else if (after != TVI_LAST && after != nullptr) {
    auto it = std::find_if(kids.begin(), kids.end(), [after](const auto& k) { return k.get() == after; });
    if (it != kids.end()) at = static_cast<size_t>(it - kids.begin()) + 1;
  }
  _TREEITEM* raw = item.get();
  kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  // Registered in `live` before Changed, so layouts and notifications that follow accept the
  // handle.
  TreeOf(h).live.insert(raw);
  Changed(h);
  return raw;
}

// Post-order: each descendant gets TVN_DELETEITEMW in itemOld before its parent does. It only
// unregisters; the memory is freed when Delete erases the owning pointer.
void Forget(HWND h, _TREEITEM* item) {
  for (auto& kid : item->kids) Forget(h, kid.get());
  if (IsLiveWindow(h)) NotifyTree(h, TVN_DELETEITEMW, 0, item, nullptr);
  if (!IsLiveWindow(h)) return;
  TreeState& tree = TreeOf(h);
  tree.live.erase(item);
  if (tree.selected == item) tree.selected = nullptr;
}

// Example: siblings A, B, C with the selection in B's branch: deleting B selects C; deleting C
// would select B; an only child passes the selection to its parent, or to nothing at the top
// level.
BOOL Delete(HWND h, _TREEITEM* item) {
  TreeState& tree = TreeOf(h);
  _TREEITEM* selected = tree.selected;
  if (selected != nullptr && IsDescendant(selected, item)) {
    // The selection leaves the deleted branch first, as the user would see it go: to the next row, else none.
    _TREEITEM* parent = item->parent;
    auto& kids = parent->kids;
    auto it = std::find_if(kids.begin(), kids.end(), [item](const auto& k) { return k.get() == item; });
    _TREEITEM* next = nullptr;
    if (it + 1 != kids.end()) next = (it + 1)->get();
    else if (it != kids.begin()) next = (it - 1)->get();
    else if (parent != &tree.root) next = parent;
    // The parent may veto this move; the block below then clears the selection directly, with no
    // notification.
    SelectBy(h, next, TVC_UNKNOWN);
    // The selection handlers may have deleted the item or the window; FALSE reports that nothing
    // more was done here.
    if (!IsLiveWindow(h) || TreeOf(h).live.count(item) == 0) return FALSE;
    if (TreeOf(h).selected != nullptr && IsDescendant(TreeOf(h).selected, item)) {
      item->state &= ~TVIS_SELECTED;
      TreeOf(h).selected = nullptr;
    }
  }
  // Notifications come before the erase, so every TVN_DELETEITEMW handler still sees a valid item.
  Forget(h, item);
  if (!IsLiveWindow(h)) return FALSE;
  auto& kids = item->parent->kids;
  // Erasing the owning pointer frees the item and its whole subtree at once.
  kids.erase(std::remove_if(kids.begin(), kids.end(), [item](const auto& k) { return k.get() == item; }), kids.end());
  Changed(h);
  return TRUE;
}

// ---- drawing ----

void DrawButton(CDC* dc, const RECT& r, bool expanded) {
  // A 1-pixel shadow outline with a minus sign, plus a vertical bar only while collapsed; the old
  // pen is restored before the local pens are destroyed.
  dc->FillSolidRect(&r, GetSysColor(COLOR_WINDOW));
  CPen pen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
  CPen* old = dc->SelectObject(&pen);
  dc->MoveTo(r.left, r.top);
  dc->LineTo(r.right - 1, r.top);
  dc->LineTo(r.right - 1, r.bottom - 1);
  dc->LineTo(r.left, r.bottom - 1);
  dc->LineTo(r.left, r.top);
  CPen sign(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  dc->SelectObject(&sign);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  dc->MoveTo(r.left + 2, cy);
  dc->LineTo(r.right - 2, cy);
  if (!expanded) {
    dc->MoveTo(cx, r.top + 2);
    dc->LineTo(cx, r.bottom - 2);
  }
  dc->SelectObject(old);
}

// Only state index 2 draws the tick; 0 and 1 draw an empty box, matching ToggleCheck and GetCheck.
void DrawCheckBox(CDC* dc, const RECT& r, int stateIndex) {
  dc->FillSolidRect(&r, GetSysColor(COLOR_WINDOW));
  dc->Draw3dRect(&r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DSHADOW));
  if (stateIndex != 2) return;
  CPen pen(PS_SOLID, 2, GetSysColor(COLOR_WINDOWTEXT));
  CPen* old = dc->SelectObject(&pen);
  dc->MoveTo(r.left + 3, (r.top + r.bottom) / 2);
  dc->LineTo(r.left + 5, r.bottom - 4);
  dc->LineTo(r.right - 3, r.top + 3);
  dc->SelectObject(old);
}

// Dotted lines from each item to its parent's column, and on down to its next sibling.
void DrawLines(HWND h, CDC* dc, _TREEITEM* item, const RowLayout& l) {
  TreeState& tree = TreeOf(h);
  bool rootLines = (h->style & TVS_LINESATROOT) != 0;
  // Top-level items draw no lines without TVS_LINESATROOT.
  if (item->parent == &tree.root && !rootLines) return;
  COLORREF color = GetSysColor(COLOR_3DSHADOW);
  int height = l.row.bottom - l.row.top;
  // The horizontal line ends 2 pixels before the first part drawn after it: state icon, else icon,
  // else label.
  int firstX = (Empty(l.stateIcon) ? (Empty(l.icon) ? l.label.left : l.icon.left) : l.stateIcon.left);
  int column = l.column;
  int mid = l.row.top + height / 2;
  auto dot = [&](int x, int y) {
    RECT r{x, y, x + 1, y + 1};
    dc->FillSolidRect(&r, color);
  };
  auto vertical = [&](int x, int y0, int y1) {
    // Dots sit on even coordinates; an odd start is rounded up (y0 17 starts at 18), so dots of
    // adjacent rows line up in one pattern.
    for (int y = y0 + (y0 & 1); y <= y1; y += 2) dot(x, y);
  };
  auto horizontal = [&](int y, int x0, int x1) {
    for (int x = x0 + (x0 & 1); x <= x1; x += 2) dot(x, y);
  };
  const auto& siblings = item->parent->kids;
  // A last sibling's line stops at mid-row, making an L; otherwise it runs on to the row's bottom
  // toward the next sibling.
  bool last = siblings.back().get() == item;
  // Only the very first top-level item starts its line at mid-row, as nothing lies above it.
  bool first = siblings.front().get() == item && item->parent == &tree.root;
  vertical(column, first ? mid : l.row.top, last ? mid : l.row.bottom - 1);
  horizontal(mid, column, firstX - 2);
  // The columns of ancestors that have siblings below them.
  int x = column;
  // Each step left by one indent is an ancestor's column; a vertical line is drawn through this
  // row where that ancestor still has a sibling below. Top-level ancestors are skipped unless root
  // lines are on.
  for (_TREEITEM* p = item->parent; p != &tree.root && (p->parent != &tree.root || rootLines); p = p->parent) {
    x -= tree.indent;
    if (p->parent->kids.back().get() != p) vertical(x, l.row.top, l.row.bottom - 1);
  }
}

void Paint(HWND h) {
  CDC* dc = h->paintDC;
  // Drawing happens only while a paint DC is attached to the window.
  if (dc == nullptr) return;
  TreeState& tree = TreeOf(h);
  RECT client{};
  GetClientRect(h, &client);
  bool disabled = (h->style & WS_DISABLED) != 0;
  // The whole client is filled here, which is why WM_ERASEBKGND does nothing.
  dc->FillSolidRect(&client, GetSysColor(disabled ? COLOR_BTNFACE : COLOR_WINDOW));
  dc->SetBkMode(TRANSPARENT);
  CFont own;  // a tree nobody gave a font draws in the font it measures with
  CFont* oldFont = nullptr;
  if (h->font == nullptr) {
    LOGFONTW lf = FontOf(h);
    own.CreateFontIndirect(&lf);
    oldFont = dc->SelectObject(&own);
  }
  bool focused = GetFocusWindow() == h;
  std::vector<_TREEITEM*> rows = Rows(h);
  // One extra row so that a partly visible bottom row is drawn as well.
  int page = PageRows(h) + 1;
  for (int i = tree.top; i < static_cast<int>(rows.size()) && i < tree.top + page; ++i) {
    _TREEITEM* item = rows[static_cast<size_t>(i)];
    RowLayout l = Layout(h, item, i);
    if (h->style & TVS_HASLINES) DrawLines(h, dc, item, l);
    if (!Empty(l.button)) DrawButton(dc, l.button, Expanded(item));
    if (!Empty(l.stateIcon)) {
      if (tree.stateImages != nullptr)
        ImageList_Draw(tree.stateImages, StateImageIndex(item), dc, l.stateIcon.left, l.stateIcon.top, ILD_TRANSPARENT);
      else
        DrawCheckBox(dc, l.stateIcon, StateImageIndex(item));
    }
    bool selected = (item->state & TVIS_SELECTED) != 0;
    if (!Empty(l.icon)) {
      // Selected items draw their selectedImage, all others their image.
      int image = selected ? item->selectedImage : item->image;
      ImageList_Draw(tree.normal, image, dc, l.icon.left, l.icon.top, ILD_TRANSPARENT);
    }
    // Without focus the selection shows only under TVS_SHOWSELALWAYS, in the button-face colour
    // and with normal text.
    bool highlight = selected && (focused || (h->style & TVS_SHOWSELALWAYS));
    // TVS_FULLROWSELECT widens the highlight from the label to the right edge, but only when
    // TVS_HASLINES is off.
    RECT back = (h->style & TVS_FULLROWSELECT) && !(h->style & TVS_HASLINES) ? RECT{l.label.left, l.row.top, client.right, l.row.bottom} : l.label;
    COLORREF textColor = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    // A disabled tree never draws the highlight.
    if (highlight && !disabled) {
      dc->FillSolidRect(&back, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
      if (focused) textColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    dc->SetTextColor(textColor);
    RECT text = l.label;
    text.left += 3;
    CString label(TextOf(h, item).c_str());
    dc->DrawText(label, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The focus rectangle marks only the selected item, and only while the tree has focus.
    if (selected && focused) {
      RECT focus = l.label;
      dc->DrawFocusRect(&focus);
    }
  }
  // Restores the font only when one was selected above.
  if (oldFont != nullptr) dc->SelectObject(oldFont);
}

// ---- hit-testing and input ----

_TREEITEM* Hit(HWND h, POINT p, UINT& flags) {
  RECT client{};
  GetClientRect(h, &client);
  flags = 0;
  // Outside the client, flags may combine (above and to the left) and no item is returned.
  if (p.y < client.top) flags |= TVHT_ABOVE;
  if (p.y >= client.bottom) flags |= TVHT_BELOW;
  if (p.x < client.left) flags |= TVHT_TOLEFT;
  if (p.x >= client.right) flags |= TVHT_TORIGHT;
  if (flags != 0) return nullptr;
  TreeState& tree = TreeOf(h);
  std::vector<_TREEITEM*> rows = Rows(h);
  // Example: top 4, 18-pixel rows, y 40 gives row 4 + 2 = 6.
  int row = tree.top + p.y / RowHeight(h);
  if (row < 0 || row >= static_cast<int>(rows.size())) {
    // Inside the client but below the last row is TVHT_NOWHERE.
    flags = TVHT_NOWHERE;
    return nullptr;
  }
  _TREEITEM* item = rows[static_cast<size_t>(row)];
  RowLayout l = Layout(h, item, row);
  // Parts are tried in this order. Left of the label but on no part is the indentation, right of
  // it is ONITEMRIGHT.
  if (Inside(l.button, p)) flags = TVHT_ONITEMBUTTON;
  else if (Inside(l.stateIcon, p)) flags = TVHT_ONITEMSTATEICON;
  else if (Inside(l.icon, p)) flags = TVHT_ONITEMICON;
  else if (p.x >= l.label.left && p.x < l.label.right) flags = TVHT_ONITEMLABEL;
  else if (p.x >= l.label.right) flags = TVHT_ONITEMRIGHT;
  else flags = TVHT_ONITEMINDENT;
  return item;
}

// TVHT_ONITEM covers icon, label and state icon but not the button; full-row select adds the
// indentation and the space right of the label.
bool OnRow(HWND h, UINT flags) {
  if (flags & TVHT_ONITEM) return true;
  return (h->style & TVS_FULLROWSELECT) && (flags & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT));
}

// Index 2 becomes 1 and any other index becomes 2, so an item with no state image becomes checked.
// No notification is sent.
void ToggleCheck(_TREEITEM* item) {
  int index = StateImageIndex(item) == 2 ? 1 : 2;
  item->state = (item->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(index);
}

void LeftDown(HWND h, POINT p) {
  // Focus moves first; its handlers may destroy the window, hence the check below.
  MoveFocus(h, false);
  if (!IsLiveWindow(h)) return;
  UINT flags = 0;
  _TREEITEM* item = Hit(h, p, flags);
  if (item != nullptr && flags == TVHT_ONITEMBUTTON) {
    // A click on the button toggles expansion and returns without NM_CLICK or a selection change.
    ExpandBy(h, item, TVE_TOGGLE, TVC_BYMOUSE);
    return;
  }
  // The parent hears the click before the selection moves, as the system's tree tells it.
  if (NotifyPlain(h, NM_CLICK) != 0 || !IsLiveWindow(h) || item == nullptr || !Live(h, item) || !OnRow(h, flags)) return;
  // Only TVS_CHECKBOXES toggles on a state-icon click, even when a state list draws the icons; the
  // selection still moves to the item afterwards.
  if (flags == TVHT_ONITEMSTATEICON && (h->style & TVS_CHECKBOXES)) {
    ToggleCheck(item);
    NotifyPeer(h, Change::Redraw);
  }
  SelectBy(h, item, TVC_BYMOUSE);
}

void DoubleClick(HWND h, POINT p) {
  UINT flags = 0;
  // The hit is taken before NM_DBLCLK, and the item is checked again after it, since the handler
  // may delete it.
  _TREEITEM* item = Hit(h, p, flags);
  if (NotifyPlain(h, NM_DBLCLK) != 0 || !IsLiveWindow(h)) return;
  // Double-clicking a row toggles expansion; OnRow excludes the button, whose first click already
  // toggled it in LeftDown.
  if (item != nullptr && Live(h, item) && OnRow(h, flags)) ExpandBy(h, item, TVE_TOGGLE, TVC_BYMOUSE);
}

// The selection is not moved; unless NM_RCLICK returns nonzero, the window gets WM_CONTEXTMENU
// with itself in wParam and the point in screen coordinates.
void RightClick(HWND h, POINT p) {
  if (NotifyPlain(h, NM_RCLICK) != 0 || !IsLiveWindow(h)) return;
  ClientToScreen(h, &p);
  Send(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(p.x, p.y));
}

void KeyDown(HWND h, UINT key) {
  NMTVKEYDOWN nm{};
  nm.hdr.code = TVN_KEYDOWN;
  nm.wVKey = static_cast<WORD>(key);
  // TVN_KEYDOWN always goes first and its answer is ignored; the key is handled anyway.
  NotifyParent(h, &nm.hdr);
  if (!IsLiveWindow(h)) return;
  TreeState& tree = TreeOf(h);
  std::vector<_TREEITEM*> rows = Rows(h);
  if (rows.empty()) return;
  // -1 when nothing is selected or the selection is hidden; up and down then both go to row 0.
  int row = tree.selected != nullptr ? RowOf(h, tree.selected) : -1;
  int last = static_cast<int>(rows.size()) - 1;
  // Targets are clamped to the rows. Example: page 5 and row 12 give PRIOR 8 and NEXT 16; NEXT
  // from row 18 of 20 rows gives row 19.
  auto go = [&](int to) { SelectBy(h, rows[static_cast<size_t>(std::clamp(to, 0, last))], TVC_BYKEYBOARD); };
  _TREEITEM* item = tree.selected;
  switch (key) {
    case VK_UP: go(row < 0 ? 0 : row - 1); break;
    case VK_DOWN: go(row + 1); break;
    case VK_HOME: go(0); break;
    case VK_END: go(last); break;
    case VK_PRIOR: go(row - PageRows(h) + 1); break;
    case VK_NEXT: go(row + PageRows(h) - 1); break;
    case VK_LEFT:
      if (item == nullptr) break;
      // Left collapses an expanded item with children, else moves to its parent; a top-level item
      // stays.
      if (Expanded(item) && HasChildren(item)) ExpandBy(h, item, TVE_COLLAPSE, TVC_BYKEYBOARD);
      else if (item->parent != &tree.root) SelectBy(h, item->parent, TVC_BYKEYBOARD);
      break;
    case VK_RIGHT:
      if (item == nullptr) break;
      // Right expands a collapsed item (nothing happens when it has no children), else selects its
      // first child.
      if (!Expanded(item)) ExpandBy(h, item, TVE_EXPAND, TVC_BYKEYBOARD);
      else if (!item->kids.empty()) SelectBy(h, item->kids.front().get(), TVC_BYKEYBOARD);
      break;
    case VK_SPACE:
      if (item != nullptr && (h->style & TVS_CHECKBOXES)) {
        // Space toggles the check box with no notification.
        ToggleCheck(item);
        NotifyPeer(h, Change::Redraw);
      }
      break;
    default: break;
  }
}

void Scroll(HWND h, int bar, UINT code) {
  TreeState& tree = TreeOf(h);
  int& pos = bar == SB_VERT ? tree.top : tree.left;
  // Vertical units are rows; horizontal units are pixels, 8 per line, with the page equal to the
  // client width set by UpdateScroll.
  int line = bar == SB_VERT ? 1 : 8;
  int page = bar == SB_VERT ? PageRows(h) : static_cast<int>(h->scrollBars[SB_HORZ].page);
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = h->scrollBars[bar].trackPos; break;
    case SB_TOP: pos = 0; break;
    // A large value that Changed's UpdateScroll clamps to the last page.
    case SB_BOTTOM: pos = 1 << 20; break;
    // Other codes, such as SB_ENDSCROLL, change nothing and ask for no redraw.
    default: return;
  }
  pos = std::max(0, pos);
  Changed(h);
}

// Signed 16-bit halves, so points left of or above the client stay negative.
POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

LRESULT TreeProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  // `handled` false lets default processing run after the work here, as for WM_SIZE and focus
  // changes.
  handled = true;
  switch (message) {
    case WM_PAINT:
      Paint(h);
      return 0;
    case WM_ERASEBKGND:
      // Returning 1 skips erasing; Paint fills the whole client itself.
      return 1;
    case WM_LBUTTONDOWN:
      if (!(h->style & WS_DISABLED)) LeftDown(h, PointOf(lParam));
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!(h->style & WS_DISABLED)) DoubleClick(h, PointOf(lParam));
      return 0;
    case WM_RBUTTONDOWN:
      if (!(h->style & WS_DISABLED)) RightClick(h, PointOf(lParam));
      return 0;
    case WM_KEYDOWN:
      KeyDown(h, static_cast<UINT>(wParam));
      return 0;
    case WM_VSCROLL:
      Scroll(h, SB_VERT, LOWORD(wParam));
      return 0;
    case WM_HSCROLL:
      Scroll(h, SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL: {
      // One 120-unit notch scrolls 3 rows, a positive delta scrolling up. Integer division drops
      // partial notches: -240 gives +6 rows, 60 gives none.
      int notches = static_cast<short>(HIWORD(wParam)) / 120;
      TreeOf(h).top -= 3 * notches;
      TreeOf(h).top = std::max(0, TreeOf(h).top);
      Changed(h);
      return 0;
    }
    case WM_SIZE:
      UpdateScroll(h);
      handled = false;
      return 0;
    case WM_SETFOCUS:
    // Focus changes repaint because the highlight colour and focus rectangle depend on focus.
    case WM_KILLFOCUS:
      NotifyPeer(h, Change::Redraw);
      handled = false;
      return 0;
    case WM_GETDLGCODE:
      // Arrow keys and characters go to the tree instead of the dialog.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      handled = false;
      return 0;
  }
}

struct Registration {
  // Runs during static initialisation, so the class procedure is registered before any
  // CTreeCtrl::Create uses the class name.
  Registration() { RegisterClassProcedure(L"SysTreeView32", TreeProc); }
} registration;

// Lists every item, collapsed or not, two spaces per level, using TextOf, so callback items notify
// the parent.
void Outline(HWND h, _TREEITEM* parent, int level, std::vector<std::wstring>& out) {
  for (auto& kid : parent->kids) {
    out.push_back(std::wstring(static_cast<size_t>(level) * 2, L' ') + TextOf(h, kid.get()));
    Outline(h, kid.get(), level + 1, out);
  }
}

}  // namespace

// The centre of the label, state icon or button; any other part value means the button. False for
// a dead handle, a hidden item or an empty part, such as no button.
bool TreeItemPoint(HWND tree, HTREEITEM item, TreePart part, POINT& client) {
  _TREEITEM* live = Live(tree, item);
  if (live == nullptr) return false;
  int row = RowOf(tree, live);
  if (row < 0) return false;
  RowLayout l = Layout(tree, live, row);
  const RECT& r = part == TreePart::Label ? l.label : part == TreePart::StateIcon ? l.stateIcon : l.button;
  if (Empty(r)) return false;
  client = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return true;
}

std::vector<std::wstring> TreeOutline(HWND tree) {
  std::vector<std::wstring> out;
  if (IsLiveWindow(tree)) Outline(tree, &TreeOf(tree).root, 0, out);
  return out;
}

}  // namespace amui

using amui::TreeOf;

// The class name matches the registration above, so the window runs TreeProc.
BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"SysTreeView32", L"", style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCTW* insert) {
  if (insert == nullptr || !amui::IsLiveWindow(m_hWnd)) return nullptr;
  return amui::Insert(m_hWnd, *insert);
}

// cChildren cannot be passed here and stays 0; only the bits in `mask` are written.
HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM data, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = mask;
  insert.item.pszText = const_cast<LPWSTR>(text);
  insert.item.iImage = image;
  insert.item.iSelectedImage = selectedImage;
  insert.item.state = state;
  insert.item.stateMask = stateMask;
  insert.item.lParam = data;
  return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  // A null handle or TVI_ROOT deletes everything.
  if (item == TVI_ROOT || item == nullptr) return DeleteAllItems();
  _TREEITEM* live = amui::Live(m_hWnd, item);
  return live != nullptr ? amui::Delete(m_hWnd, live) : FALSE;
}

BOOL CTreeCtrl::DeleteAllItems() {
  if (!amui::IsLiveWindow(m_hWnd)) return FALSE;
  // Deletes the last top-level item each pass, rechecking the window because notifications may
  // destroy it; FALSE as soon as one deletion fails.
  while (amui::IsLiveWindow(m_hWnd) && !TreeOf(m_hWnd).root.kids.empty()) {
    if (!amui::Delete(m_hWnd, TreeOf(m_hWnd).root.kids.back().get())) return FALSE;
  }
  return TRUE;
}

// Counts every item, including those under collapsed parents.
UINT CTreeCtrl::GetCount() const { return amui::IsLiveWindow(m_hWnd) ? static_cast<UINT>(TreeOf(m_hWnd).live.size()) : 0; }

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  _TREEITEM* live = amui::Live(m_hWnd, item);
  return live != nullptr && amui::HasChildren(live);
}

// The visible codes use Rows, so collapsed items are never returned. FIRSTVISIBLE is the row at
// `top`; LASTVISIBLE is the last shown row of the whole tree, not of the page.
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  if (!amui::IsLiveWindow(m_hWnd)) return nullptr;
  amui::TreeState& tree = TreeOf(m_hWnd);
  _TREEITEM* live = amui::Live(m_hWnd, item);
  switch (code) {
    case TVGN_ROOT:
      return tree.root.kids.empty() ? nullptr : tree.root.kids.front().get();
    case TVGN_CARET:
      return tree.selected;
    case TVGN_CHILD: {
      // A null handle or TVI_ROOT asks for the first top-level item.
      _TREEITEM* parent = item == nullptr || item == TVI_ROOT ? &tree.root : live;
      return parent == nullptr || parent->kids.empty() ? nullptr : parent->kids.front().get();
    }
    case TVGN_PARENT:
      // Top-level items report no parent, so the root sentinel is never handed out.
      return live == nullptr || live->parent == &tree.root ? nullptr : live->parent;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      if (live == nullptr) return nullptr;
      auto& kids = live->parent->kids;
      auto it = std::find_if(kids.begin(), kids.end(), [live](const auto& k) { return k.get() == live; });
      if (code == TVGN_NEXT) return it + 1 == kids.end() ? nullptr : (it + 1)->get();
      return it == kids.begin() ? nullptr : (it - 1)->get();
    }
    case TVGN_FIRSTVISIBLE:
    case TVGN_LASTVISIBLE:
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      std::vector<_TREEITEM*> rows = amui::Rows(m_hWnd);
      if (rows.empty()) return nullptr;
      if (code == TVGN_FIRSTVISIBLE) return tree.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(tree.top)] : nullptr;
      if (code == TVGN_LASTVISIBLE) return rows.back();
      auto it = std::find(rows.begin(), rows.end(), live);
      if (live == nullptr || it == rows.end()) return nullptr;
      if (code == TVGN_NEXTVISIBLE) return it + 1 == rows.end() ? nullptr : *(it + 1);
      return it == rows.begin() ? nullptr : *(it - 1);
    }
    default:
      return nullptr;
  }
}

HTREEITEM CTreeCtrl::GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
HTREEITEM CTreeCtrl::GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
HTREEITEM CTreeCtrl::GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  _TREEITEM* live = amui::Live(m_hWnd, item);
  return live != nullptr ? CString(amui::TextOf(m_hWnd, live).c_str()) : CString();
}

// Goes through SetItem, so LPSTR_TEXTCALLBACK turns the item into a callback item.
BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEMW tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = const_cast<LPWSTR>(text);
  return SetItem(&tv);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  _TREEITEM* live = amui::Live(m_hWnd, item);
  return live != nullptr ? static_cast<DWORD_PTR>(live->data) : 0;
}

// Changes only the stored value; no redraw and no notification.
BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  _TREEITEM* live = amui::Live(m_hWnd, item);
  if (live == nullptr) return FALSE;
  live->data = static_cast<LPARAM>(data);
  return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  _TREEITEM* live = amui::Live(m_hWnd, item);
  if (live == nullptr) return FALSE;
  image = live->image;
  selectedImage = live->selectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  TVITEMW tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tv.hItem = item;
  tv.iImage = image;
  tv.iSelectedImage = selectedImage;
  return SetItem(&tv);
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  _TREEITEM* live = amui::Live(m_hWnd, item);
  return live != nullptr ? live->state & mask : 0;
}

// TVIS_SELECTED in `mask` is ignored by WriteItem; selection changes go through SelectItem.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEMW tv{};
  tv.mask = TVIF_STATE;
  tv.hItem = item;
  tv.state = state;
  tv.stateMask = mask;
  return SetItem(&tv);
}

BOOL CTreeCtrl::GetItem(TVITEMW* item) const {
  _TREEITEM* live = item != nullptr ? amui::Live(m_hWnd, item->hItem) : nullptr;
  if (live == nullptr) return FALSE;
  // Text is copied only when a buffer and a positive length are given, so cchTextMax - 1 cannot
  // wrap.
  if ((item->mask & TVIF_TEXT) && item->pszText != nullptr && item->cchTextMax > 0) {
    std::wstring text = amui::TextOf(m_hWnd, live);
    // Truncates and terminates: cchTextMax 4 and "Folder" give "Fol".
    size_t n = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::wmemcpy(item->pszText, text.c_str(), n);
    item->pszText[n] = L'\0';
  }
  if (item->mask & TVIF_IMAGE) item->iImage = live->image;
  if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = live->selectedImage;
  if (item->mask & TVIF_PARAM) item->lParam = live->data;
  // State is masked by the caller's stateMask; fields whose mask bit is clear are left as the
  // caller set them.
  if (item->mask & TVIF_STATE) item->state = live->state & item->stateMask;
  // Reports 1 or 0 from HasChildren, not the stored cChildren.
  if (item->mask & TVIF_CHILDREN) item->cChildren = amui::HasChildren(live) ? 1 : 0;
  return TRUE;
}

// Writes the fields and redraws without sending any notification.
BOOL CTreeCtrl::SetItem(TVITEMW* item) {
  _TREEITEM* live = item != nullptr ? amui::Live(m_hWnd, item->hItem) : nullptr;
  if (live == nullptr) return FALSE;
  amui::WriteItem(live, *item);
  amui::Changed(m_hWnd);
  return TRUE;
}

// True only for state image index 2; index 0 or 1 counts as unchecked.
BOOL CTreeCtrl::GetCheck(HTREEITEM item) const { return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2; }

BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
  // Index 2 means checked and 1 unchecked, as DrawCheckBox and ToggleCheck use them.
  return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }

BOOL CTreeCtrl::Select(HTREEITEM item, UINT code) {
  if (!amui::IsLiveWindow(m_hWnd)) return FALSE;
  _TREEITEM* live = amui::Live(m_hWnd, item);
  // A null item is allowed: with TVGN_CARET it clears the selection.
  if (item != nullptr && live == nullptr) return FALSE;
  // Scrolls so the item is the top row; hidden items and null fail. UpdateScroll may pull `top`
  // back when too few rows follow.
  if (code == TVGN_FIRSTVISIBLE) {
    int row = amui::RowOf(m_hWnd, live);
    if (row < 0) return FALSE;
    TreeOf(m_hWnd).top = row;
    amui::Changed(m_hWnd);
    return TRUE;
  }
  // Only caret selection and first-visible scrolling are handled; other codes return FALSE.
  if (code != TVGN_CARET) return FALSE;
  if (live != nullptr) {
    // Ancestors are expanded nearest first, each with its own notifications and possible veto,
    // before the selection moves.
    for (_TREEITEM* p = live->parent; p != nullptr && p->parent != nullptr; p = p->parent) amui::ExpandBy(m_hWnd, p, TVE_EXPAND, TVC_UNKNOWN);
  }
  return amui::SelectBy(m_hWnd, live, TVC_UNKNOWN);
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  _TREEITEM* live = amui::Live(m_hWnd, item);
  return live != nullptr && amui::ExpandBy(m_hWnd, live, code, TVC_UNKNOWN);
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
  _TREEITEM* live = amui::Live(m_hWnd, item);
  if (live == nullptr) return FALSE;
  // Expansion handlers may delete the item, hence the check that follows. If an expansion was
  // vetoed the item stays hidden, ScrollIntoView does nothing, and TRUE is still returned.
  for (_TREEITEM* p = live->parent; p != nullptr && p->parent != nullptr; p = p->parent) amui::ExpandBy(m_hWnd, p, TVE_EXPAND, TVC_UNKNOWN);
  if (amui::Live(m_hWnd, item) == nullptr) return FALSE;
  amui::ScrollIntoView(m_hWnd, live);
  return TRUE;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  _TREEITEM* live = amui::Live(m_hWnd, item);
  if (live == nullptr || rect == nullptr) return FALSE;
  int row = amui::RowOf(m_hWnd, live);
  if (row < 0) return FALSE;
  amui::RowLayout l = amui::Layout(m_hWnd, live, row);
  *rect = textOnly ? l.label : l.row;
  return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
  UINT f = 0;
  // A dead window returns null with flags 0.
  HTREEITEM item = amui::IsLiveWindow(m_hWnd) ? amui::Hit(m_hWnd, POINT{point.x, point.y}, f) : nullptr;
  if (flags != nullptr) *flags = f;
  return item;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
  if (info == nullptr) return nullptr;
  info->hItem = HitTest(CPoint(info->pt.x, info->pt.y), &info->flags);
  return info->hItem;
}

// Whole rows that fit the client, at least 1, regardless of how many items there are.
UINT CTreeCtrl::GetVisibleCount() const { return amui::IsLiveWindow(m_hWnd) ? static_cast<UINT>(amui::PageRows(m_hWnd)) : 0; }
UINT CTreeCtrl::GetIndent() const { return amui::IsLiveWindow(m_hWnd) ? static_cast<UINT>(TreeOf(m_hWnd).indent) : 0; }

void CTreeCtrl::SetIndent(UINT indent) {
  if (!amui::IsLiveWindow(m_hWnd)) return;
  // Values below 8 become 8.
  TreeOf(m_hWnd).indent = std::max(static_cast<int>(indent), 8);
  amui::Changed(m_hWnd);
}

int CTreeCtrl::GetItemHeight() const { return amui::IsLiveWindow(m_hWnd) ? amui::RowHeight(m_hWnd) : 0; }

namespace {
void SortKids(HWND h, _TREEITEM* parent, bool recurse) {
  // Stable, so equal texts keep their order. It compares displayed text, so callback items notify
  // the parent on each comparison. Handles stay valid because only the owning pointers move; the
  // selection is unchanged.
  std::stable_sort(parent->kids.begin(), parent->kids.end(), [h](const auto& a, const auto& b) {
    return amui::CompareItemText(amui::TextOf(h, a.get()), amui::TextOf(h, b.get())) < 0;
  });
  if (recurse) {
    for (auto& kid : parent->kids) SortKids(h, kid.get(), true);
  }
}
}  // namespace

BOOL CTreeCtrl::SortChildren(HTREEITEM item, BOOL recurse) {
  if (!amui::IsLiveWindow(m_hWnd)) return FALSE;
  // A null handle or TVI_ROOT sorts the top level; a stale handle fails.
  _TREEITEM* parent = item == nullptr || item == TVI_ROOT ? &TreeOf(m_hWnd).root : amui::Live(m_hWnd, item);
  if (parent == nullptr) return FALSE;
  SortKids(m_hWnd, parent, recurse != FALSE);
  amui::Changed(m_hWnd);
  return TRUE;
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int type) {
  // Any other list type, or a dead window, returns null and changes nothing.
  if ((type != TVSIL_NORMAL && type != TVSIL_STATE) || !amui::IsLiveWindow(m_hWnd)) return nullptr;
  amui::TreeState& tree = TreeOf(m_hWnd);
  HIMAGELIST& slot = type == TVSIL_NORMAL ? tree.normal : tree.stateImages;
  HIMAGELIST previous = slot;
  // Only the handle is kept; the new list changes row height and layout, which Changed applies.
  slot = list != nullptr ? list->m_hImageList : nullptr;
  amui::Changed(m_hWnd);
  return CImageList::FromHandle(previous);
}

CImageList* CTreeCtrl::GetImageList(int type) const {
  if ((type != TVSIL_NORMAL && type != TVSIL_STATE) || !amui::IsLiveWindow(m_hWnd)) return nullptr;
  const amui::TreeState& tree = TreeOf(m_hWnd);
  return CImageList::FromHandle(type == TVSIL_NORMAL ? tree.normal : tree.stateImages);
}

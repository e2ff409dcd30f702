// A window's own scroll bars, kept in its record.
#include "platform/ui/ScrollBar.h"

#include <algorithm>

#include "platform/ui/WindowClasses.h"
#include "platform/ui/WinUser.h"

namespace {

constexpr int kBarSize = 16;

// Null for a dead window and for SB_CTL or SB_BOTH; scrollBars is indexed by SB_HORZ (0) or
// SB_VERT (1).
amui::ScrollBarState* Bar(HWND window, int bar) {
  if (!amui::IsLiveWindow(window) || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return &window->scrollBars[bar];
}

// The largest position the page allows.
int MaxPos(const amui::ScrollBarState& s) {
  // Example: min 0, max 99, page 10 gives last 90, so the page ends at 99. A page of 0 counts as
  // 1, and a page wider than the range would fall below min, hence the max with min.
  int last = s.max - std::max(static_cast<int>(s.page) - 1, 0);
  return std::max(s.min, last);
}

bool Scrolls(const amui::ScrollBarState& s) {
  // Scrolls when the range holds more positions than one page, or with no page set, when it has
  // more than one position. Widened to long long so max - min cannot overflow.
  return s.page == 0 ? s.max > s.min : static_cast<long long>(s.max) - s.min + 1 > static_cast<long long>(s.page);
}

// Shows or hides one bar: its style bit follows, and the window hears of its new client size.
void SetShown(HWND window, int bar, bool shown) {
  amui::ScrollBarState& s = window->scrollBars[bar];
  // An unchanged visibility returns here, so repeated calls send no WM_SIZE.
  if (s.shown == shown) return;
  s.shown = shown;
  DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  window->style = shown ? (window->style | bit) : (window->style & ~bit);
  amui::NotifyPeer(window, amui::Change::ScrollBars);
  RECT client;
  // Read after the style bit has changed, so WM_SIZE carries the client size with or without the
  // bar.
  GetClientRect(window, &client);
  amui::Send(window, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
}

}  // namespace

int GetSystemMetrics(int index) {
  // Every other metric answers 0.
  return index == SM_CXVSCROLL || index == SM_CYHSCROLL ? kBarSize : 0;
}

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL) {
  amui::ScrollBarState* s = Bar(window, bar);
  if (s == nullptr || info == nullptr) return 0;
  if (info->fMask & SIF_RANGE) {
    s->min = info->nMin;
    s->max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) s->page = info->nPage;
  // The page is capped at the range's length, e.g. range 0..9 with page 20 keeps page 10; an empty
  // or inverted range leaves the page as given.
  long long span = static_cast<long long>(s->max) - s->min + 1;
  if (span > 0 && s->page > span) s->page = static_cast<UINT>(span);
  if (info->fMask & SIF_POS) s->pos = info->nPos;
  // Clamped even without SIF_POS, so a narrowed range or a larger page pulls the position back
  // inside.
  s->pos = std::clamp(s->pos, s->min, MaxPos(*s));
  // Visibility is reconsidered only when range or page change: SIF_DISABLENOSCROLL keeps the bar
  // shown but disabled when nothing scrolls, otherwise the bar hides.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    bool scrolls = Scrolls(*s);
    if (info->fMask & SIF_DISABLENOSCROLL) {
      s->enabled = scrolls;
      SetShown(window, bar, true);
    } else {
      s->enabled = true;
      SetShown(window, bar, scrolls);
    }
  }
  amui::NotifyPeer(window, amui::Change::ScrollBars);
  return s->pos;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
  amui::ScrollBarState* s = Bar(window, bar);
  if (s == nullptr || info == nullptr) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s->page;
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->trackPos;
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
  amui::ScrollBarState* s = Bar(window, bar);
  if (s == nullptr) return 0;
  // Read before SetScrollInfo clamps the new position, so the caller gets the old one.
  int previous = s->pos;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(window, bar, &info, redraw);
  return previous;
}

int GetScrollPos(HWND window, int bar) {
  amui::ScrollBarState* s = Bar(window, bar);
  return s == nullptr ? 0 : s->pos;
}

BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw) {
  if (Bar(window, bar) == nullptr) return FALSE;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(window, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* minPos, int* maxPos) {
  amui::ScrollBarState* s = Bar(window, bar);
  if (s == nullptr || minPos == nullptr || maxPos == nullptr) return FALSE;
  *minPos = s->min;
  *maxPos = s->max;
  return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  // SB_CTL is refused: only the window's own two bars are kept.
  if (!amui::IsLiveWindow(window) || bar < SB_HORZ || bar > SB_BOTH || bar == SB_CTL) return FALSE;
  if (bar == SB_HORZ || bar == SB_BOTH) SetShown(window, SB_HORZ, show != FALSE);
  if (bar == SB_VERT || bar == SB_BOTH) SetShown(window, SB_VERT, show != FALSE);
  return TRUE;
}

BOOL EnableScrollBar(HWND window, int bar, UINT arrows) {
  if (!amui::IsLiveWindow(window) || bar < SB_HORZ || bar > SB_BOTH || bar == SB_CTL) return FALSE;
  // Any arrows value other than ESB_DISABLE_BOTH enables the whole bar; no state is kept per
  // arrow.
  for (int b : {SB_HORZ, SB_VERT})
    if (bar == b || bar == SB_BOTH) window->scrollBars[b].enabled = arrows != ESB_DISABLE_BOTH;
  amui::NotifyPeer(window, amui::Change::ScrollBars);
  return TRUE;
}

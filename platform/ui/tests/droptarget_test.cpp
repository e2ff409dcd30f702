// Drop targets without a display: one target a window, the scroll check before each drag over, the data
// object's text, and a target that goes away revoking itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/COleDropTarget.h"
#include "platform/ui/WindowClasses.h"

namespace {

// A 200x100 popup of class DropWindow, made in the constructor, so each test has a real window
// handle to register drop targets on.
class Window : public CWnd {
 public:
  Window() { CreateEx(0, L"DropWindow", L"", WS_POPUP, RECT{0, 0, 200, 100}, nullptr, 0); }
};

// Records each event; answers `over` to a drag over and `scroll` to the scroll check.
class Recorder : public COleDropTarget {
 public:
  // Every handler call, in the order it arrived, as short text such as "enter 1,2" or "scroll".
  std::vector<std::wstring> events;
  // The effect OnDragOver hands back, changeable per test.
  DROPEFFECT over = DROPEFFECT_COPY;
  // The effect OnDragScroll hands back; a test sets DROPEFFECT_SCROLL here to see whether the drag
  // over is then skipped.
  DROPEFFECT scroll = DROPEFFECT_NONE;
  // Filled by OnDrop with the dropped object's text.
  CString dropped;
  // Answers move only when the object offers CF_TEXT, so an empty COleDataObject makes DragEnter
  // return DROPEFFECT_NONE.
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint p) override {
    events.push_back(L"enter " + std::to_wstring(p.x) + L"," + std::to_wstring(p.y));
    return data->IsDataAvailable(CF_TEXT) ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD keys, CPoint) override {
    events.push_back((keys & MK_CONTROL) ? L"over ctrl" : L"over");
    return over;
  }
  DROPEFFECT OnDragScroll(CWnd*, DWORD, CPoint) override {
    events.push_back(L"scroll");
    return scroll;
  }
  void OnDragLeave(CWnd*) override { events.push_back(L"leave"); }
  // Any effect other than copy is logged as "drop move". The return value is GetText's, so Drop
  // reports whether the text could be read.
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint) override {
    events.push_back(effect == DROPEFFECT_COPY ? L"drop copy" : L"drop move");
    return data->GetText(dropped);
  }
};

TEST(DropTarget, OneTargetAWindowUntilRevoked) {
  Window window;
  Recorder first, second;
  // A null window is refused, and so is a second Register by the same target or by another target
  // while the window still has one.
  EXPECT_FALSE(first.Register(nullptr));
  EXPECT_TRUE(first.Register(&window));
  EXPECT_FALSE(first.Register(&window)) << "registered already";
  EXPECT_FALSE(second.Register(&window)) << "the window has a target";
  first.Revoke();
  EXPECT_TRUE(second.Register(&window));
  COleDataObject data;
  data.OfferText();
  // Only the window's current target hears the drag, so first logs nothing after its Revoke.
  amui::DragEnter(window.m_hWnd, data, 0, POINT{1, 2});
  EXPECT_TRUE(first.events.empty());
  EXPECT_EQ(second.events, std::vector<std::wstring>{L"enter 1,2"});
  {
    // Registered inside the scope so that the unique_ptr destroys it before the next DragEnter.
    auto gone = std::make_unique<Recorder>();
    second.Revoke();
    EXPECT_TRUE(gone->Register(&window));
  }  // its destructor revoked it
  // With no target left, DragEnter answers DROPEFFECT_NONE and no Recorder logs anything.
  EXPECT_EQ(amui::DragEnter(window.m_hWnd, data, 0, POINT{1, 2}), DROPEFFECT_NONE);
  EXPECT_TRUE(first.Register(&window));
}

TEST(DropTarget, DragOverAsksTheScrollCheckFirstAndDropHandsTheText) {
  Window window;
  Recorder target;
  ASSERT_TRUE(target.Register(&window));
  COleDataObject data;
  data.OfferText();
  CString text;
  EXPECT_TRUE(data.IsDataAvailable(CF_TEXT));
  EXPECT_TRUE(data.IsDataAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(data.GetText(text)) << "the text comes with the drop";
  EXPECT_EQ(amui::DragEnter(window.m_hWnd, data, 0, POINT{5, 5}), DROPEFFECT_MOVE);
  // The scroll check runs first; its DROPEFFECT_NONE lets the drag over run, so COPY comes back
  // and "scroll", "over ctrl" are logged.
  EXPECT_EQ(amui::DragOver(window.m_hWnd, data, MK_CONTROL, POINT{6, 5}), DROPEFFECT_COPY);
  target.scroll = DROPEFFECT_SCROLL | DROPEFFECT_MOVE;
  // A scroll answer carrying DROPEFFECT_SCROLL is returned as it is, and OnDragOver is not called:
  // only "scroll" is logged for this call.
  EXPECT_EQ(amui::DragOver(window.m_hWnd, data, 0, POINT{6, 5}), DROPEFFECT_SCROLL | DROPEFFECT_MOVE);
  amui::DragLeave(window.m_hWnd);
  COleDataObject dropped;
  dropped.SetText(L"Zürich 東京");
  // A separate object holding real text is dropped, and OnDrop copies that text into
  // target.dropped.
  EXPECT_TRUE(amui::Drop(window.m_hWnd, dropped, DROPEFFECT_COPY, POINT{6, 5}));
  EXPECT_EQ(target.dropped, CString(L"Zürich 東京"));
  EXPECT_EQ(target.events, (std::vector<std::wstring>{L"enter 5,5", L"scroll", L"over ctrl", L"scroll", L"leave",
                                                      L"drop copy"}));
  COleDataObject nothing;
  EXPECT_FALSE(nothing.IsDataAvailable(CF_TEXT));
  EXPECT_EQ(amui::DragEnter(window.m_hWnd, nothing, 0, POINT{5, 5}), DROPEFFECT_NONE);
}

}  // namespace

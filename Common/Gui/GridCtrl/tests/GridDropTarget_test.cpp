// Dropping text on the grid without a display: the drop target the window registers (again for a window made
// again), the highlight that follows the drag over cells that take an edit, the paste at the drop with its
// notifications, the refusals (drag and drop off, fixed and read-only cells, a grid that is not editable, data
// without text), and a thread where OLE cannot run: the box, and a grid without a drop target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Gui/GridCtrl/GridCtrl.h"
#include "Common/Gui/GridCtrl/tests/GridOwner.h"
#include "platform/com/ComApi.h"
#include "platform/com/Ole.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/WindowClasses.h"
#include "tests/harness/InstallRoot.h"

namespace {

// The settings library's texts, as installed.
class InstalledTexts : public testing::Environment {
 public:
  void SetUp() override {
    harness::PrepareInstallRoot(std::filesystem::path(std::getenv("AM_SOURCE_DIR")) / "resources");
  }
};
testing::Environment* const kInstalledTexts = testing::AddGlobalTestEnvironment(new InstalledTexts);

struct DropGrid {
  GridOwner owner;
  CGridCtrl grid{4, 3, 1, 0};
  DropGrid() {
    EXPECT_TRUE(grid.Create(RECT{0, 0, 300, 200}, &owner, 7));
    grid.Model().SetItemState(3, 1, GVIS_READONLY);
    grid.EnableDragAndDrop();
    owner.got.clear();
  }
  POINT Centre(int row, int col) {
    RECT rect;
    EXPECT_TRUE(grid.GetCellRect(row, col, &rect));
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
  DROPEFFECT Over(int row, int col, DWORD keys = 0) {
    COleDataObject data;
    data.OfferText();
    return entered ? amui::DragOver(grid.m_hWnd, data, keys, Centre(row, col))
                   : (entered = true, amui::DragEnter(grid.m_hWnd, data, keys, Centre(row, col)));
  }
  BOOL Drop(const wchar_t* text) {
    COleDataObject data;
    data.SetText(text);
    entered = false;
    return amui::Drop(grid.m_hWnd, data, DROPEFFECT_MOVE, POINT{0, 0});
  }
  std::vector<CCellID> Highlighted() {
    std::vector<CCellID> cells;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c)
        if (grid.Model().GetItemState(r, c) & GVIS_DROPHILITED) cells.emplace_back(r, c);
    return cells;
  }
  bool entered = false;
};

TEST(GridDrop, TheHighlightFollowsTheDragOverCellsThatTakeAnEdit) {
  DropGrid t;
  EXPECT_EQ(t.Over(1, 1), DROPEFFECT_MOVE);
  EXPECT_EQ(t.Highlighted(), std::vector<CCellID>{CCellID(1, 1)});
  EXPECT_EQ(t.Over(2, 2, MK_CONTROL), DROPEFFECT_COPY);
  EXPECT_EQ(t.Highlighted(), std::vector<CCellID>{CCellID(2, 2)});
  EXPECT_EQ(t.Over(0, 1), DROPEFFECT_NONE) << "a heading";
  EXPECT_EQ(t.Over(3, 1), DROPEFFECT_NONE) << "a read-only cell";
  EXPECT_EQ(t.Highlighted(), std::vector<CCellID>{CCellID(2, 2)});
  amui::DragLeave(t.grid.m_hWnd);
  EXPECT_TRUE(t.Highlighted().empty());
  EXPECT_TRUE(t.owner.got.empty()) << "dragging changes no cell";
}

TEST(GridDrop, TheDropPastesAtTheHighlightedCell) {
  DropGrid t;
  t.Over(2, 2);
  t.Over(1, 1);
  EXPECT_TRUE(t.Drop(L"1,2\n3"));
  EXPECT_EQ(t.grid.GetItemText(1, 1), CString(L"1"));
  EXPECT_EQ(t.grid.GetItemText(1, 2), CString(L"2"));
  EXPECT_EQ(t.grid.GetItemText(2, 1), CString(L"3"));
  EXPECT_EQ(t.owner.got, (std::vector<GridRecord>{{-175, 1, 1}, {-176, 1, 1}, {-175, 1, 2}, {-176, 1, 2},
                                                  {-175, 2, 1}, {-176, 2, 1}}));
  EXPECT_TRUE(t.grid.Model().GetItemState(2, 1) & GVIS_MODIFIED);
  EXPECT_TRUE(t.Highlighted().empty());
}

// A cell made read-only while the drag is over it refuses the drop and loses its highlight; a drop without a
// highlighted cell does nothing.
TEST(GridDrop, ReadOnlyCellsAndDropsWithoutACellRefuse) {
  DropGrid t;
  t.Over(1, 1);
  t.grid.Model().SetItemState(1, 1, GVIS_READONLY);
  EXPECT_FALSE(t.Drop(L"x"));
  EXPECT_EQ(t.grid.GetItemText(1, 1), CString(L""));
  EXPECT_TRUE(t.Highlighted().empty());
  EXPECT_FALSE(t.Drop(L"x"));
  EXPECT_TRUE(t.owner.got.empty());
}

TEST(GridDrop, NothingIsTakenWhenOffNotEditableOrWithoutText) {
  struct Case {
    const char* what;
    void (*change)(CGridCtrl&);
    bool text;
  };
  const Case cases[] = {
      {"drag and drop off", [](CGridCtrl& g) { g.EnableDragAndDrop(FALSE); }, true},
      {"not editable", [](CGridCtrl& g) { g.Model().SetEditable(false); }, true},
      {"no text offered", [](CGridCtrl&) {}, false},
  };
  for (const Case& c : cases) {
    DropGrid t;
    c.change(t.grid);
    COleDataObject data;
    if (c.text) data.OfferText();
    EXPECT_EQ(amui::DragEnter(t.grid.m_hWnd, data, 0, t.Centre(1, 1)), DROPEFFECT_NONE) << c.what;
    EXPECT_TRUE(t.Highlighted().empty()) << c.what;
  }
}

TEST(GridDrop, TheGridRegistersItsTargetOnce) {
  DropGrid t;
  CGridDropTarget other;
  EXPECT_FALSE(other.Register(nullptr));
  EXPECT_FALSE(other.Register(&t.grid)) << "the window has the grid's own target";
  CGridCtrl unshown{2, 2, 1, 0};
  EXPECT_FALSE(other.Register(&unshown)) << "no window";
  CGridCtrl second{2, 2, 1, 0};
  ASSERT_TRUE(second.Create(RECT{0, 0, 100, 100}, &t.owner, 8));
  COleDataObject data;
  data.OfferText();
  second.EnableDragAndDrop();
  RECT cell;
  ASSERT_TRUE(second.GetCellRect(1, 1, &cell));
  EXPECT_EQ(amui::DragEnter(second.m_hWnd, data, 0, POINT{cell.left + 2, cell.top + 2}), DROPEFFECT_MOVE);
}

// A grid whose window is destroyed and made again (a page shown a second time) takes drops again.
TEST(GridDrop, AWindowMadeAgainRegistersAgain) {
  DropGrid t;
  t.grid.DestroyWindow();
  ASSERT_TRUE(t.grid.Create(RECT{0, 0, 300, 200}, &t.owner, 7));
  EXPECT_EQ(t.Over(1, 1), DROPEFFECT_MOVE);
  EXPECT_TRUE(t.Drop(L"again"));
  EXPECT_EQ(t.grid.GetItemText(1, 1), CString(L"again"));
}

// A thread that entered COM multithreaded cannot have OLE: the grid says so in a box and works on without a
// drop target. Elsewhere it enters OLE for its life and leaves it at its end.
TEST(GridDrop, OleRefusedByTheThreadShowsTheBoxAndTakesNoDrops) {
  std::vector<std::wstring> boxes;
  amui::MessageBoxHook previous = amui::SetMessageBoxHook([&](const amui::MessageBoxRequest& box) {
    boxes.push_back(box.text);
    return IDOK;
  });
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  {
    DropGrid t;
    EXPECT_EQ(boxes, std::vector<std::wstring>{
                         L"OLE initialization failed. Make sure that the OLE libraries are the correct version"});
    EXPECT_EQ(t.Over(1, 1), DROPEFFECT_NONE) << "no drop target";
    EXPECT_FALSE(t.Drop(L"x"));
    t.grid.SetItemText(1, 1, L"still a grid");
    EXPECT_EQ(t.grid.GetItemText(1, 1), CString(L"still a grid"));
  }
  CoUninitialize();
  boxes.clear();
  {
    DropGrid t;
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE) << "the grid has OLE on the thread";
    OleUninitialize();
  }
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "the grid's end left OLE";
  CoUninitialize();
  amui::SetMessageBoxHook(previous);
}

}  // namespace

// Bitmap buttons on a real display, driven by the real pointer: a drop-down menu's choice reaches the owner,
// a check-box button toggles (and the parent still hears the click), a flat button lights up under the
// pointer and shows its tool tip; the screenshot shows icons left and above, a bitmap, a pressed check box and a disabled button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Common/Gui/CButtonST.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/uitest/UiTest.h"

namespace {

uint32_t Px(int r, int g, int b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// A 24 x 24 disc in blue on a clear ground, with its hot spot in the middle.
HICON Disc() {
  auto* icon = new ImageData;
  icon->image.width = icon->image.height = 24;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      int dx = x - 12, dy = y - 12;
      icon->image.argb.push_back(dx * dx + dy * dy < 100 ? Px(30, 90, 220) : 0x00000000u);
    }
  }
  icon->hotX = icon->hotY = 12;
  return icon;
}

// A 20 x 20 red square with a green bar on magenta, the transparent colour.
HBITMAP Square() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      bool inside = x >= 3 && x < 17 && y >= 3 && y < 17;
      pixels.push_back(!inside ? Px(255, 0, 255) : (y >= 8 && y < 12) ? Px(0, 160, 0) : Px(210, 40, 40));
    }
  }
  CBitmap bitmap;
  bitmap.CreateBitmap(20, 20, 1, 32, pixels.data());
  return static_cast<HBITMAP>(bitmap.Detach());
}

TEST(ButtonST, MenuCheckBoxHoverAndTheirLooks) {
  HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(amres::LoadBundle(L"ButtonST_res.dll", std::string(std::getenv("AM_SOURCE_DIR")) +
                                                                   "/Common/Gui/tests/fixtures"));
  uitest::RecordingParent parent(470, 200, L"Bitmap buttons");
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  CButtonST iconLeft, iconAbove, bitmap, flat, check, disabled, menu;
  ASSERT_TRUE(iconLeft.Create(L"Icon left", style | BS_DEFPUSHBUTTON, RECT{10, 10, 150, 50}, &parent, 1101));
  ASSERT_TRUE(iconAbove.Create(L"Icon above", style, RECT{160, 10, 300, 70}, &parent, 1102));
  ASSERT_TRUE(bitmap.Create(L"Bitmap", style, RECT{310, 10, 460, 50}, &parent, 1103));
  ASSERT_TRUE(flat.Create(L"Flat hover", style, RECT{10, 80, 150, 120}, &parent, 1104));
  ASSERT_TRUE(check.Create(L"Check", style | BS_AUTOCHECKBOX, RECT{160, 80, 300, 120}, &parent, 1105));
  ASSERT_TRUE(disabled.Create(L"Disabled", style, RECT{310, 80, 460, 120}, &parent, 1106));
  ASSERT_TRUE(menu.Create(L"Menu", style, RECT{10, 140, 150, 180}, &parent, 1107));

  iconLeft.SetFlat(FALSE);
  EXPECT_EQ(iconLeft.SetIcon(Disc(), reinterpret_cast<HICON>(CButtonST::BTNST_AUTO_GRAY)), 0u);
  iconAbove.SetAlign(CButtonST::ST_ALIGN_VERT);
  EXPECT_EQ(iconAbove.SetIcon(Disc()), 0u);
  iconAbove.SetFlat(FALSE);
  EXPECT_EQ(bitmap.SetBitmaps(Square(), RGB(255, 0, 255)), 0u);
  bitmap.SetFlat(FALSE);
  flat.SetColor(CButtonST::BTNST_COLOR_BK_IN, RGB(255, 240, 160));
  flat.SetTooltipText(L"Lights up under the pointer");
  EXPECT_EQ(check.SetIcon(Disc()), 0u);
  check.SetColor(CButtonST::BTNST_COLOR_BK_IN, RGB(190, 220, 255));
  EXPECT_EQ(disabled.SetBitmaps(Square(), RGB(255, 0, 255)), 0u);
  disabled.SetFlat(FALSE);
  disabled.EnableWindow(FALSE);
  ASSERT_EQ(menu.SetMenu(130, parent.m_hWnd), 0u);
  EXPECT_TRUE(iconLeft.GetDefault());
  uitest::Pump(100);

  // The raised default button keeps its black frame outside its border: black corners, the light border line
  // one pixel in.
  amui::PixelImage shot = uitest::ScreenshotPixels(&iconLeft, "buttonst-default-frame");
  ASSERT_EQ(shot.width, 140);
  ASSERT_EQ(shot.height, 40);
  auto at = [&shot](int x, int y) { return shot.argb[static_cast<size_t>(y * shot.width + x)] & 0xFFFFFFu; };
  for (auto [x, y] : {std::pair{0, 0}, std::pair{139, 0}, std::pair{0, 39}, std::pair{139, 39}, std::pair{70, 0}})
    EXPECT_EQ(at(x, y), 0u) << x << "," << y;
  const COLORREF light = ::GetSysColor(COLOR_BTNHILIGHT);
  EXPECT_EQ(at(5, 1), (static_cast<uint32_t>(GetRValue(light)) << 16) | (GetGValue(light) << 8) | GetBValue(light));

  // The menu drops at the button and its choice is posted to the owner.
  uitest::ClearPopupMenus();
  uitest::AnswerPopupMenu(1302);
  uitest::PointerClick(menu.m_hWnd, 20, 10);
  EXPECT_TRUE(uitest::WaitFor([&] { return parent.Commands(0, 1302) == 1; }));
  ASSERT_EQ(uitest::PopupMenus().size(), 1u);
  EXPECT_EQ(uitest::PopupMenus()[0].owner, menu.m_hWnd);
  CRect menuRect;
  menu.GetWindowRect(&menuRect);
  EXPECT_EQ(uitest::PopupMenus()[0].screen.x, menuRect.left);
  EXPECT_EQ(uitest::PopupMenus()[0].screen.y, menuRect.bottom);
  EXPECT_EQ(parent.Commands(BN_CLICKED, 1107), 1);

  // The check box toggles and the parent still hears the click.
  uitest::PointerClick(check.m_hWnd, 20, 10);
  EXPECT_TRUE(uitest::WaitFor([&] { return check.GetCheck() == 1; }));
  EXPECT_EQ(parent.Commands(BN_CLICKED, 1105), 1);
  // A disabled button takes no click.
  uitest::PointerClick(disabled.m_hWnd, 20, 10);
  uitest::Pump(50);
  EXPECT_EQ(parent.Commands(BN_CLICKED, 1106), 0);

  // A flat button lights up under the pointer and goes dark when it leaves.
  uitest::PointerTo(flat.m_hWnd, 40, 15);
  EXPECT_TRUE(uitest::WaitFor([&] { return flat.IsPointerOver() == TRUE; }));
  // Its tool tip shows after the pointer rests there.
  EXPECT_TRUE(uitest::WaitFor([] { return amui::ShownToolTipText() == L"Lights up under the pointer"; }));
  uitest::Pump(100);
  EXPECT_FALSE(uitest::Screenshot(&parent, "buttonst").empty());
  uitest::PointerAway();
  EXPECT_TRUE(uitest::WaitFor([&] { return flat.IsPointerOver() == FALSE; }));
  AfxSetResourceHandle(previous);
}

}  // namespace

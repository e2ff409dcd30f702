// Images on a real display: a report list showing each row's image from its small image list, as the mail
// relay page shows the relay kinds, push buttons showing the picture BM_SETIMAGE gave them, and a top-level
// window carrying the icons WM_SETICON gave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/uitest/UiTest.h"

namespace {

TEST(ImageListGui, ReportRowsShowTheirImages) {
  uitest::RecordingParent parent(320, 140, L"Image list");
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{10, 10, 310, 130}, &parent, 1227));
  list.InsertColumn(0, L"Relay Source", LVCFMT_LEFT, 160);
  list.InsertColumn(1, L"Type", LVCFMT_LEFT, 120);
  // Two 32x16 images on a grey strip: a red bar and a blue one, the grey masked out.
  std::vector<uint32_t> bits(64 * 16, 0xFFC0C0C0u);
  for (int y = 4; y < 12; ++y) {
    for (int x = 2; x < 30; ++x) {
      bits[static_cast<size_t>(y * 64 + x)] = 0xFFD02020u;
      bits[static_cast<size_t>(y * 64 + 32 + x)] = 0xFF2020D0u;
    }
  }
  CBitmap strip;
  strip.CreateBitmap(64, 16, 1, 32, bits.data());
  CImageList images;
  ASSERT_TRUE(images.Create(32, 16, ILC_COLOR8 | ILC_MASK, 2, 1));
  ASSERT_EQ(images.Add(&strip, RGB(192, 192, 192)), 0);
  list.SetImageList(&images, LVSIL_SMALL);
  list.InsertItem(0, L"192.168.10.1", 0);
  list.SetItemText(0, 1, L"Outbound");
  list.InsertItem(1, L"10.0.0.0/8", 1);
  list.SetItemText(1, 1, L"Open");
  EXPECT_FALSE(uitest::Screenshot(&parent, "imagelist-rows").empty());
  list.SetImageList(nullptr, LVSIL_SMALL);  // the list may go before the image list
  list.DestroyWindow();
}

struct Looks {
  int image = 0;    // pixels of the image's colour
  int caption = 0;  // dark pixels: the caption's letters
};

Looks LooksOf(CWnd* button, uint32_t imageColour, const std::string& name) {
  Looks looks;
  for (uint32_t p : uitest::ScreenshotPixels(button, name).argb) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if ((p & 0xFFFFFFu) == (imageColour & 0xFFFFFFu)) ++looks.image;
    if (r < 110 && g < 110 && b < 110) ++looks.caption;
  }
  return looks;
}

// A button's image is drawn in place of its caption with BS_BITMAP or BS_ICON, before it without; taking the
// image away brings the caption back. BM_GETIMAGE answers the handle of the type asked for.
TEST(ImageListGui, ButtonsShowTheImageTheyAreGiven) {
  uitest::RecordingParent parent(340, 60, L"Button images");
  std::vector<uint32_t> red(16 * 16, 0xFFD02020u);
  CBitmap bitmap;
  bitmap.CreateBitmap(16, 16, 1, 32, red.data());
  ImageData disc;  // blue, clear corners
  disc.image.width = disc.image.height = 16;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) disc.image.argb.push_back((x - 8) * (x - 8) + (y - 8) * (y - 8) < 40 ? 0xFF2040D0u : 0u);
  }
  const DWORD style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
  CButton alone, iconAlone, beside;
  ASSERT_TRUE(alone.Create(L"Browse", style | BS_BITMAP, RECT{10, 10, 110, 50}, &parent, 2010));
  ASSERT_TRUE(iconAlone.Create(L"Browse", style | BS_ICON, RECT{120, 10, 220, 50}, &parent, 2011));
  ASSERT_TRUE(beside.Create(L"Browse", style, RECT{230, 10, 330, 50}, &parent, 2012));
  EXPECT_EQ(alone.SetBitmap(bitmap), nullptr);
  EXPECT_EQ(iconAlone.SetIcon(&disc), nullptr);
  EXPECT_EQ(beside.SetBitmap(bitmap), nullptr);
  EXPECT_EQ(alone.GetBitmap(), static_cast<HBITMAP>(bitmap));
  EXPECT_EQ(iconAlone.GetIcon(), &disc);
  EXPECT_EQ(alone.GetIcon(), nullptr) << "a bitmap is no icon";

  const Looks bitmapAlone = LooksOf(&alone, 0xD02020u, "button-bitmap");
  const Looks iconOnly = LooksOf(&iconAlone, 0x2040D0u, "button-icon");
  const Looks withCaption = LooksOf(&beside, 0xD02020u, "button-bitmap-caption");
  EXPECT_GE(bitmapAlone.image, 16 * 16);
  EXPECT_EQ(bitmapAlone.caption, 0);
  EXPECT_GE(iconOnly.image, 60);
  EXPECT_LT(iconOnly.image, 16 * 16) << "the icon's clear corners show the button";
  EXPECT_EQ(iconOnly.caption, 0);
  EXPECT_GE(withCaption.image, 16 * 16);
  EXPECT_GT(withCaption.caption, 20);

  EXPECT_EQ(alone.SetBitmap(nullptr), static_cast<HBITMAP>(bitmap));
  const Looks bare = LooksOf(&alone, 0xD02020u, "button-bitmap-removed");
  EXPECT_EQ(bare.image, 0);
  EXPECT_GT(bare.caption, 20);
  for (CButton* b : {&alone, &iconAlone, &beside}) b->DestroyWindow();
}

// A top-level window's big and small icon are the icons its display window carries (GTK's icon list, which
// the window manager shows); taking one away leaves the other, taking both leaves none.
TEST(ImageListGui, TopLevelWindowsCarryTheirIcons) {
  uitest::RecordingParent parent(200, 60, L"Window icons");
  auto filled = [](int size, uint32_t colour) {
    ImageData icon;
    icon.image.width = icon.image.height = size;
    icon.image.argb.assign(static_cast<size_t>(size * size), colour);
    return icon;
  };
  ImageData big = filled(32, 0xFFD02020u), small = filled(16, 0xFF2040D0u);
  auto shownSizes = [&parent] {
    std::vector<std::pair<int, uint32_t>> sizes;  // (width, first pixel), smallest first
    for (const amui::PixelImage& icon : amui::WindowIcons(parent.m_hWnd)) {
      EXPECT_EQ(icon.width, icon.height);
      sizes.emplace_back(icon.width, icon.argb.empty() ? 0u : icon.argb[0]);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
  };
  EXPECT_TRUE(shownSizes().empty());
  parent.SetIcon(&big, TRUE);
  parent.SetIcon(&small, FALSE);
  EXPECT_EQ(shownSizes(), (std::vector<std::pair<int, uint32_t>>{{16, 0xFF2040D0u}, {32, 0xFFD02020u}}));
  EXPECT_FALSE(uitest::Screenshot(&parent, "window-icons").empty());
  parent.SetIcon(nullptr, FALSE);
  EXPECT_EQ(shownSizes(), (std::vector<std::pair<int, uint32_t>>{{32, 0xFFD02020u}}));
  parent.SetIcon(nullptr, TRUE);
  EXPECT_TRUE(shownSizes().empty());
}

}  // namespace

// Image lists on a real display: a report list showing each row's image from its small image list, as the
// mail relay page shows the relay kinds.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/AfxWin.h"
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

}  // namespace

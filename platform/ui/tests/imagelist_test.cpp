// Image lists without a display: strips cut into images, the mask colour and mask bitmaps made transparent
// (only with ILC_MASK), icons scaled, removal, drawing into a DC, and a list control's image lists.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CListCtrl.h"

namespace {

const uint32_t kGrey = 0xFFC0C0C0u;  // the mask colour RGB(192, 192, 192) as a pixel
const uint32_t kRed = 0xFFFF0000u;
const uint32_t kBlue = 0xFF0000FFu;

// A strip of `count` 4x2 images: image n is red, its top-left pixel grey; the last image is blue.
void MakeStrip(CBitmap& strip, int count) {
  std::vector<uint32_t> bits(static_cast<size_t>(4 * count * 2), kRed);
  for (int n = 0; n < count; ++n) bits[static_cast<size_t>(n * 4)] = kGrey;
  for (int y = 0; y < 2; ++y) {
    for (int x = 1; x < 4; ++x) bits[static_cast<size_t>(y * 4 * count + (count - 1) * 4 + x)] = kBlue;
  }
  strip.CreateBitmap(4 * count, 2, 1, 32, bits.data());
}

TEST(ImageList, StripsAreCutAndMasked) {
  CImageList images;
  ASSERT_TRUE(images.Create(4, 2, ILC_COLOR8 | ILC_MASK, 4, 1));
  CBitmap strip;
  MakeStrip(strip, 3);
  EXPECT_EQ(images.Add(&strip, RGB(192, 192, 192)), 0);
  EXPECT_EQ(images.Add(&strip, RGB(192, 192, 192)), 3);  // the index of the first image added
  EXPECT_EQ(images.GetImageCount(), 6);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 2);

  amui::SoftwareDc* surface = new amui::SoftwareDc(40, 10);
  CDC dc{std::unique_ptr<amui::DcBackend>(surface)};
  dc.FillSolidRect(0, 0, 40, 10, RGB(255, 255, 255));
  EXPECT_TRUE(images.Draw(&dc, 0, CPoint(0, 0), ILD_NORMAL));
  EXPECT_TRUE(images.Draw(&dc, 2, CPoint(10, 0), ILD_NORMAL));
  EXPECT_FALSE(images.Draw(&dc, 6, CPoint(20, 0), ILD_NORMAL));
  EXPECT_EQ(surface->PixelAt(0, 0), RGB(255, 255, 255));  // masked out
  EXPECT_EQ(surface->PixelAt(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(surface->PixelAt(12, 1), RGB(0, 0, 255));

  EXPECT_TRUE(images.Remove(0));
  EXPECT_EQ(images.GetImageCount(), 5);
  EXPECT_FALSE(images.Remove(5));
  EXPECT_TRUE(images.Remove(-1));
  EXPECT_EQ(images.GetImageCount(), 0);
}

TEST(ImageList, MasksNeedIlcMaskAndIconsAreScaled) {
  CImageList plain;
  ASSERT_TRUE(plain.Create(4, 2, ILC_COLOR24, 1, 1));
  CBitmap strip;
  MakeStrip(strip, 1);
  ASSERT_EQ(plain.Add(&strip, RGB(192, 192, 192)), 0);
  amui::SoftwareDc* surface = new amui::SoftwareDc(10, 10);
  CDC dc{std::unique_ptr<amui::DcBackend>(surface)};
  plain.Draw(&dc, 0, CPoint(0, 0), ILD_NORMAL);
  EXPECT_EQ(surface->PixelAt(0, 0), RGB(192, 192, 192));  // no mask: the grey is drawn

  // A mask bitmap's white pixels are transparent.
  CImageList masked;
  ASSERT_TRUE(masked.Create(4, 2, ILC_COLOR24 | ILC_MASK, 1, 1));
  std::vector<uint32_t> maskBits(8, 0xFF000000u);
  maskBits[1] = 0xFFFFFFFFu;
  CBitmap mask;
  mask.CreateBitmap(4, 2, 1, 32, maskBits.data());
  ASSERT_EQ(masked.Add(&strip, &mask), 0);
  dc.FillSolidRect(0, 0, 10, 10, RGB(0, 255, 0));
  masked.Draw(&dc, 0, CPoint(0, 0), ILD_NORMAL);
  EXPECT_EQ(surface->PixelAt(0, 0), RGB(192, 192, 192));
  EXPECT_EQ(surface->PixelAt(1, 0), RGB(0, 255, 0));

  // A 2x1 icon grows to the list's 4x2 images.
  ImageData icon;
  icon.image.width = 2;
  icon.image.height = 1;
  icon.image.argb = {kRed, kBlue};
  EXPECT_EQ(masked.Add(&icon), 1);
  dc.FillSolidRect(0, 0, 10, 10, RGB(0, 0, 0));
  masked.Draw(&dc, 1, CPoint(0, 0), ILD_NORMAL);
  EXPECT_EQ(surface->PixelAt(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(surface->PixelAt(2, 0), RGB(0, 0, 255));
  EXPECT_EQ(masked.Replace(0, &icon), 0);
  EXPECT_EQ(masked.Replace(5, &icon), -1);
}

TEST(ImageList, AListControlKeepsItsListsWithoutOwningThem) {
  CWnd parent;
  parent.CreateEx(0, L"ListParent", L"", WS_POPUP, RECT{0, 0, 200, 100}, nullptr, 0);
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | LVS_REPORT, RECT{0, 0, 200, 100}, &parent, 10));
  CImageList small;
  small.Create(16, 16, ILC_COLOR8 | ILC_MASK, 4, 1);
  EXPECT_EQ(list.SetImageList(&small, LVSIL_SMALL), nullptr);
  EXPECT_EQ(list.GetImageList(LVSIL_SMALL)->m_hImageList, small.m_hImageList);
  EXPECT_EQ(list.GetImageList(LVSIL_NORMAL), nullptr);
  CImageList other;
  other.Create(16, 16, ILC_COLOR8, 1, 1);
  EXPECT_EQ(list.SetImageList(&other, LVSIL_SMALL)->m_hImageList, small.m_hImageList);
  list.InsertItem(0, L"192.168.10.1", 2);
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = 0;
  ASSERT_TRUE(list.GetItem(&item));
  EXPECT_EQ(item.iImage, 2);
  list.DestroyWindow();
  EXPECT_EQ(other.GetImageCount(), 0);  // still there: the list did not own it
}

}  // namespace

// The footer rule's images: from the bundle, else drawn.
#include "footerplugin/FooterImages.h"

#include <cstdint>
#include <vector>

#include "footerplugin/FooterResources.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/Gdi.h"

namespace {

constexpr uint32_t kMagenta = 0xFFFF00FFu;  // ARGB of the mask colour
constexpr uint32_t kPaper = 0xFFFFFFFFu;
constexpr uint32_t kEdge = 0xFF606060u;
constexpr uint32_t kLine = 0xFFA0A0A0u;
constexpr uint32_t kFooterBand = 0xFF2060C0u;

// A sheet of paper with text lines and a coloured band at its foot, size x size, on the mask colour.
std::vector<uint32_t> DrawRuleImage(int size) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, kMagenta);
  const int left = size / 8;
  const int right = size - 1 - size / 8;
  const int top = 0;
  const int bottom = size - 1;
  const int band = bottom - size / 4;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      uint32_t colour = kPaper;
      if (x == left || x == right || y == top || y == bottom) colour = kEdge;
      else if (y >= band) colour = kFooterBand;
      else if (y % 3 == 0 && y > top + 1 && x > left + 1 && x < right - 1) colour = kLine;
      pixels[static_cast<size_t>(y) * size + x] = colour;
    }
  }
  return pixels;
}

}  // namespace

BOOL LoadFooterImageStrip(UINT id, CBitmap& bitmap) {
  if (id != IDB_FOOTER_LARGE && id != IDB_FOOTER_SMALL) return FALSE;
  bitmap.DeleteObject();
  if (amFooterResources() != nullptr) {
    if (HBITMAP loaded = LoadBitmapW(amFooterResources(), MAKEINTRESOURCEW(id))) return bitmap.Attach(loaded);
  }
  const int size = id == IDB_FOOTER_LARGE ? 32 : 16;
  const std::vector<uint32_t> pixels = DrawRuleImage(size);
  return bitmap.CreateBitmap(size, size, 1, 32, pixels.data());
}

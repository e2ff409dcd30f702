// Image lists: cutting strips into images, masks, icons scaled to size, and drawing.
#include "platform/ui/CImageList.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/ui/AfxWin.h"

// ImageListData holds the list's size, flags, background colour and images, and the ImageList_
// functions work on it through its handle. AddStrip cuts bitmaps into images of the list's size,
// and Scaled fits icons to that size. ImageList_Draw paints the background colour and then hands
// the image to the DC's backend. CImageList owns the handle it creates or attaches and destroys it
// in its destructor, except for the wrappers made by FromHandle, which detach before they are
// deleted.
IMPLEMENT_DYNAMIC(CImageList, CObject)

namespace {

// Puts the colour's red, green and blue into the low 24 bits in 0xRRGGBB order, so it can be
// compared with a pixel once the pixel's alpha is masked off.
uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Cuts a strip into images of the list's size; a strip narrower than one image gives one image.
int AddStrip(HIMAGELIST list, const amui::PixelImage& strip, const amui::PixelImage* mask, COLORREF maskColor,
             bool useColor) {
  if (list == nullptr || strip.width <= 0 || strip.height <= 0) return -1;
  int first = static_cast<int>(list->images.size());
  // Example: a strip 48 wide in a list 16 wide gives 3 images. A strip 20 wide gives 1, dropping
  // the last 4 columns. A strip 10 wide gives 1 image whose columns 10 to 15 stay zero.
  int count = std::max(1, strip.width / list->cx);
  bool masked = (list->flags & ILC_MASK) != 0;
  for (int n = 0; n < count; ++n) {
    amui::PixelImage image;
    image.width = list->cx;
    image.height = list->cy;
    // The zero fill leaves every pixel the strip does not cover fully transparent black.
    image.argb.assign(static_cast<size_t>(list->cx) * list->cy, 0);
    for (int y = 0; y < list->cy && y < strip.height; ++y) {
      for (int x = 0; x < list->cx && n * list->cx + x < strip.width; ++x) {
        size_t from = static_cast<size_t>(y) * strip.width + n * list->cx + x;
        uint32_t p = strip.argb[from];
        bool clear = false;
        if (masked && useColor) clear = (p & 0xFFFFFFu) == Rgb(maskColor);
        // When both tests run, the mask bitmap's answer wins over the colour's. In practice
        // AddMasked passes a colour and no mask, and Add passes a mask and no colour. Mask pixels
        // past the mask's end keep the colour result. Without ILC_MASK, nothing is cleared.
        if (masked && mask != nullptr && from < mask->argb.size()) clear = (mask->argb[from] & 0xFFFFFFu) == 0xFFFFFFu;
        // A cleared pixel keeps its RGB with alpha 0; every other pixel is forced to alpha 0xFF,
        // so any alpha in the strip is ignored.
        image.argb[static_cast<size_t>(y) * list->cx + x] = clear ? (p & 0xFFFFFFu) : (p | 0xFF000000u);
      }
    }
    list->images.push_back(std::move(image));
  }
  // Images are appended, so this is the index of the first new one.
  return first;
}

// Nearest-pixel scaling of an icon to the list's size.
amui::PixelImage Scaled(const amui::PixelImage& icon, int cx, int cy) {
  amui::PixelImage image;
  image.width = cx;
  image.height = cy;
  image.argb.assign(static_cast<size_t>(cx) * cy, 0);
  // An empty icon yields a fully transparent image of the list's size.
  if (icon.width <= 0 || icon.height <= 0) return image;
  for (int y = 0; y < cy; ++y) {
    for (int x = 0; x < cx; ++x) {
      // Nearest-pixel mapping: for a 32x32 icon in a 16x16 list, target x = 5 reads source x = 10.
      // Source indices stay below the icon's size because x < cx and y < cy.
      image.argb[static_cast<size_t>(y) * cx + x] =
          icon.argb[static_cast<size_t>(y * icon.height / cy) * icon.width + x * icon.width / cx];
    }
  }
  return image;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  // A null handle makes every later ImageList_ call fail with -1 or FALSE.
  if (cx <= 0 || cy <= 0) return nullptr;
  // The initial and grow counts are not used; the vector grows as needed.
  auto* list = new ImageListData;
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  // Deleting null does nothing, and the return value reports whether there was a list.
  delete list;
  return list != nullptr;
}

int ImageList_GetImageCount(HIMAGELIST list) { return list != nullptr ? static_cast<int>(list->images.size()) : 0; }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (list == nullptr) return FALSE;
  if (cx != nullptr) *cx = list->cx;
  if (cy != nullptr) *cy = list->cy;
  return TRUE;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask) {
  return bitmap == nullptr ? -1 : AddStrip(list, bitmap->image, nullptr, mask, true);
}

int ImageList_Add(HIMAGELIST list, HBITMAP bitmap, HBITMAP mask) {
  return bitmap == nullptr ? -1 : AddStrip(list, bitmap->image, mask != nullptr ? &mask->image : nullptr, 0, false);
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  // -1 appends; any other index must name an existing image, which is then replaced in place.
  if (list == nullptr || icon == nullptr || index < -1 || index >= static_cast<int>(list->images.size())) return -1;
  amui::PixelImage image = Scaled(icon->image, list->cx, list->cy);
  if (index == -1) {
    list->images.push_back(std::move(image));
    return static_cast<int>(list->images.size()) - 1;
  }
  list->images[static_cast<size_t>(index)] = std::move(image);
  return index;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  if (list == nullptr) return FALSE;
  if (index == -1) {
    list->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  list->images.erase(list->images.begin() + index);
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  if (list == nullptr || dc == nullptr || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  // The background colour is painted only when it is set and ILD_TRANSPARENT is absent; the image
  // is then drawn over it.
  if (list->bkColor != CLR_NONE && !(style & ILD_TRANSPARENT)) {
    dc->FillSolidRect(x, y, list->cx, list->cy, list->bkColor);
  }
  // A DC without a backend draws nothing but still returns TRUE.
  if (amui::DcBackend* backend = dc->Backend()) {
    backend->Image(list->images[static_cast<size_t>(index)], x, y, list->cx, list->cy, false);
  }
  return TRUE;
}

CImageList::~CImageList() { DeleteImageList(); }

CImageList* CImageList::FromHandle(HIMAGELIST list) {
  if (list == nullptr) return nullptr;
  struct Release {
    void operator()(CImageList* wrapper) const {
      wrapper->Detach();  // borrowed
      delete wrapper;
    }
  };
  // One wrapper per handle, kept for the life of the process and reused on later calls with its
  // handle refreshed. Its deleter detaches before deleting, so the wrapper never destroys the
  // list.
  static std::map<HIMAGELIST, std::unique_ptr<CImageList, Release>> wrappers;
  auto& slot = wrappers[list];
  if (!slot) slot.reset(new CImageList);
  slot->m_hImageList = list;
  return slot.get();
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // Any list this object held is destroyed first.
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  CBitmap strip;
  if (!strip.LoadBitmap(bitmapId)) return FALSE;
  BITMAP info{};
  strip.GetBitmap(&info);
  // The height comes from the bitmap. ILC_MASK is set only when a mask colour is given, and Add
  // then clears the pixels of that colour.
  if (!Create(cx, info.bmHeight, ILC_COLOR24 | (mask != CLR_NONE ? ILC_MASK : 0u), 0, grow)) return FALSE;
  return Add(&strip, mask) >= 0;
}

BOOL CImageList::Attach(HIMAGELIST list) {
  if (list == nullptr) return FALSE;
  // An attached list is owned from then on: DeleteImageList and the destructor will destroy it.
  m_hImageList = list;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}

BOOL CImageList::DeleteImageList() {
  if (m_hImageList == nullptr) return FALSE;
  // Detaching first leaves m_hImageList null before the list is destroyed.
  ImageList_Destroy(Detach());
  return TRUE;
}

int CImageList::Add(CBitmap* bitmap, CBitmap* mask) {
  return bitmap == nullptr ? -1
                           : ImageList_Add(m_hImageList, static_cast<HBITMAP>(bitmap->m_hObject),
                                           mask != nullptr ? static_cast<HBITMAP>(mask->m_hObject) : nullptr);
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
  return bitmap == nullptr ? -1 : ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(bitmap->m_hObject), mask);
}

int CImageList::Add(HICON icon) { return ImageList_ReplaceIcon(m_hImageList, -1, icon); }
int CImageList::Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
BOOL CImageList::Remove(int index) { return ImageList_Remove(m_hImageList, index); }
int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }

COLORREF CImageList::SetBkColor(COLORREF color) {
  if (m_hImageList == nullptr) return CLR_NONE;
  COLORREF previous = m_hImageList->bkColor;
  m_hImageList->bkColor = color;
  return previous;
}

COLORREF CImageList::GetBkColor() const { return m_hImageList != nullptr ? m_hImageList->bkColor : CLR_NONE; }

BOOL CImageList::Draw(CDC* dc, int image, POINT point, UINT style) {
  return ImageList_Draw(m_hImageList, image, dc, point.x, point.y, style);
}

// CImageList: images of one size kept in order, added from bitmap strips (cut into images of the list's
// width; with ILC_MASK the mask colour or a mask bitmap's white pixels become transparent) or from icons
// (scaled to the list's size), drawn by index into a DC. List and tree controls show their rows' images from
// one; the list does not own it.
#pragma once

#include <vector>

#include "platform/afx/CObject.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Gdi.h"

struct ImageListData {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  COLORREF bkColor = 0xFFFFFFFFu;  // CLR_NONE
  std::vector<amui::PixelImage> images;
};
typedef ImageListData* HIMAGELIST;

#define ILC_MASK 0x1u
#define ILC_COLOR 0x0u
#define ILC_COLORDDB 0xFEu
#define ILC_COLOR4 0x4u
#define ILC_COLOR8 0x8u
#define ILC_COLOR16 0x10u
#define ILC_COLOR24 0x18u
#define ILC_COLOR32 0x20u
#define ILD_NORMAL 0x0u
#define ILD_TRANSPARENT 0x1u
#define ILD_BLEND50 0x4u
#define ILD_SELECTED ILD_BLEND50
#define ILD_FOCUS 0x2u
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask);
int ImageList_Add(HIMAGELIST list, HBITMAP bitmap, HBITMAP mask);
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)
BOOL ImageList_Remove(HIMAGELIST list, int index);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

class CImageList : public CObject {
 public:
  DECLARE_DYNAMIC(CImageList)
  CImageList() = default;
  ~CImageList() override;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  // A wrapper for a list nobody attached (kept for the process, never owning the list).
  static CImageList* FromHandle(HIMAGELIST list);

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // From the bitmap resource of the resource module: a strip of images `cx` wide, masked with `mask`.
  BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();
  BOOL DeleteImageList();

  // The index of the first image added; -1 on failure.
  int Add(CBitmap* bitmap, CBitmap* mask);
  int Add(CBitmap* bitmap, COLORREF mask);
  int Add(HICON icon);
  int Replace(int index, HICON icon);
  BOOL Remove(int index);  // -1 removes all
  int GetImageCount() const;
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const;
  BOOL Draw(CDC* dc, int image, POINT point, UINT style);
};

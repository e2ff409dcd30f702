// A page-like owner window for grid tests, which records every grid notification it receives, and a grid that
// records the pointer messages it gets.
#pragma once

#include <tuple>
#include <vector>

#include "Common/Gui/GridCtrl/GridCtrl.h"

using GridRecord = std::tuple<int, int, int>;  // code, row, column

class GridOwner : public CWnd {
 public:
  GridOwner() { CreateEx(0, L"Page", L"", WS_POPUP, RECT{0, 0, 500, 300}, nullptr, 0); }
  std::vector<GridRecord> got;
  HWND from = nullptr;
  UINT_PTR fromId = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* record = reinterpret_cast<NM_GRIDVIEW*>(lParam);
      got.emplace_back(static_cast<int>(record->hdr.code), record->iRow, record->iColumn);
      from = record->hdr.hwndFrom;
      fromId = record->hdr.idFrom;
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// A grid that records the pointer messages it gets, in either form.
struct PointerGrid : CGridCtrl {
  PointerGrid() : CGridCtrl(1, 3, 1, 0) {}
  struct Seen { UINT message; WPARAM wParam; POINT point; };
  std::vector<Seen> seen;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
      case WM_NCMOUSEMOVE: case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN:
        seen.push_back(Seen{message, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}});
        break;
      default: break;
    }
    return CGridCtrl::WindowProc(message, wParam, lParam);
  }
};

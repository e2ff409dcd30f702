// A page-like owner window for grid tests: records every grid notification it receives.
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

// Dialog templates: resource-script DIALOGEX text kept in a bundle as DIALOG/<id>, parsed into the dialog's
// frame and its controls in dialog units. A line the parser cannot read is an error that names the resource
// and the line.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace amui {

struct DialogItem {
  std::wstring className;  // canonical ("Button", "Static", ...) or the custom class as written
  std::wstring text;       // caption; for ICON/bitmap statics the image name ("#700" for a number)
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

struct DialogTemplate {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::wstring caption;
  std::wstring fontFace = L"MS Shell Dlg";
  int pointSize = 8;
  int weight = 400;
  bool italic = false;
  std::wstring menu;
  std::vector<DialogItem> items;
};

// Parses template text; on failure returns false with "<resource> line <n>: <what>" in `error`.
bool ParseDialogTemplate(const std::wstring& text, const std::wstring& resourceName, DialogTemplate& out,
                         std::wstring& error);
// DIALOG/<name> of a bundle, parsed; the error says why when it is missing or bad.
bool LoadDialogTemplate(HINSTANCE module, LPCWSTR name, DialogTemplate& out, std::wstring& error);
// The value of a style name of the resource script ("WS_TABSTOP", "BS_OWNERDRAW"...); false when unknown.
bool StyleValue(const std::wstring& name, DWORD& value);
// Dialog units to pixels with the font's base units.
RECT DialogUnitsToPixels(int x, int y, int cx, int cy, SIZE baseUnits);

}  // namespace amui

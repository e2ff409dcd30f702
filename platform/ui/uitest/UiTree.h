// uitest for tree views: find an item by its path of texts, read the selection and the outline, and click an
// item's label, state image (a check box) or expand button as a person would (the same press the display
// sends, so the owner's own handler and the parent's notifications run). A missing item or a disabled or
// hidden tree fails the test.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/CTreeCtrl.h"

namespace uitest {

// The item reached by following `path` from the top level, each step the first child with that text.
HTREEITEM TreeItem(CWnd* root, int id, const std::vector<std::wstring>& path);
HTREEITEM TreeSelection(CWnd* root, int id);
// Every item's text, indented by two spaces a level, in tree order (collapsed branches included).
std::vector<std::wstring> TreeOutline(CWnd* root, int id);
// A press on the item's part; the item is scrolled into view first (its branch expanded).
void ClickTreeItem(CWnd* root, int id, HTREEITEM item, amui::TreePart part = amui::TreePart::Label);
// Selects the item by a press on its label; true when the selection moved there (the parent may refuse).
bool SelectTreeItem(CWnd* root, int id, const std::vector<std::wstring>& path);

}  // namespace uitest

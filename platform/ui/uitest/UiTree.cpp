// uitest's tree view access: items by path, and presses on an item's parts through the layer's input.
#include "platform/ui/uitest/UiTree.h"

#include <gtest/gtest.h>

#include "platform/ui/WindowClasses.h"
#include "platform/ui/uitest/UiTest.h"
#include "platform/win/Utf8.h"

namespace uitest {
namespace {

// Gives the tree view control `id` under `root`; it gives null when Find returns no window, and a
// window of any other class fails the test and also gives null.
CTreeCtrl* TreeOf(CWnd* root, int id) {
  HWND h = Find(root, id);
  if (h == nullptr) return nullptr;
  if (h->className != L"SysTreeView32") {
    ADD_FAILURE() << "control " << id << " is not a tree view";
    return nullptr;
  }
  return static_cast<CTreeCtrl*>(CWnd::FromHandle(h));
}

// Joins the path's texts with " > " for failure messages, so {L"A", L"B"} reads "A > B", converted
// to UTF-8 for the gtest stream.
std::string Joined(const std::vector<std::wstring>& path) {
  std::wstring all;
  for (const auto& step : path) all += (all.empty() ? L"" : L" > ") + step;
  return amwin::ToUtf8(all);
}

}  // namespace

// An empty path gives null without a failure, because the loop never runs and `item` stays null.
HTREEITEM TreeItem(CWnd* root, int id, const std::vector<std::wstring>& path) {
  CTreeCtrl* tree = TreeOf(root, id);
  if (tree == nullptr) return nullptr;
  HTREEITEM item = nullptr;
  for (const auto& step : path) {
    // The first step searches the top level (TVI_ROOT); each later step searches the children of
    // the item the previous step found.
    HTREEITEM child = tree->GetChildItem(item == nullptr ? TVI_ROOT : item);
    while (child != nullptr && tree->GetItemText(child) != CString(step.c_str())) child = tree->GetNextSiblingItem(child);
    // The failure names the whole path rather than the step that missed.
    if (child == nullptr) {
      ADD_FAILURE() << "tree " << id << " has no item " << Joined(path);
      return nullptr;
    }
    item = child;
  }
  return item;
}

HTREEITEM TreeSelection(CWnd* root, int id) {
  CTreeCtrl* tree = TreeOf(root, id);
  return tree != nullptr ? tree->GetSelectedItem() : nullptr;
}

std::vector<std::wstring> TreeOutline(CWnd* root, int id) {
  CTreeCtrl* tree = TreeOf(root, id);
  return tree != nullptr ? amui::TreeOutline(tree->m_hWnd) : std::vector<std::wstring>{};
}

// A null item returns quietly, since TreeItem has already failed the test when it gave one.
void ClickTreeItem(CWnd* root, int id, HTREEITEM item, amui::TreePart part) {
  CTreeCtrl* tree = TreeOf(root, id);
  if (tree == nullptr || item == nullptr) return;
  if (!IsWindowEnabled(tree->m_hWnd) || !IsWindowVisible(tree->m_hWnd)) {
    ADD_FAILURE() << "click refused: tree " << id << " is disabled or hidden";
    return;
  }
  // Runs before the point is looked up, because the point is computed from where the item is
  // shown.
  tree->EnsureVisible(item);
  POINT p{};
  if (!amui::TreeItemPoint(tree->m_hWnd, item, part, p)) {
    ADD_FAILURE() << "tree " << id << ": the item has no such part to click";
    return;
  }
  amui::InputMouse(tree->m_hWnd, WM_LBUTTONDOWN, p, MK_LBUTTON);
  // The handler of the press may destroy the tree, so the release is sent only to a window that is
  // still alive.
  if (amui::IsLiveWindow(tree->m_hWnd)) amui::InputMouse(tree->m_hWnd, WM_LBUTTONUP, p, 0);
  Pump(10);
}

bool SelectTreeItem(CWnd* root, int id, const std::vector<std::wstring>& path) {
  HTREEITEM item = TreeItem(root, id, path);
  if (item == nullptr) return false;
  ClickTreeItem(root, id, item, amui::TreePart::Label);
  // A click counts only if the selection actually moved to the item.
  return TreeSelection(root, id) == item;
}

}  // namespace uitest

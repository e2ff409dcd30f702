// The page registry without a display: a page created by its class name gets the row's data when the types
// fit (integers of any width), nothing and a trace when they do not, and links run only when registered.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "family/qelplatform/Tracer.h"
#include "monitor/core/SettingsPageRegistry.h"
#include "platform/ui/CWnd.h"

namespace {

class FolderPage : public CWnd {
 public:
  void SetData(const CString& folder, BOOL editable) {
    m_folder = folder;
    m_editable = editable;
    ++m_calls;
  }
  CString m_folder;
  BOOL m_editable = -1;
  int m_calls = 0;
};

SettingsPageRegistration<FolderPage> folderPage("FolderPage", &FolderPage::SetData);

void Link(CWnd* from, CWnd* to) { static_cast<FolderPage*>(from)->m_folder = static_cast<FolderPage*>(to)->m_folder; }

std::string TraceText() {
  std::ifstream in(Tracer::GetInstance().GetFilePath());
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(PageRegistry, DataReachesThePageWhenItFits) {
  std::unique_ptr<CWnd> page(CreateSettingsPage("FolderPage"));
  ASSERT_NE(nullptr, page);
  auto* folder = static_cast<FolderPage*>(page.get());
  EXPECT_TRUE(SetSettingsPageData("FolderPage", page.get(), CString(L"/var/mail"), uint32_t{1}));
  EXPECT_EQ(CString(L"/var/mail"), folder->m_folder);
  EXPECT_EQ(1, folder->m_editable);
  // Not the SetData's types: nothing reaches the page, and the builder's fault is traced.
  EXPECT_FALSE(SetSettingsPageData("FolderPage", page.get(), uint32_t{1}, CString(L"/var/mail")));
  EXPECT_FALSE(SetSettingsPageData("FolderPage", page.get(), CString(L"/tmp")));
  EXPECT_EQ(1, folder->m_calls);
  EXPECT_NE(std::string::npos, TraceText().find("SetData of FolderPage does not take the data of its settings row"));
  // A class nobody registered: no page, no data.
  EXPECT_EQ(nullptr, CreateSettingsPage("CNotBuiltYet"));
  EXPECT_EQ(nullptr, SettingsPageRuntimeClass("CNotBuiltYet"));
  EXPECT_FALSE(SetSettingsPageData("CNotBuiltYet", page.get(), 1));
  // A class without run-time class information of its own is created by the registration, not by name.
  EXPECT_EQ(nullptr, SettingsPageRuntimeClass("FolderPage"));
}

TEST(PageRegistry, LinksRunOnlyWhenRegistered) {
  FolderPage a, b;
  b.m_folder = L"/from/b";
  EXPECT_FALSE(LinkSettingsPages("FolderPage", &a, "OtherPage", &b));
  {
    SettingsPageLinkRegistration link("FolderPage", "OtherPage", Link);
    EXPECT_TRUE(LinkSettingsPages("FolderPage", &a, "OtherPage", &b));
    EXPECT_EQ(CString(L"/from/b"), a.m_folder);
    EXPECT_FALSE(LinkSettingsPages("FolderPage", &a, "OtherPage", nullptr));
  }
  EXPECT_FALSE(LinkSettingsPages("FolderPage", &a, "OtherPage", &b));  // gone with its registration
}

}  // namespace

// The settings tree's pages found by class name. The page builders (CSMTPConfigGUI) know each row's class
// name and what its SetData gets, but not the page classes, which live in the page libraries built on top of
// this one. A page library registers each page class once, with its SetData:
//
//     static SettingsPageRegistration<CSMTPDlg> registration("CSMTPDlg", &CSMTPDlg::SetData);
//
// and a builder creates the row's page by name and hands it the row's data (SetSettingsPageData): the types
// the builder passes must be the parameter types of the registered SetData (integers may differ in width and
// sign; a page of another row is passed as CWnd*); a mismatch is traced and the page gets no data. A row whose class nobody registered
// becomes a record with its caption only. Pages that consult each other register a link under both class
// names (RegisterSettingsPageLink). The registry is process-wide, as the class library's own class registry.
//
// A page library's registrations run when its object files are loaded: the library that exports the entry
// points links the page libraries whole (see monitor/CMakeLists.txt).
#pragma once

#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <cstddef>
#include <utility>

#include "platform/afx/CString.h"
#include "platform/ui/UiTypes.h"
#include "platform/win/WinTypes.h"

class CWnd;
struct CRuntimeClass;

using SettingsPageLink = void (*)(CWnd* from, CWnd* to);

namespace settingspages {

// What a registration gives for one class: a new page object (owned by the caller), its run-time class when it
// has one (for the settings dialog's AddPage), and its SetData behind the tuple of its parameter types.
struct PageClass {
  std::function<CWnd*()> create;
  CRuntimeClass* runtimeClass = nullptr;
  std::type_index dataTypes = typeid(void);
  std::function<void(CWnd* page, const void* arguments)> setData;
};

void Register(const std::string& className, PageClass pageClass);
void Unregister(const std::string& className);
// Null when no class of that name is registered.
const PageClass* Find(const std::string& className);
// Traces that a row's data does not fit the registered SetData.
void TraceMismatch(const std::string& className);

}  // namespace settingspages

namespace settingspages {
// How a value travels from a builder to a SetData: integers of any width as long long (a word may be declared
// DWORD, int or BOOL), everything else as its own type.
template <class T>
using Carried = std::conditional_t<std::is_integral_v<std::decay_t<T>>, long long, std::decay_t<T>>;
}  // namespace settingspages

template <class Page>
class SettingsPageRegistration {
 public:
  template <class Result, class... Args>
  SettingsPageRegistration(const char* className, Result (Page::*setData)(Args...)) : m_name(className) {
    settingspages::PageClass pageClass;
    pageClass.create = [] { return static_cast<CWnd*>(new Page); };
    pageClass.runtimeClass = RuntimeClassOf(0);
    pageClass.dataTypes = typeid(std::tuple<settingspages::Carried<Args>...>);
    pageClass.setData = [setData](CWnd* page, const void* arguments) {
      const auto& values = *static_cast<const std::tuple<settingspages::Carried<Args>...>*>(arguments);
      Call(static_cast<Page*>(page), setData, values, std::index_sequence_for<Args...>{});
    };
    settingspages::Register(m_name, std::move(pageClass));
  }
  ~SettingsPageRegistration() { settingspages::Unregister(m_name); }
  SettingsPageRegistration(const SettingsPageRegistration&) = delete;
  SettingsPageRegistration& operator=(const SettingsPageRegistration&) = delete;

 private:
  template <class Result, class... Args, class Values, size_t... I>
  static void Call(Page* page, Result (Page::*setData)(Args...), const Values& values, std::index_sequence<I...>) {
    (page->*setData)(static_cast<Args>(std::get<I>(values))...);
  }
  // The class's run-time class when it declares one (DECLARE_DYNAMIC and friends), else null.
  template <class P = Page>
  static auto RuntimeClassOf(int) -> decltype(P::GetThisClass()) { return P::GetThisClass(); }
  static CRuntimeClass* RuntimeClassOf(...) { return nullptr; }

  std::string m_name;
};

// A new page of the registered class, owned by the caller; null when the class is not registered.
CWnd* CreateSettingsPage(const char* className);
// The registered class's run-time class (for CSettingsDialog::AddPage), null when unknown or it has none.
CRuntimeClass* SettingsPageRuntimeClass(const char* className);

// Calls the page's SetData with the row's data; false (traced) when the class is not registered or the data's
// types are not those of its SetData. A null page is left alone.
template <class... Args>
bool SetSettingsPageData(const char* className, CWnd* page, Args... arguments) {
  const settingspages::PageClass* pageClass = settingspages::Find(className);
  if (page == nullptr || pageClass == nullptr) return false;
  using Values = std::tuple<settingspages::Carried<Args>...>;
  if (pageClass->dataTypes != std::type_index(typeid(Values))) {
    settingspages::TraceMismatch(className);
    return false;
  }
  Values values(static_cast<settingspages::Carried<Args>>(arguments)...);
  pageClass->setData(page, &values);
  return true;
}

// Pages that consult each other: `link` gets the page of `fromClass` and the page of `toClass`. Registered by
// the library that knows both classes; LinkSettingsPages does nothing when no link is registered.
class SettingsPageLinkRegistration {
 public:
  SettingsPageLinkRegistration(const char* fromClass, const char* toClass, SettingsPageLink link);
  ~SettingsPageLinkRegistration();
  SettingsPageLinkRegistration(const SettingsPageLinkRegistration&) = delete;
  SettingsPageLinkRegistration& operator=(const SettingsPageLinkRegistration&) = delete;

 private:
  std::string m_from;
  std::string m_to;
};
bool LinkSettingsPages(const char* fromClass, CWnd* from, const char* toClass, CWnd* to);

// A link page (the "Email Connection Management" node): one button per page below it, and one extra link for
// a sender-authentication page. The builder fills it once the pages exist.
class CSettingsDialog;
class ISettingsLinkPage {
 public:
  virtual ~ISettingsLinkPage() = default;
  // Button `buttonId` opens `page`.
  virtual void AddButtonLink(UINT buttonId, CWnd* page) = 0;
  // The extra link, with its icon and texts; a second call changes nothing.
  virtual void AddPageLink(CWnd* page, HICON icon, const CString& title, const CString& description) = 0;
  virtual int GetLinkCount() const = 0;
};

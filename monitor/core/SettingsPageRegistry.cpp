// The process-wide tables of page classes and page links, by class name.
#include "monitor/core/SettingsPageRegistry.h"

#include <cstring>
#include <map>
#include <mutex>

#include "family/qelplatform/Tracer.h"
#include "platform/afx/CRuntimeClass.h"

namespace settingspages {
namespace {

// Both tables share one mutex, since registrations and lookups may come from different libraries'
// static objects as well as from the builders.
struct Tables {
  std::mutex mutex;
  std::map<std::string, PageClass> classes;
  std::map<std::pair<std::string, std::string>, SettingsPageLink> links;
};

Tables& TablesOf() {
  static Tables* tables = new Tables;  // outlives the registrations of every loaded library
  return *tables;
}

}  // namespace

void Register(const std::string& className, PageClass pageClass) {
  // A class that inherits its base's run-time class (no DECLARE_DYNAMIC of its own) is not created from it.
  if (pageClass.runtimeClass != nullptr && className != pageClass.runtimeClass->m_lpszClassName) {
    // The record keeps no run-time class, so SettingsPageRuntimeClass returns null for that name
    // while create still works.
    pageClass.runtimeClass = nullptr;
  }
  Tables& tables = TablesOf();
  std::lock_guard<std::mutex> lock(tables.mutex);
  // A second registration under the same name replaces the first.
  tables.classes[className] = std::move(pageClass);
}

void Unregister(const std::string& className) {
  Tables& tables = TablesOf();
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.classes.erase(className);
}

const PageClass* Find(const std::string& className) {
  Tables& tables = TablesOf();
  std::lock_guard<std::mutex> lock(tables.mutex);
  auto it = tables.classes.find(className);
  // The pointer is used after the lock is released. std::map keeps it valid until that name is
  // erased.
  return it == tables.classes.end() ? nullptr : &it->second;
}

void TraceMismatch(const std::string& className) {
  Tracer::TraceError("SetData of %s does not take the data of its settings row", className.c_str());
}

void RegisterLink(const std::string& from, const std::string& to, SettingsPageLink link) {
  Tables& tables = TablesOf();
  std::lock_guard<std::mutex> lock(tables.mutex);
  // The key is the ordered pair, so a link from A to B is separate from one from B to A.
  // Registering the same pair again replaces it.
  tables.links[{from, to}] = link;
}

void UnregisterLink(const std::string& from, const std::string& to) {
  Tables& tables = TablesOf();
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.links.erase({from, to});
}

SettingsPageLink FindLink(const std::string& from, const std::string& to) {
  Tables& tables = TablesOf();
  std::lock_guard<std::mutex> lock(tables.mutex);
  auto it = tables.links.find({from, to});
  // The function pointer is returned by value, so LinkSettingsPages calls it outside the lock.
  return it == tables.links.end() ? nullptr : it->second;
}

}  // namespace settingspages

CWnd* CreateSettingsPage(const char* className) {
  const settingspages::PageClass* pageClass = settingspages::Find(className);
  // A record with an empty create function yields null, like an unknown name.
  return pageClass != nullptr && pageClass->create ? pageClass->create() : nullptr;
}

CRuntimeClass* SettingsPageRuntimeClass(const char* className) {
  const settingspages::PageClass* pageClass = settingspages::Find(className);
  return pageClass != nullptr ? pageClass->runtimeClass : nullptr;
}

SettingsPageLinkRegistration::SettingsPageLinkRegistration(const char* fromClass, const char* toClass,
                                                           SettingsPageLink link)
    : m_from(fromClass), m_to(toClass) {
  // The names are copied into members so the destructor unregisters exactly this pair.
  settingspages::RegisterLink(m_from, m_to, link);
}

SettingsPageLinkRegistration::~SettingsPageLinkRegistration() { settingspages::UnregisterLink(m_from, m_to); }

bool LinkSettingsPages(const char* fromClass, CWnd* from, const char* toClass, CWnd* to) {
  SettingsPageLink link = settingspages::FindLink(fromClass, toClass);
  // Nothing is called when either page is missing or no link is registered for the pair in this
  // order.
  if (link == nullptr || from == nullptr || to == nullptr) return false;
  link(from, to);
  return true;
}

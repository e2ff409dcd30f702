// Stores the settings of one configuration node for the configuration objects, in the forms
// ConfigNodeReader reads: numbers and switches as integers, texts as texts, lists as lists of texts
// (items in their encoded form). Each value replaces the key's value; other keys of the node stay.
// A value the manager refuses throws ConfigException, so a failed store is never taken for success.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "family/sysconfig/DomainList.h"
#include "family/amsenderauth/EmailAuthenticationObjects.h"
#include "family/sysconfig/MailRoute.h"
#include "family/sysconfig/SendRetryParameters.h"
#include "family/sysconfig/StoredFolders.h"
#include "family/sysconfig/ThresholdAlertParams.h"

class DataManager;

class ConfigNodeWriter {
 public:
  // Throws ConfigException for a null manager.
  ConfigNodeWriter(DataManager* dataManager, const wchar_t* node);

  void value(const wchar_t* key, unsigned int number);
  void value(const wchar_t* key, bool flag);
  void value(const wchar_t* key, const std::wstring& text);
  // A folder as StoredFolders::toStore gives it.
  void path(const wchar_t* key, const std::wstring& folder, const StoredFolders& folders) {
    value(key, folders.toStore(key, folder));
  }
  void value(const wchar_t* key, const DomainList& values) { list(key, values); }
  void value(const wchar_t* key, const ThresholdAlertParams& params);
  void value(const wchar_t* key, const std::array<SendRetryParameters, 4>& stages);
  void value(const wchar_t* key, const std::map<std::wstring, std::vector<MailRoute>>& routes);
  void value(const wchar_t* key, const EmailAuthenticationObjects& objects);

  template <class Enum>
  void enumValue(const wchar_t* key, Enum number, unsigned int /*maxValue*/) {
    value(key, static_cast<unsigned int>(number));
  }

  // A list of items, each stored encoded.
  template <class Item>
  void value(const wchar_t* key, const std::vector<Item>& items) {
    std::vector<std::wstring> lines(items.size());
    for (size_t i = 0; i < items.size(); ++i) items[i].encode(lines[i]);
    list(key, lines);
  }

 private:
  void list(const wchar_t* key, const std::vector<std::wstring>& lines);
  void check(int result, const wchar_t* key) const;

  DataManager* m_dataManager;
  std::wstring m_node;
};

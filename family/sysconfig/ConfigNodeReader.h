// Reads the settings of one configuration node for the configuration objects. Every read leaves the
// target as it was (the object's default) when the key is absent or its value cannot be understood;
// such values and list items are traced, never thrown. Numbers and switches stored as text are read too,
// so a hand-written configuration file may quote them.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/DomainList.h"
#include "family/amsenderauth/EmailAuthenticationObjects.h"
#include "family/sysconfig/MailRoute.h"
#include "family/sysconfig/SendRetryParameters.h"
#include "family/sysconfig/StoredFolders.h"
#include "family/sysconfig/TLSDomain.h"
#include "family/sysconfig/ThresholdAlertParams.h"

class DataManager;
class IDataStore;

class ConfigNodeReader {
 public:
  // A null manager or a missing node reads nothing.
  ConfigNodeReader(const DataManager* dataManager, const wchar_t* node);

  void value(const wchar_t* key, unsigned int& out);
  void value(const wchar_t* key, bool& out);
  void value(const wchar_t* key, std::wstring& out);
  // A folder (see StoredFolders): its stored text recorded in `folders`, `out` the folder it names. An
  // absent key keeps `out` and its record.
  void path(const wchar_t* key, std::wstring& out, StoredFolders& folders);
  void value(const wchar_t* key, DomainList& out);
  // Keys key + "Enabled" and key + "Level".
  void value(const wchar_t* key, ThresholdAlertParams& out);
  void value(const wchar_t* key, std::array<SendRetryParameters, 4>& out);
  void value(const wchar_t* key, std::map<std::wstring, std::vector<MailRoute>>& out);
  void value(const wchar_t* key, EmailAuthenticationObjects& out);

  // An enumeration stored as its number; numbers above maxValue are refused.
  template <class Enum>
  void enumValue(const wchar_t* key, Enum& out, unsigned int maxValue) {
    unsigned int number = static_cast<unsigned int>(out);
    value(key, number);
    if (number <= maxValue) {
      out = static_cast<Enum>(number);
    } else {
      traceBad(key, std::to_wstring(number));
    }
  }

  // A list of encoded items (Item has a constructor from its encoded text).
  template <class Item>
  void value(const wchar_t* key, std::vector<Item>& out) {
    std::vector<std::wstring> lines;
    if (!list(key, lines)) return;
    std::vector<Item> items;
    for (const std::wstring& line : lines) decodeInto(key, line, items);
    out.swap(items);
  }

 private:
  // The key's texts; false when the key is absent or holds no texts (a traced mismatch).
  bool list(const wchar_t* key, std::vector<std::wstring>& out);
  template <class Item>
  void decodeInto(const wchar_t* key, const std::wstring& line, std::vector<Item>& items) {
    try {
      items.emplace_back(line);
    } catch (const ConfigException& e) {
      traceBad(key, line + L" (" + e.toString() + L")");
    }
  }
  // A TLS domain entry that cannot be read keeps its domain's TLS requirement (TLSDomain::FromRefused).
  void decodeInto(const wchar_t* key, const std::wstring& line, std::vector<TLSDomain>& items);
  void traceBad(const wchar_t* key, const std::wstring& text) const;

  IDataStore* m_store = nullptr;
  std::wstring m_node;
};

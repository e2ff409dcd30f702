// Reading one configuration node; see ConfigNodeReader.h.
#include "family/sysconfig/ConfigNodeReader.h"

#include "family/propstore/DataManager.h"
#include "family/qelplatform/Tracer.h"
#include "family/amsenderauth/EmailAuthenticationObjects.h"
#include "family/sysconfig/ItemCodec.h"
#include "family/sysconfig/MailRoute.h"
#include "family/sysconfig/SendRetryParameters.h"
#include "family/sysconfig/ThresholdAlertParams.h"

// m_store stays null when the manager is null or GetDataStore fails, and every later read then
// returns at its first check.
ConfigNodeReader::ConfigNodeReader(const DataManager* dataManager, const wchar_t* node) : m_node(node) {
  if (dataManager != nullptr && !dataManager->GetDataStore(node, m_store)) m_store = nullptr;
}

void ConfigNodeReader::value(const wchar_t* key, unsigned int& out) {
  IDataStoreData* data = nullptr;
  // An absent key returns without touching out, so the caller's default survives.
  if (m_store == nullptr || !m_store->GetData(key, data)) return;
  POSITION pos = nullptr;
  int number = 0;
  // An integer is tried first, and its bits are taken as unsigned, so a stored -1 reads as
  // 4294967295.
  if (data->GetInt(pos, number) > 0) {
    out = static_cast<unsigned int>(number);  // stored as the 32-bit pattern of the unsigned value
    return;
  }
  // Text is tried only when no integer was read, with pos reset so the string read starts afresh.
  CString text;
  pos = nullptr;
  // A parse failure is swallowed here and falls through to the trace below with out unchanged,
  // just like a value that is neither number nor text.
  try {
    if (data->GetString(pos, text) > 0) {
      out = sysconfig::ParseUInt(text.GetStdString(), key);
      return;
    }
  } catch (const ConfigException&) {
  }
  traceBad(key, text.GetStdString());
}

void ConfigNodeReader::value(const wchar_t* key, bool& out) {
  IDataStoreData* data = nullptr;
  if (m_store == nullptr || !m_store->GetData(key, data)) return;
  POSITION pos = nullptr;
  // A stored boolean wins. Otherwise a quoted switch is parsed from text by ParseBool.
  if (data->GetBool(pos, out) > 0) return;
  CString text;
  pos = nullptr;
  try {
    if (data->GetString(pos, text) > 0) {
      out = sysconfig::ParseBool(text.GetStdString(), key);
      return;
    }
  } catch (const ConfigException&) {
  }
  traceBad(key, text.GetStdString());
}

void ConfigNodeReader::value(const wchar_t* key, std::wstring& out) {
  IDataStoreData* data = nullptr;
  if (m_store == nullptr || !m_store->GetData(key, data)) return;
  POSITION pos = nullptr;
  CString text;
  if (data->GetString(pos, text) > 0) {
    out = text.GetStdString();
  } else if (data->GetType() == IDataStoreData::dtString) {
    out.clear();  // stored as an emptied list: configured empty
  } else {
    traceBad(key, L"(not a text)");
  }
}

void ConfigNodeReader::path(const wchar_t* key, std::wstring& out, StoredFolders& folders) {
  // The current folder is first turned into its stored form, so when the key is absent, remember
  // records that same text and out still names the same folder.
  std::wstring stored = folders.toStore(key, out);
  value(key, stored);
  out = folders.remember(key, stored);
}

void ConfigNodeReader::value(const wchar_t* key, DomainList& out) {
  std::vector<std::wstring> lines;
  if (!list(key, lines)) return;
  out.assign(lines.begin(), lines.end());
}

void ConfigNodeReader::value(const wchar_t* key, ThresholdAlertParams& out) {
  // The current values seed the locals, so a missing Enabled or Level key keeps that half. The
  // object is then rebuilt once from both.
  bool enabled = out.isEnabled();
  unsigned int level = out.getLevel();
  value((std::wstring(key) + L"Enabled").c_str(), enabled);
  value((std::wstring(key) + L"Level").c_str(), level);
  out = ThresholdAlertParams(enabled, level);
}

void ConfigNodeReader::value(const wchar_t* key, std::array<SendRetryParameters, 4>& out) {
  std::vector<SendRetryParameters> stages;
  // Stages are decoded through the vector template. With fewer than four, the later slots keep
  // their values; stages beyond four are dropped and traced.
  value(key, stages);
  for (size_t i = 0; i < stages.size() && i < out.size(); ++i) out[i] = stages[i];
  if (stages.size() > out.size()) traceBad(key, L"(more than four retry stages)");
}

// Each line is "name" (a smart host without relay hosts) or "name;route".
void ConfigNodeReader::value(const wchar_t* key, std::map<std::wstring, std::vector<MailRoute>>& out) {
  std::vector<std::wstring> lines;
  if (!list(key, lines)) return;
  std::map<std::wstring, std::vector<MailRoute>> routes;
  for (const std::wstring& line : lines) {
    const std::vector<std::wstring> fields = sysconfig::SplitFields(line);
    // operator[] creates the host's entry even for a one-field line, which is how a smart host
    // without relay hosts survives. A line with more than two fields also leaves an empty entry
    // and is traced.
    std::vector<MailRoute>& hostRoutes = routes[fields[0]];
    if (fields.size() == 2) {
      decodeInto(key, fields[1], hostRoutes);
    } else if (fields.size() != 1) {
      traceBad(key, line);
    }
  }
  out.swap(routes);
}

void ConfigNodeReader::value(const wchar_t* key, EmailAuthenticationObjects& out) {
  std::vector<std::wstring> lines;
  if (!list(key, lines)) return;
  // The object is built aside and copied over out only after every line is seen. Lines that are
  // not two fields are traced and skipped.
  EmailAuthenticationObjects objects;
  for (const std::wstring& line : lines) {
    const std::vector<std::wstring> fields = sysconfig::SplitFields(line);
    if (fields.size() == 2) {
      objects.setObject(fields[0], fields[1]);
    } else {
      traceBad(key, line);
    }
  }
  out = objects;
}

bool ConfigNodeReader::list(const wchar_t* key, std::vector<std::wstring>& out) {
  IDataStoreData* data = nullptr;
  if (m_store == nullptr || !m_store->GetData(key, data)) return false;
  // A key of another type is traced, and returning false makes every caller keep its current
  // value.
  if (data->GetType() != IDataStoreData::dtString) {
    traceBad(key, L"(not a list of texts)");
    return false;
  }
  out.clear();
  CString text;
  // Items that ItemString does not deliver are skipped silently, so out may hold fewer texts than
  // GetCount.
  for (int i = 0; i < data->GetCount(); ++i) {
    if (data->ItemString(i, text)) out.push_back(text.GetStdString());
  }
  return true;
}

void ConfigNodeReader::decodeInto(const wchar_t* key, const std::wstring& line, std::vector<TLSDomain>& items) {
  try {
    // A readable entry is kept and returns. A refused one is traced with the exception text and
    // then retried through FromRefused.
    items.emplace_back(line);
    return;
  } catch (const ConfigException& e) {
    traceBad(key, line + L" (" + e.toString() + L")");
  }
  try {
    items.push_back(TLSDomain::FromRefused(line));
  } catch (const ConfigException&) {
    // No domain in it: nothing to require TLS of, and it has been traced above.
  }
}

// Every unreadable value goes to the error trace with node, key and offending text; nothing is
// thrown from here.
void ConfigNodeReader::traceBad(const wchar_t* key, const std::wstring& text) const {
  Tracer::TraceError(L"Configuration node %s: ignoring the unreadable value of %s: %s", m_node.c_str(), key,
                     text.c_str());
}

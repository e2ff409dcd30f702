// Storing one configuration node; see ConfigNodeWriter.h.
#include "family/sysconfig/ConfigNodeWriter.h"

#include "family/propstore/DataManager.h"
#include "platform/afx/AfxList.h"
#include "family/sysconfig/ConfigException.h"
#include "family/amsenderauth/EmailAuthenticationObjects.h"
#include "family/sysconfig/ItemCodec.h"
#include "family/sysconfig/MailRoute.h"
#include "family/sysconfig/SendRetryParameters.h"
#include "family/sysconfig/ThresholdAlertParams.h"

// The manager is checked once here, so later methods dereference m_dataManager without testing it.
ConfigNodeWriter::ConfigNodeWriter(DataManager* dataManager, const wchar_t* node)
    : m_dataManager(dataManager), m_node(node) {
  if (dataManager == nullptr) {
    throw ConfigException(ConfigException::UNKNOWN_ERROR, "UNKNOWN", 0, L"No data manager to store node %s", node);
  }
}

void ConfigNodeWriter::value(const wchar_t* key, unsigned int number) {
  // The 32-bit pattern of the unsigned value; the reader turns it back.
  check(m_dataManager->UpdateData(m_node.c_str(), key, static_cast<int>(number)), key);
}

void ConfigNodeWriter::value(const wchar_t* key, bool flag) {
  // A switch is stored as the integer 1 or 0, not as a boolean value.
  check(m_dataManager->UpdateData(m_node.c_str(), key, flag ? 1 : 0), key);
}

void ConfigNodeWriter::value(const wchar_t* key, const std::wstring& text) {
  check(m_dataManager->UpdateData(m_node.c_str(), key, text.c_str()), key);
}

void ConfigNodeWriter::value(const wchar_t* key, const ThresholdAlertParams& params) {
  // The two keys are stored one after the other, so if the Level store throws, the Enabled key has
  // already been replaced.
  value((std::wstring(key) + L"Enabled").c_str(), params.isEnabled());
  value((std::wstring(key) + L"Level").c_str(), params.getLevel());
}

void ConfigNodeWriter::value(const wchar_t* key, const std::array<SendRetryParameters, 4>& stages) {
  // All four slots are always written, as one list through the encoded-item template.
  value(key, std::vector<SendRetryParameters>(stages.begin(), stages.end()));
}

// One line per route, "name;route"; a smart host without routes is the line "name".
void ConfigNodeWriter::value(const wchar_t* key, const std::map<std::wstring, std::vector<MailRoute>>& routes) {
  std::vector<std::wstring> lines;
  for (const auto& [name, hostRoutes] : routes) {
    // A host without routes still gets its one-field line, so reading it back recreates the empty
    // entry.
    if (hostRoutes.empty()) lines.push_back(sysconfig::JoinFields({name}));
    for (const MailRoute& route : hostRoutes) {
      std::wstring encoded;
      route.encode(encoded);
      // Each route becomes its own line under the host's name, and the reader groups the lines
      // back by that first field.
      lines.push_back(sysconfig::JoinFields({name, encoded}));
    }
  }
  list(key, lines);
}

void ConfigNodeWriter::value(const wchar_t* key, const EmailAuthenticationObjects& objects) {
  std::vector<std::wstring> lines;
  // One two-field line is written per object, in the order getObjects yields them.
  for (const auto& [name, settings] : objects.getObjects()) lines.push_back(sysconfig::JoinFields({name, settings}));
  list(key, lines);
}

void ConfigNodeWriter::list(const wchar_t* key, const std::vector<std::wstring>& lines) {
  CStringList texts;
  // The lines are copied in order into a CStringList and stored as one list value replacing the
  // key's old one.
  for (const std::wstring& line : lines) texts.AddTail(CString(line));
  check(m_dataManager->UpdateData(m_node.c_str(), key, texts), key);
}

void ConfigNodeWriter::check(int result, const wchar_t* key) const {
  // A zero result from UpdateData is the only failure checked, and it becomes a ConfigException
  // naming the node and the key.
  if (result == 0) {
    throw ConfigException(ConfigException::UNKNOWN_ERROR, "UNKNOWN", 0, L"Configuration node %s refused the value %s",
                          m_node.c_str(), key);
  }
}

// The mail relay working copy and its import.
#include "monitor/connections/MailRelayMap.h"

#include "family/qelplatform/Tracer.h"
#include "family/sysconfig/ConfigException.h"

void MailRelayMap::Load(const std::vector<MailRelay>& relays) {
  // Cleared first; a later relay with the same address text overwrites an earlier one.
  m_relays.clear();
  for (const MailRelay& relay : relays) {
    Store(relay);
  }
}

std::vector<MailRelay> MailRelayMap::Relays() const {
  std::vector<MailRelay> out;
  out.reserve(m_relays.size());
  for (const auto& [key, relay] : m_relays) {
    out.push_back(relay);
  }
  return out;
}

void MailRelayMap::Store(const MailRelay& relay) { m_relays[relay.getAddress().toString()] = relay; }

// True only when a key was erased.
bool MailRelayMap::Remove(const CString& key) { return m_relays.erase(key.GetStdString()) != 0; }

// The pointer points into the map and lasts until that entry is erased.
const MailRelay* MailRelayMap::Find(const CString& key) const {
  auto it = m_relays.find(key.GetStdString());
  return it == m_relays.end() ? nullptr : &it->second;
}

CString MailRelayMap::TakenMessage(const CString& text, const CString& skipKey) const {
  IPAddressRange range;
  // Text that does not parse as a range counts as not taken, so the empty string is returned.
  try {
    range = IPAddressRange(text.GetStdString());
  } catch (const ConfigException&) {
    return CString();
  }
  for (const auto& [key, relay] : m_relays) {
    // The relay stored under skipKey, the one being edited, is left out. The first overlapping
    // relay in key order picks the message.
    if (key == skipKey.GetStdString() || !relay.getAddress().overlaps(range)) {
      continue;
    }
    return IsDirect(relay) ? L"Duplicate entry. This address is already configured in the Direct Mail Relays list."
                           : L"Duplicate entry. This address is already configured in the Outlying Mail Relays list.";
  }
  return CString();
}

bool MailRelayMap::ImportRelay(const MailRelay& relay, Tab tab, const CIPValidator* validator,
                               ImportDuplicateAnswer& answer, bool* stored) {
  const std::wstring key = relay.getAddress().toString();
  // Returns false for a relay of the other tab, a null validator or an address the validator
  // rejects, and the import stops at that line.
  if (!BelongsTo(relay, tab) || validator == nullptr || !validator->IsValid(key)) {
    return false;
  }
  if (m_relays.count(key) != 0) {
    CString question;
    question.Format(L"The entry %s already exist. Do you want to replace it?", key.c_str());
    if (!answer.Replace(question)) {
      // A duplicate that is kept still counts as taken, but `stored` is left as it was.
      return true;
    }
  }
  m_relays[key] = relay;
  // Only ever set to true, so across Import it tells whether any line stored a relay.
  if (stored != nullptr) *stored = true;
  return true;
}

MailRelayMap::ImportOutcome MailRelayMap::Import(const std::vector<CString>& lines, Tab tab,
                                                 const CIPValidator* validator, ImportDuplicateAnswer& answer) {
  ImportOutcome outcome;
  bool any = false;
  for (const CString& line : lines) {
    // Empty lines are skipped and do not count toward `any`.
    if (line.IsEmpty()) {
      continue;
    }
    any = true;
    bool taken = false;
    try {
      MailRelay relay(line.GetStdString());
      // Set before ImportRelay, so it also reflects a relay that is then refused or kept as a
      // duplicate.
      outcome.lastRequiresSSL = relay.requireSSL();
      taken = ImportRelay(relay, tab, validator, answer, &outcome.stored);
    } catch (const Exception& e) {
      // A line that does not parse is traced and treated like a refused one.
      Tracer::TraceError(L"Exception caught parsing imported mail relay %s", e.getDetail().c_str());
      taken = false;
    }
    if (!taken) {
      outcome.badLine = line;
      return outcome;
    }
  }
  // A file holding only empty lines gives complete false with an empty badLine.
  outcome.complete = any;
  return outcome;
}

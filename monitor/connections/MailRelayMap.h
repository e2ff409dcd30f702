// The mail relays page's working copy: every relay keyed by its address text (IPAddressRange's own
// form), shared by the Direct tab (types 0-3) and the Outlying tab (type 4), with the overlap test of
// new addresses and the import of relay lines ("192.168.10.0/24;Office;0;0;1", MailRelay's encoded form).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "family/kyr/CIPValidator.h"
#include "family/sysconfig/MailRelay.h"
#include "monitor/connections/ImportDuplicateAnswer.h"
#include "platform/afx/CString.h"

class MailRelayMap {
 public:
  using Map = std::map<std::wstring, MailRelay>;
  enum Tab { DIRECT, OUTLYING };

  static bool IsDirect(const MailRelay& relay) { return relay.getType() != MailRelay::OUTLYING; }
  static bool BelongsTo(const MailRelay& relay, Tab tab) { return IsDirect(relay) == (tab == DIRECT); }

  // A later relay with the same address text replaces an earlier one.
  void Load(const std::vector<MailRelay>& relays);
  std::vector<MailRelay> Relays() const;  // in key order

  // The refusal when the block of `text` overlaps a relay other than the one stored under `skipKey`:
  // the Direct or the Outlying duplicate message by that relay's kind; empty when nothing overlaps. A
  // text that is no address block overlaps nothing.
  CString TakenMessage(const CString& text, const CString& skipKey) const;

  // Stores the relay under its address text (replacing what is there).
  void Store(const MailRelay& relay);
  bool Remove(const CString& key);
  const MailRelay* Find(const CString& key) const;

  // One import line's relay for the tab: false when it belongs to the other tab or fails the validator;
  // a listed address is replaced or kept as the duplicate answer says (true either way). `stored` tells
  // whether the relay went into the map.
  bool ImportRelay(const MailRelay& relay, Tab tab, const CIPValidator* validator, ImportDuplicateAnswer& answer,
                   bool* stored = nullptr);

  struct ImportOutcome {
    bool complete = false;          // every line was taken (and there was at least one)
    bool stored = false;            // at least one relay went into the map
    CString badLine;                // the line the import stopped at
    bool lastRequiresSSL = false;   // the last relay processed asks for encryption
  };
  // Lines in order until the first bad one; the relays taken before it stay.
  ImportOutcome Import(const std::vector<CString>& lines, Tab tab, const CIPValidator* validator,
                       ImportDuplicateAnswer& answer);

  const Map& All() const { return m_relays; }

 private:
  Map m_relays;
};

// The Received-line analysis of one message: the message's leading bytes as they arrive block by
// block, and the IP address texts that the last Parse found in its Received fields, in header order
// (most recent hop first).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "family/rcvdlineparser/CRLIPAddressParser.h"

class CRLPData {
 public:
  // Header text beyond this many bytes is not kept; Parse then reports the lines complete.
  static constexpr size_t kMaxHeaderBytes = 1024 * 1024;

  // Takes the parser that Parse uses on each Received field (may be null: no addresses are found).
  explicit CRLPData(std::unique_ptr<CRLIPAddressParser> parser);
  CRLPData(const CRLPData&) = delete;
  CRLPData& operator=(const CRLPData&) = delete;

  // Adds the next block of the message; blocks accumulate until Reset. Bytes after the end of the
  // header section may be given: they are ignored once Parse has seen that end.
  void Init(const char* block, size_t length);
  // Forgets the message (a new transaction starts).
  void Reset();

  // The addresses found by the last Parse.
  const std::vector<std::wstring>& GetIPAddresses() const { return m_addresses; }
  size_t GetCount() const { return m_addresses.size(); }
  const std::wstring& GetAt(size_t index) const { return m_addresses.at(index); }

  const CRLIPAddressParser* GetIPAddressParser() const { return m_parser.get(); }
  const std::string& GetHeaderText() const { return m_header; }
  bool IsHeaderComplete() const { return m_bHeaderComplete; }

 private:
  friend class CReceivedLinesParser;

  std::unique_ptr<CRLIPAddressParser> m_parser;
  std::string m_header;            // the message's bytes so far, at most kMaxHeaderBytes
  bool m_bTruncated = false;       // bytes beyond kMaxHeaderBytes were dropped
  bool m_bHeaderComplete = false;  // the end of the header section has been seen
  std::vector<std::wstring> m_addresses;
};

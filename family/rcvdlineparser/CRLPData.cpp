// The Received-line data of one message.
#include "family/rcvdlineparser/CRLPData.h"

#include <algorithm>

CRLPData::CRLPData(std::unique_ptr<CRLIPAddressParser> parser) : m_parser(std::move(parser)) {}

// Caps the kept text at kMaxHeaderBytes; an overflowing block is cut and sets m_bTruncated, after
// which, as after a complete header, blocks are ignored.
void CRLPData::Init(const char* block, size_t length) {
  if (block == nullptr || m_bHeaderComplete || m_bTruncated) return;
  const size_t room = kMaxHeaderBytes - m_header.size();
  const size_t taken = std::min(room, length);
  m_header.append(block, taken);
  if (taken < length) m_bTruncated = true;
}

// shrink_to_fit also frees the buffer's capacity.
void CRLPData::Reset() {
  m_header.clear();
  m_header.shrink_to_fit();
  m_bTruncated = false;
  m_bHeaderComplete = false;
  m_addresses.clear();
}

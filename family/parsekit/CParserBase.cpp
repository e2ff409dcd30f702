// The parser base: its name and the one document buffer it holds.
#include "family/parsekit/CParserBase.h"

#include <climits>
#include <new>

namespace {

constexpr int64_t kLargeFrom = 1 << 20;

}  // namespace

CParserBase::CParserBase(const char* name) : m_name(name == nullptr ? "" : name) {}

CParserBase::~CParserBase() = default;

CParserBase* CParserBase::ParseFile(const char*, CAttachmentDecodingMetaData*) { return nullptr; }

CParserBase* CParserBase::Parse(char*, int, CAttachmentDecodingMetaData*) { return nullptr; }

const char* CParserBase::GetName() const { return m_name.c_str(); }

char* CParserBase::GetBuffer() const { return m_buffer; }

int CParserBase::GetLength() const { return m_length; }

bool CParserBase::CreateBuffer(int64_t size) {
  ResetBuffer();
  if (size <= 0 || size > INT_MAX) return false;
  // A large document is read into huge pages: its pages are then not faulted in one by one.
  if (size >= kLargeFrom) {
    m_large = CLargeBlock(static_cast<size_t>(size));
    m_buffer = m_large.Data();
  } else {
    m_owned.reset(new (std::nothrow) char[static_cast<size_t>(size)]);
    m_buffer = m_owned.get();
  }
  if (m_buffer == nullptr) return false;
  m_length = static_cast<int>(size);
  return true;
}

void CParserBase::BorrowBuffer(char* data, int length) {
  ResetBuffer();
  m_buffer = data;
  m_length = data == nullptr || length < 0 ? 0 : length;
}

void CParserBase::ResetBuffer() {
  m_owned.reset();
  m_large = CLargeBlock();
  m_buffer = nullptr;
  m_length = 0;
}

// A blacklist exclusion; see BlackListExclusion.h.
#include "family/sysconfig/BlackListExclusion.h"

#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/ItemCodec.h"

BlackListExclusion::BlackListExclusion(const std::wstring& address, ExclusionType type)
    : m_address(address), m_type(type) {}

BlackListExclusion::BlackListExclusion(const std::wstring& encoded) {
  const std::vector<std::wstring> fields = sysconfig::SplitFields(encoded);
  sysconfig::RequireFieldCount(fields, 2, L"Blacklist exclusion");
  // The type is parsed as an unsigned number and checked against BOTH (2) before the cast. For
  // example, "x;3" throws instead of yielding a value outside the enumeration.
  const unsigned int type = sysconfig::ParseUInt(fields[1], L"exclusion type");
  if (type > BOTH) {
    throw ConfigException(ConfigException::INVALID_FORMAT, "UNKNOWN", 0, L"Invalid exclusion type %u", type);
  }
  // Members are set only after every check, so any throw above leaves nothing assigned.
  m_address = fields[0];
  m_type = static_cast<ExclusionType>(type);
}

void BlackListExclusion::encode(std::wstring& out) const {
  // The type is written as its number, the form the encoded constructor parses and range-checks.
  out = sysconfig::JoinFields({m_address, sysconfig::FormatUInt(m_type)});
}

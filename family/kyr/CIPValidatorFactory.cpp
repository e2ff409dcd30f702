// IP address validators: the range kind delegates to IPAddressRange's reader so the two never disagree.
#include "family/kyr/CIPValidatorFactory.h"

#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/IPAddressRange.h"

namespace {

class CIPRangeValidator : public CIPValidator {
 public:
  bool IsValid(const std::wstring& text) const override {
    try {
      IPAddressRange range(text);
      return true;
    } catch (const ConfigException&) {
      return false;
    }
  }
};

}  // namespace

std::unique_ptr<CIPValidator> CIPValidatorFactory::CreateIPValidator(int kind) {
  if (kind == IP_RANGE) return std::make_unique<CIPRangeValidator>();
  return nullptr;
}

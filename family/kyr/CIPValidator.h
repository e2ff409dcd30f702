// The check an IP address edit runs on what was typed, made by CIPValidatorFactory. The settings pages
// keep one per edit and delete it with the edit.
#pragma once

#include <string>

class CIPValidator {
 public:
  virtual ~CIPValidator() = default;
  // Whether the text is one entry of the validator's kind.
  virtual bool IsValid(const std::wstring& text) const = 0;
};

// Small machine helpers of the product family.
#pragma once

#include <string>

class CUtils {
 public:
  // The machine's host name as the kernel holds it (8-bit, normally ASCII); empty with the last error
  // set when it cannot be read.
  static std::string GetLocalHostName();
};

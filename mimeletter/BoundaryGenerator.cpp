// The boundary generator; see BoundaryGenerator.h.
#include "mimeletter/BoundaryGenerator.h"

#include <cstdlib>
#include <ctime>

BoundaryGenerator::~BoundaryGenerator() = default;

CBufferEx<char> BoundaryGenerator::LocalTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r writes into `local`, not into a shared static result.
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, format, &local);
  return CBufferEx<char>(stamp);
}

CBufferEx<char> BoundaryGenerator::CreateBoundary() {
  CBufferEx<char> out;
  // The random suffix lies in 0 to 32767; it alone separates boundaries made in the same second.
  out.Format("%s%s%d", "\r\n----=_NextPart_KYR_", LocalTimeText("%Y_%m_%d_%H_%M_%S_").GetData(),
             std::rand() % 32768);
  return out;
}

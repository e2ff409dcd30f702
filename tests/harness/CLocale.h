// Runs a test as a host that sets no locale does: LC_ALL is "C" while the object lives, and the process's
// locale comes back when it goes, however the test ends (an ASSERT returns early).
#pragma once

#include <clocale>
#include <string>

namespace harness {

class CLocale {
 public:
  CLocale() : saved_(std::setlocale(LC_ALL, nullptr)), set_(std::setlocale(LC_ALL, "C") != nullptr) {}
  ~CLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

  // False when the "C" locale could not be set; the test should stop then.
  bool Set() const { return set_; }

 private:
  std::string saved_;
  bool set_;
};

}  // namespace harness

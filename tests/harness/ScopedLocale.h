// Sets one locale category for a test, by default LC_ALL to "C" as a host that sets no locale has it, and
// gives the process its own back when the object goes, however the test ends (an ASSERT returns early).
#pragma once

#include <clocale>
#include <string>

namespace harness {

class ScopedLocale {
 public:
  explicit ScopedLocale(int category = LC_ALL, const char* name = "C")
      : category_(category), saved_(std::setlocale(category, nullptr)),
        set_(std::setlocale(category, name) != nullptr) {}
  ~ScopedLocale() { std::setlocale(category_, saved_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // False when the locale could not be set; the test should stop then.
  bool Set() const { return set_; }

 private:
  int category_;
  std::string saved_;
  bool set_;
};

}  // namespace harness

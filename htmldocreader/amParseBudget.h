// The one time budget of a parse, handed to the readers that can spend long on a single tag (a long attribute, a
// long style text), so that they stop when the document's time is up rather than only between tags. Reading the
// clock costs a little, so the long loops count their work and look at the clock once per share of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "family/parsekit/CThreadTime.h"

class amParseBudget {
 public:
  // Bytes or tokens of work between two looks at the clock.
  static constexpr size_t kWorkPerCheck = 16384;

  amParseBudget(CThreadTime& time, const int32_t& limitSeconds) : m_time(time), m_limit(limitSeconds) {}

  // Looks at the clock now. Once spent, the budget stays spent until Restart.
  bool IsSpent() {
    if (!m_spent) m_spent = m_time.CheckHasTimedOut(m_limit);
    return m_spent;
  }
  // Counts `work` units; looks at the clock each time kWorkPerCheck more have been counted.
  bool Spend(size_t work = 1) {
    m_work += work;
    if (m_work < kWorkPerCheck) return m_spent;
    m_work = 0;
    return IsSpent();
  }
  // Whether the budget was found spent, without looking at the clock.
  bool WasSpent() const { return m_spent; }
  // For a new document: the clock starts again.
  void Restart();

 private:
  CThreadTime& m_time;
  const int32_t& m_limit;
  size_t m_work = 0;
  bool m_spent = false;
};

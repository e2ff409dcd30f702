// Numbers a page stores into unsigned settings: a typed sign never wraps, whatever the checks let through.
#include <gtest/gtest.h>

#include <climits>

#include "monitor/core/PageProtocol.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

TEST(PageNumbers, ANegativeKeepsTheStoredValueAndOthersAreStored) {
  struct Case {
    int typed;
    unsigned stored;
    unsigned want;
  };
  const Case cases[] = {
      {-5, 1000, 1000}, {INT_MIN, 7, 7}, {-1, 0, 0}, {0, 9, 0}, {1, 9, 1}, {INT_MAX, 9, 2147483647u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnsignedOrKept(c.typed, c.stored), c.want) << c.typed;
  }
}

}  // namespace AM_UNITY_ID
}  // namespace

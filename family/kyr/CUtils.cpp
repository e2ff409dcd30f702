// The machine's host name.
#include "family/kyr/CUtils.h"

#include <unistd.h>

#include <climits>

#include "platform/win/WinError.h"

std::string CUtils::GetLocalHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte less than the buffer is passed, so the zeroed last byte stays a terminator even when
  // the name is cut short.
  if (gethostname(name, sizeof name - 1) != 0) {
    amwin::SetLastErrorFromErrno();
    return std::string();
  }
  return std::string(name);
}

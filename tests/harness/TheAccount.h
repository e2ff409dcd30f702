// Playing the service account in a test run by root: its ids, and the switch a forked child makes to it
// before it plants what that account could. Header-only, so tests of the lowest layers use it without the
// harness library.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

namespace harness {

struct TheAccount {
  uid_t uid = 0;
  gid_t gid = 0;

  // The service account "amgate"; `found` false (ids 0) when it is missing.
  static TheAccount Find(bool& found) {
    const passwd* entry = ::getpwnam("amgate");
    found = entry != nullptr;
    return found ? TheAccount{entry->pw_uid, entry->pw_gid} : TheAccount{};
  }

  // Called in a forked child: from then on it is the account, with no other group.
  bool Become() const { return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0; }
};

// What a test says when it cannot play the account.
inline const char* kNeedsTheAccount =
    "playing the service account needs root and the account amgate (scripts/service-account.sh makes it)";

}  // namespace harness

// The link buttons of the "Email Connection Management" page (CRcvPreScreening), one per connection-management
// page below it. They live below the page because the settings builder enters each of those rows under its
// button.
#pragma once

struct ConnectionLinkButtons {
  enum Control { kProtectedDomains = 1165, kMailRelays = 1166, kBlacklist = 1167, kReverseDNS = 1168,
                 kReputation = 1169, kHarvest = 1170, kDenialOfService = 1171, kRemoteUsers = 1172 };
};

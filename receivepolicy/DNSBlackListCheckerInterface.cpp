// The DNS blacklist checker interface; see DNSBlackListCheckerInterface.h.
#include "receivepolicy/DNSBlackListCheckerInterface.h"

DNSBlackListCheckerInterface::~DNSBlackListCheckerInterface() = default;

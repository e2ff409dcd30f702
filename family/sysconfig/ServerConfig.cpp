// Base of the configuration objects; see ServerConfig.h.
#include "family/sysconfig/ServerConfig.h"

ServerConfig::~ServerConfig() = default;

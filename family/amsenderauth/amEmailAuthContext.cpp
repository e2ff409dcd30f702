// The sender-authentication message context; see amEmailAuthContext.h.
#include "family/amsenderauth/amEmailAuthContext.h"

amEmailAuthContext::~amEmailAuthContext() = default;

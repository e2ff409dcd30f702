// The configuration side's base: the editor operations a configuration class need not override.
#include "family/pluginhost/IPlugIn_RC.h"

IMPLEMENT_DYNAMIC(IPlugIn_RC, PlugIn)

IPlugIn_RC::IPlugIn_RC() = default;

IPlugIn_RC::~IPlugIn_RC() = default;

int IPlugIn_RC::GetHelpContext() { return 0; }

void IPlugIn_RC::OnPagesClosed() {}

// The table of services behind the administration server.
#include "family/adminserver/AdminServiceTable.h"

namespace {

// The type numbers skip 4, 5 and 8, so FindAdminService returns null for them.
const AdminServiceEntry kServices[] = {
    {1, L"ReceiveServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7", L"ORDARCV", L"ReceiveLogObject", 4},
    {2, L"SendServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7", L"ORDASEND", L"SendLogObject", 2},
    {3, L"RulesServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7", L"ORDARULES", L"RulesLogObject", 4},
    {6, L"X2KServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7", L"KYRX2K", L"KYRX2KLogObject", 2},
    {7, L"X2KSinkPipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7", L"KYRX2KSINK", L"EventSinkLogObject", 2},
};

}  // namespace

// A linear search returns the first entry whose type matches. The pointer refers to static storage
// and stays valid for the program's lifetime.
const AdminServiceEntry* FindAdminService(int type) {
  for (const AdminServiceEntry& entry : kServices)
    if (entry.type == type) return &entry;
  return nullptr;
}

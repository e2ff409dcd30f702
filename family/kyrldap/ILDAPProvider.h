// The directory provider: one connection to the directory server of a profile, its searches and the
// health probes of the status report. Made by CLDAPProviderFactory, which owns it. One thread at a time.
#pragma once

#include <string>

#include "family/kyrldap/CLDAPResult.h"
#include "family/kyrldap/CLDAPProfile.h"
#include "family/kyrldap/CamTypedPtrArray.h"

class ILDAPProvider {
 public:
  // Probe-three codes: what CheckSearch asks of the directory.
  enum SearchCheck {
    CHECK_GROUP_OBJECTS = 8,  // entries of the group object class under the search base (result limit)
    CHECK_MAIL_ENTRIES = 9,   // entries holding a "mail" value under the organisational unit, or the base
    CHECK_PAGED_SEARCH = 12,  // the group object search again as a paged search (what a full load needs)
  };

  virtual ~ILDAPProvider() = default;

  // Connects to the profile's server and binds as the profile says (LDAPS or StartTLS by its SSL switch);
  // nonzero on success. A connection already open is closed first.
  virtual int Connect(const CLDAPProfile& profile) = 0;
  virtual void Disconnect() = 0;
  virtual bool IsConnected() const = 0;
  // Searches the profile's search base (subtree). On entry results holds a template (its attributes, each
  // value escaped, are the filter; the template is taken out of the array, not deleted: the caller still owns
  // it) or nothing (every entry with a "mail" value, fetched page by page with the paged-results control, the
  // profile's result limit as page size). True when the search ran; results then holds the matching entries.
  // Connects first when not connected.
  virtual bool Search(const CLDAPProfile& profile, CamTypedPtrArray<CLDAPResult>& results) = 0;
  // Searches the profile's search base (subtree) with a filter the caller made (every value from outside in
  // it escaped, see LDAPFilter.h), fetching the attributes of the ";"-separated list and "objectClass";
  // sizeLimit > 0 stops after that many entries (a search that meets it still succeeds). True when the search
  // ran; results (emptied first) then holds the entries. Connects first when not connected.
  virtual bool Search(const CLDAPProfile& profile, const wchar_t* attributes, const wchar_t* filter,
                      CamTypedPtrArray<CLDAPResult>& results, int sizeLimit) = 0;
  // Health probes, each nonzero on success: connect and bind (the connection stays open); a base-scope read
  // of the search base; a search of the kind the code names (SearchCheck).
  virtual int CheckConnection(const CLDAPProfile& profile) = 0;
  virtual int CheckSearchBase(const CLDAPProfile& profile) = 0;
  virtual int CheckSearch(const CLDAPProfile& profile, int code) = 0;
  // Why the last call failed (server, operation and the library's error text; never the password).
  virtual const std::wstring& GetLastErrorText() const = 0;
};

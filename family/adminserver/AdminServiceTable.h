// The services the local administration server knows by type number: the admin socket each one answers on,
// and where its real-time console log object is configured. Types as the console numbers them: 1 receive,
// 2 send, 3 rules, 6 and 7 the Exchange service and its sink.
#pragma once

struct AdminServiceEntry {
  int type;
  const wchar_t* pipeName;      // the service's admin socket
  const wchar_t* serviceName;   // names a log file whose log object has no name of its own
  const wchar_t* logNodePrefix; // "<prefix>1" is the service's log object 0
  int consoleLogObject;         // number of the real-time console log object
};

// Null for a type no service has.
const AdminServiceEntry* FindAdminService(int type);

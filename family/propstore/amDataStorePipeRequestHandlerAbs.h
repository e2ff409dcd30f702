// The base of a service's handler for requests on its data-store pipe: ProcessRequest receives each request
// record and fills the answer record, typically through DoAdminResponse. It is called on the pipe server's
// connection threads, possibly for several connections at once; a handler that must take requests one at
// a time serialises them itself.
#pragma once

#include "platform/win/WinTypes.h"

class CObject;
class CStringList;
class DataStore;

class amDataStorePipeRequestHandlerAbs {
 public:
  virtual ~amDataStorePipeRequestHandlerAbs();

  // Answers one request. False when the handler could not take the request at all; the client then gets
  // an error answer instead of whatever response holds. A request the handler does not answer leaves
  // response empty, which the client sees as "no reply".
  virtual bool ProcessRequest(DataStore& request, DataStore& response) = 0;

  // The admin answer: "ResponseType" and "Service" integers and "Param", which is an integer, a nested
  // object (taken over in every case, deleted when it cannot be stored; null is refused) or a string list.
  // Values of these keys already in response are replaced. FALSE when a value cannot be stored.
  static BOOL DoAdminResponse(DataStore& response, int nResponseType, int nService, int nParam);
  static BOOL DoAdminResponse(DataStore& response, int nResponseType, int nService, CObject* pParam);
  static BOOL DoAdminResponse(DataStore& response, int nResponseType, int nService, const CStringList& param);

 protected:
  amDataStorePipeRequestHandlerAbs() = default;
  amDataStorePipeRequestHandlerAbs(const amDataStorePipeRequestHandlerAbs&) = delete;
  amDataStorePipeRequestHandlerAbs& operator=(const amDataStorePipeRequestHandlerAbs&) = delete;
};

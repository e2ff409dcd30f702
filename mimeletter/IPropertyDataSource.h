// A plug-in's supplier of property values: asked by a message's or a part's property store for a key it does not
// hold yet; it adds the value to the store and returns TRUE.
#pragma once

#include "platform/win/WinTypes.h"

class CAttachment;
class CMimeLetter2;
class IDataStore;

class IPropertyDataSource {
 public:
  virtual ~IPropertyDataSource();
  virtual BOOL SupplyMessageData(CMimeLetter2* message, IDataStore* store) = 0;
  virtual BOOL SupplyPartData(CAttachment* part, IDataStore* store) = 0;
};

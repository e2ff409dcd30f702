// The interface of the creation tests' in-process server.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComInterfaces.h"

// {6A0C1E52-93B4-4F0E-8B1D-2C7E5A9D4F01}
DEFINE_GUID(CLSID_TestCalc, 0x6A0C1E52, 0x93B4, 0x4F0E, 0x8B, 0x1D, 0x2C, 0x7E, 0x5A, 0x9D, 0x4F, 0x01);
// A class the module is registered for but does not serve.
// {6A0C1E52-93B4-4F0E-8B1D-2C7E5A9D4F02}
DEFINE_GUID(CLSID_TestMissing, 0x6A0C1E52, 0x93B4, 0x4F0E, 0x8B, 0x1D, 0x2C, 0x7E, 0x5A, 0x9D, 0x4F, 0x02);
// {6A0C1E52-93B4-4F0E-8B1D-2C7E5A9D4F10}
DEFINE_GUID(IID_ITestCalc, 0x6A0C1E52, 0x93B4, 0x4F0E, 0x8B, 0x1D, 0x2C, 0x7E, 0x5A, 0x9D, 0x4F, 0x10);

struct ITestCalc : public IUnknown {
  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
  // A new BSTR: `text` repeated `times` times.
  virtual HRESULT Repeat(BSTR text, LONG times, BSTR* out) = 0;

 protected:
  ~ITestCalc() = default;
};

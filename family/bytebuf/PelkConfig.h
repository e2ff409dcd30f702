// The product family's run-time settings of a classification host: named text values the host fills before it
// loads and drives its plug-ins, read by name by the plug-ins. The one instance is process-wide and may be absent
// (never created, or destroyed): readers then fall back to their own defaults.
// Values are copied in and out; every call is safe from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "family/bytebuf/BufferEx.h"

class PelkConfig {
 public:
  // The process-wide instance, or null while none exists.
  static PelkConfig* GetInstance();
  // Creates the instance when there is none; returns it.
  static PelkConfig* CreateInstance();
  // Destroys the instance; readers see defaults again.
  static void DestroyInstance();

  void SetValue(const char* name, const char* value);  // a null name is ignored; a null value removes the name
  void RemoveValue(const char* name);
  void Clear();
  // FALSE (value emptied) when the name is not set.
  BOOL GetValue(const char* name, CBufferEx<char>& value) const;

 private:
  PelkConfig() = default;

  mutable std::mutex m_lock;
  std::map<std::string, std::string> m_values;
};

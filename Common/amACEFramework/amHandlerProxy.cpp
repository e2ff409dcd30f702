// The proxy between completions and their handler.
#include "Common/amACEFramework/amHandlerProxy.h"

void amHandlerProxy::Reset() {
  std::lock_guard<std::recursive_mutex> guard(m_Mutex);
  m_pHandler = nullptr;
}

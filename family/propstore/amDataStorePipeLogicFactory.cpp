// The logic behind a data-store pipe; see amDataStorePipeLogicFactory.h.
#include "family/propstore/amDataStorePipeLogicFactory.h"

#include <exception>
#include <vector>

#include "family/propstore/DataStore.h"
#include "family/propstore/amDataStorePipeRequestHandlerAbs.h"
#include "family/qelplatform/Exception.h"
#include "family/qelplatform/Tracer.h"
#include "platform/afx/CException.h"
#include "platform/win/WinError.h"

namespace {

// Each error number in an error answer gets this text; numbers not listed share the generic one.
const wchar_t* ErrorText(uint32_t error) {
  switch (error) {
    case ERROR_INVALID_DATA:
      return L"The request is not a readable record.";
    case ERROR_BUFFER_OVERFLOW:
      return L"The request is larger than the pipe accepts.";
    case ERROR_TIMEOUT:
      return L"The request did not arrive in time.";
    case ERROR_NOT_READY:
      return L"No handler is ready for requests on this pipe.";
    case ERROR_GEN_FAILURE:
      return L"The request handler failed.";
    case ERROR_NOT_ENOUGH_MEMORY:
      return L"The answer cannot be serialised.";
    default:
      return L"The request failed.";
  }
}

// A record that will not serialise gives false without touching frame.
bool ToFrame(const DataStore& store, std::string& frame) {
  std::vector<BYTE> bytes;
  if (!store.SerializeToBytes(bytes)) return false;
  frame.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

// Runs the handler: ERROR_SUCCESS, ERROR_NOT_READY when it refused the request, ERROR_GEN_FAILURE when it
// threw. An exception must not end the connection thread (nor the service), so it is traced and answered.
uint32_t CallHandler(amDataStorePipeRequestHandlerAbs& handler, DataStore& request, DataStore& response) {
  try {
    // A handler that returns false is answered like a missing handler, with ERROR_NOT_READY.
    return handler.ProcessRequest(request, response) ? ERROR_SUCCESS : ERROR_NOT_READY;
  } catch (const CException& e) {
    // GetErrorMessage writes at most 256 wide characters. The empty initialiser keeps the traced
    // text blank if it writes nothing.
    wchar_t text[256] = L"";
    e.GetErrorMessage(text, 256);
    Tracer::TraceError(L"amDataStorePipeLogicFactory: request handler threw %s\n", text);
  } catch (const Exception& e) {
    Tracer::TraceError(L"amDataStorePipeLogicFactory: request handler threw %s\n", e.toString().c_str());
  } catch (const std::exception& e) {
    Tracer::TraceError("amDataStorePipeLogicFactory: request handler threw %s\n", e.what());
  } catch (...) {
    Tracer::TraceError("amDataStorePipeLogicFactory: request handler threw an unknown exception\n");
  }
  return ERROR_GEN_FAILURE;
}

}  // namespace

amDataStorePipeLogicFactory::~amDataStorePipeLogicFactory() = default;

bool amDataStorePipeLogicFactory::RegisterRequestHandler(amDataStorePipeRequestHandlerAbs* handler) {
  if (handler == nullptr) return false;
  // The pointer is atomic because connection threads read it while another thread registers. A
  // null handler is refused and leaves the current one in place; the previous handler is never
  // deleted here.
  m_pHandler.store(handler);
  return true;
}

amDataStorePipeRequestHandlerAbs* amDataStorePipeLogicFactory::GetRequestHandler() const { return m_pHandler.load(); }

void amDataStorePipeLogicFactory::ProcessFrame(const std::string& request, std::string& answer) {
  DataStore requestStore;
  // A request that does not deserialise never reaches the handler.
  if (!requestStore.SerializeFromBytes(request.data(), request.size())) {
    MakeErrorAnswer(ERROR_INVALID_DATA, answer);
    return;
  }
  // The handler is read once, so one registered meanwhile only affects later requests.
  amDataStorePipeRequestHandlerAbs* handler = GetRequestHandler();
  if (handler == nullptr) {
    MakeErrorAnswer(ERROR_NOT_READY, answer);
    return;
  }
  DataStore response;
  const uint32_t error = CallHandler(*handler, requestStore, response);
  if (error != ERROR_SUCCESS) {
    MakeErrorAnswer(error, answer);
    return;
  }
  // The response is serialised only after the handler succeeded. If that fails, the client gets an
  // error answer instead.
  if (!ToFrame(response, answer)) MakeErrorAnswer(ERROR_NOT_ENOUGH_MEMORY, answer);
}

void amDataStorePipeLogicFactory::MakeErrorAnswer(uint32_t error, std::string& answer) {
  DataStore store;
  store.AddData(kErrorKey, static_cast<int>(error));
  store.AddData(kErrorTextKey, ErrorText(error));
  // If even the two-key error record fails to serialise, the answer is left empty rather than
  // holding part of a frame.
  if (!ToFrame(store, answer)) answer.clear();
}

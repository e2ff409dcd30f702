// The logic behind a data-store pipe: the pipe server hands it each request frame, and it turns the frame
// into a request record, has the registered request handler answer it, and turns the answer record back
// into a frame. Requests that cannot be read, and handlers that fail, give an answer record that carries
// only "PipeError" (a Windows error number) and "PipeErrorText".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class amDataStorePipeRequestHandlerAbs;

class amDataStorePipeLogicFactory {
 public:
  static constexpr const wchar_t* kErrorKey = L"PipeError";
  static constexpr const wchar_t* kErrorTextKey = L"PipeErrorText";

  amDataStorePipeLogicFactory() = default;
  virtual ~amDataStorePipeLogicFactory();
  amDataStorePipeLogicFactory(const amDataStorePipeLogicFactory&) = delete;
  amDataStorePipeLogicFactory& operator=(const amDataStorePipeLogicFactory&) = delete;

  // The handler that answers every request from now on; not owned. False for a null handler.
  virtual bool RegisterRequestHandler(amDataStorePipeRequestHandlerAbs* handler);
  amDataStorePipeRequestHandlerAbs* GetRequestHandler() const;

  // One serialised request in, one serialised answer out. Called on the pipe server's connection threads,
  // possibly several at once; never throws.
  virtual void ProcessFrame(const std::string& request, std::string& answer);

  // A serialised answer that carries only an error.
  virtual void MakeErrorAnswer(uint32_t error, std::string& answer);

 private:
  std::atomic<amDataStorePipeRequestHandlerAbs*> m_pHandler{nullptr};
};

// Admin requests over a local pipe: records of every value type through the socket, the admin answer,
// malformed and oversized frames, slow clients, stopping with clients connected, pipe names, and who may
// connect.
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "family/propstore/CAdminRequest.h"
#include "family/propstore/CAdminResponse.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/HTTPDataManager.h"
#include "family/propstore/PipeAddress.h"
#include "family/propstore/PipeFrame.h"
#include "family/propstore/amDataStorePipeLogicFactory.h"
#include "family/propstore/amDataStorePipeRequestHandlerAbs.h"
#include "family/propstore/amServerNamedPipe.h"
#include "platform/afx/AfxList.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/WinError.h"

using amwin::kobj::OwnedFd;
using namespace std::chrono_literals;

namespace {

constexpr const wchar_t* kPipe = L"ReceiveServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7";
constexpr const wchar_t* kPipeAddress = L"\\\\.\\pipe\\ReceiveServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7";
// Also bounds how long TestHandler's blocked handler waits for Release, so a test that never
// releases still ends.
constexpr auto kWait = 20s;  // the longest any step of these tests waits for the other side

// Request types that TestHandler switches on, read from CAdminRequest::kRequestTypeKey; the
// integer, block, object, list and stop answers carry the same code back as their response type.
enum Code {
  kEcho = 1,
  kInteger = 2,
  kNoReply = 3,
  kRefuse = 4,
  kThrow = 5,
  kBlock = 6,
  kObject = 7,
  kList = 8,
  kStopPipe = 9,
};

// Returns fallback when the store has no entry under key; otherwise GetInt, called with a null
// position, writes into value, which keeps fallback if nothing is written.
int IntValue(const IDataStore& store, const wchar_t* key, int fallback = -1) {
  IDataStoreData* pValue = nullptr;
  POSITION pos = nullptr;
  int value = fallback;
  if (store.GetData(key, pValue)) pValue->GetInt(pos, value);
  return value;
}

// Answers by request code; kBlock waits until the test releases it, kStopPipe stops the pipe it came on.
class TestHandler : public amDataStorePipeRequestHandlerAbs {
 public:
  // Runs on the server's worker thread for each framed request; returning false or throwing makes
  // the client's transfer fail with ERROR_NOT_READY or ERROR_GEN_FAILURE, as
  // RequestsWithoutAnAnswerFailTheTransfer checks.
  bool ProcessRequest(DataStore& request, DataStore& response) override {
    const int service = IntValue(request, CAdminRequest::kServiceKey, 0);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Counted before the switch, so refused and throwing requests are counted too; a count of 0
      // after a request therefore means the server turned it away before the handler.
      ++m_calls;
    }
    switch (IntValue(request, CAdminRequest::kRequestTypeKey, 0)) {
      case kEcho:
        // Copying the whole request gives the echo test every key back, including the request
        // type; no answer header is added, so the response type reads 0.
        return response.Copy(request) != FALSE;
      case kInteger:
        DoAdminResponse(response, kInteger, service, 42);
        return true;
      case kRefuse:
        return false;
      case kThrow:
        // The server catches this and still answers, with a pipe error record holding
        // ERROR_GEN_FAILURE.
        throw std::runtime_error("handler fault");
      case kBlock:
        // Holds this worker thread until Release, so a stop can be started while a request is in
        // hand.
        WaitForRelease();
        DoAdminResponse(response, kBlock, service, 1);
        return true;
      case kObject: {
        // Two values are enough for the test to read ActiveThreads back through GetParamObject
        // with the DataStore runtime class.
        auto* pStats = new DataStore;
        pStats->AddData(L"UpTime", L"0 days, 00:00:00");
        pStats->AddData(L"ActiveThreads", 3);
        DoAdminResponse(response, kObject, service, pStats);
        return true;
      }
      case kStopPipe:
        // Stops the pipe from inside the thread serving this very request;
        // HandlerMayStopItsOwnPipe expects TRUE here and the answer still to reach the client.
        DoAdminResponse(response, kStopPipe, service, m_pServer->ClosePipeAndStopListen());
        return true;
      case kList: {
        CStringList lines;
        lines.AddTail(CString(L"7;first line"));
        lines.AddTail(CString(L"8;second line"));
        DoAdminResponse(response, kList, service, lines);
        return true;
      }
      // An empty response with success: the client fails with ERROR_NO_DATA and finds no pipe
      // error record.
      default:  // kNoReply and the rest: nothing to say
        return true;
    }
  }

  // False when the blocked handler has not started within kWait; the predicate also covers a
  // notify that came before this wait began.
  bool WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_blockEntered.wait_for(lock, kWait, [this] { return m_entered; });
  }
  // The flag is set under the mutex, so a WaitForRelease that has not begun waiting yet still sees
  // it and does not block.
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_blockReleased.notify_all();
  }
  // Must be called before any kStopPipe request, which would otherwise dereference a null pointer.
  void SetServer(amServerNamedPipe* pServer) { m_pServer = pServer; }
  int Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }

 private:
  // Marks entry and wakes WaitUntilEntered before waiting; the wait is bounded by kWait, after
  // which the handler answers anyway.
  void WaitForRelease() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_entered = true;
    m_blockEntered.notify_all();
    m_blockReleased.wait_for(lock, kWait, [this] { return m_released; });
  }

  // Guards m_entered, m_released and m_calls; the two flags are never reset, so each handler
  // instance supports one blocked request.
  std::mutex m_mutex;
  std::condition_variable m_blockEntered;
  std::condition_variable m_blockReleased;
  bool m_entered = false;
  bool m_released = false;
  int m_calls = 0;
  amServerNamedPipe* m_pServer = nullptr;
};

std::string Serialise(const DataStore& store) {
  std::vector<BYTE> bytes;
  // On failure the test records an error and the result is an empty string.
  EXPECT_TRUE(store.SerializeToBytes(bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Prefixes the payload with its length as four little-endian bytes: "abc" becomes 03 00 00 00
// followed by abc, and "\xff\xff\xff\x7f" as a header announces 0x7fffffff bytes.
std::string Frame(const std::string& payload) {
  const uint32_t n = static_cast<uint32_t>(payload.size());
  std::string frame = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                       static_cast<char>((n >> 16) & 0xff), static_cast<char>((n >> 24) & 0xff)};
  return frame + payload;
}

// A client that speaks the frame protocol by hand, to send what a well-behaved client never would.
class RawClient {
 public:
  // EXPECT rather than ASSERT because a constructor cannot return early; a failed connect leaves
  // later sends and reads to fail visibly.
  explicit RawClient(const std::string& path) {
    ampipe::SocketAddress address;
    EXPECT_TRUE(ampipe::MakeSocketAddress(path, address));
    m_fd.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(0, ::connect(m_fd.Get(), reinterpret_cast<const sockaddr*>(&address.addr), address.length));
  }

  void Send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a send to a server that has hung up into an error instead of a SIGPIPE
    // that would end the test process.
    EXPECT_EQ(static_cast<ssize_t>(bytes.size()), ::send(m_fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL));
  }
  void SendRequest(const DataStore& request) { Send(Frame(Serialise(request))); }
  // Half-closes the connection so the server sees end of input partway through a frame instead of
  // waiting for the rest.
  void CloseWriting() { ::shutdown(m_fd.Get(), SHUT_WR); }

  // The next answer; false when none came.
  bool ReadAnswer(DataStore& answer) {
    std::string payload;
    // No stop descriptor (-1), a payload limit of 1u << 24 (16 MiB) and a deadline kWait from now.
    if (ampipe::ReadFrame(m_fd.Get(), -1, 1u << 24, ampipe::Clock::now() + kWait, kWait, payload) !=
        ampipe::FrameStatus::kOk) {
      return false;
    }
    // The payload must parse as a whole store; a frame that arrives but does not parse also counts
    // as no answer.
    return answer.SerializeFromBytes(payload.data(), payload.size()) != FALSE;
  }
  // Whether the server hung up (rather than leaving us waiting).
  bool ServerClosed() {
    std::string payload;
    // Only kClosed counts: a timeout or a further frame means the server left the connection open.
    return ampipe::ReadFrame(m_fd.Get(), -1, 1u << 24, ampipe::Clock::now() + kWait, kWait, payload) ==
           ampipe::FrameStatus::kClosed;
  }

 private:
  OwnedFd m_fd;
};

amServerNamedPipe::Options TestOptions() {
  amServerNamedPipe::Options options;
  // Far above anything a test waits for: a stop or a second client that needed them would hang the test.
  options.ioTimeoutMs = 100000;
  // Idle connections are kept far longer than any test, so a hang-up seen by a test comes from the
  // server, not from a time limit.
  options.idleTimeoutMs = 100000;
  return options;
}

class AdminPipeTest : public ::testing::Test {
 protected:
  // The handler is registered and given the server before the server starts, so even the first
  // request may be kStopPipe.
  void SetUp() override {
    ASSERT_TRUE(m_factory.RegisterRequestHandler(&m_handler));
    m_handler.SetServer(&m_server);
    Start(TestOptions());
  }

  void Start(const amServerNamedPipe::Options& options, const wchar_t* name = kPipe) {
    m_server.SetOptions(options);
    // Two instances at most; on failure the platform error is printed with the assertion.
    ASSERT_TRUE(m_server.CreatePipeAndListen(name, &m_factory, 2)) << GetLastError();
  }

  // One request through the client the console uses.
  BOOL Transfer(IDataStore& request, IDataStore& response) {
    // A new client per call, so every transfer uses its own connection; Init(1) also checks that a
    // server is there, and fails with ERROR_FILE_NOT_FOUND when none is.
    HTTPDataManager client(kPipeAddress, 0, L"", L"");
    client.RegisterParentWindow(nullptr);
    if (!client.Init(1)) return FALSE;
    return client.TransferDataStore(request, response, 8192, 20000);
  }

  // The server still answers a plain request.
  void ExpectServing() {
    // TestHandler answers kInteger with 42; the tests call this after each failure to show the
    // server still serves.
    CAdminRequest request(kInteger, 4, 1);
    CAdminResponse response;
    ASSERT_TRUE(Transfer(request, response)) << GetLastError();
    int value = 0;
    EXPECT_TRUE(response.GetParam(value));
    EXPECT_EQ(42, value);
  }

  TestHandler m_handler;
  amDataStorePipeLogicFactory m_factory;
  // Declared after the handler and factory, so it is destroyed first and its threads stop while
  // both still exist.
  amServerNamedPipe m_server;
};

// Deep comparison of two stores: keys in order, types, items, nested stores.
void ExpectSameStore(const IDataStore& expected, const IDataStore& actual) {
  // ASSERT inside this void helper ends only the helper; the caller carries on.
  ASSERT_EQ(expected.GetCount(), actual.GetCount());
  for (int i = 0; i < expected.GetCount(); ++i) {
    CString key;
    CString actualKey;
    IDataStoreData* e = nullptr;
    IDataStoreData* a = nullptr;
    ASSERT_TRUE(expected.EnumData(i, key, e));
    ASSERT_TRUE(actual.EnumData(i, actualKey, a));
    SCOPED_TRACE(key.GetString());
    ASSERT_EQ(key, actualKey);
    ASSERT_EQ(e->GetType(), a->GetType());
    ASSERT_EQ(e->GetCount(), a->GetCount());
    for (int item = 0; item < e->GetCount(); ++item) {
      // Each pair starts with different values, so a getter that writes nothing makes the
      // comparison fail instead of matching by accident.
      int ei = 0, ai = 1;
      CString es, as;
      COleDateTime ed, ad;
      double ef = 0, af = 1;
      switch (e->GetType()) {
        case IDataStoreData::dtInteger:
          ASSERT_TRUE(e->ItemInt(item, ei) && a->ItemInt(item, ai));
          EXPECT_EQ(ei, ai);
          break;
        case IDataStoreData::dtString:
          ASSERT_TRUE(e->ItemString(item, es) && a->ItemString(item, as));
          EXPECT_EQ(es, as);
          break;
        case IDataStoreData::dtDate:
          ASSERT_TRUE(e->ItemDate(item, ed) && a->ItemDate(item, ad));
          // Both the raw value and the status are compared, so an invalid date cannot come back as
          // a valid one with the same number.
          EXPECT_EQ(ed.m_dt, ad.m_dt);
          EXPECT_EQ(ed.GetStatus(), ad.GetStatus());
          break;
        case IDataStoreData::dtFloat:
          ASSERT_TRUE(e->ItemFloat(item, ef) && a->ItemFloat(item, af));
          EXPECT_EQ(ef, af);
          break;
        case IDataStoreData::dtObject: {
          const auto* eo = dynamic_cast<const IDataStore*>(e->ItemObject(item));
          const auto* ao = dynamic_cast<const IDataStore*>(a->ItemObject(item));
          ASSERT_NE(nullptr, eo);
          ASSERT_NE(nullptr, ao);
          // The class names must match too, so a nested DataStore cannot come back as another
          // IDataStore type.
          EXPECT_STREQ(e->ItemObject(item)->GetRuntimeClass()->m_lpszClassName,
                       a->ItemObject(item)->GetRuntimeClass()->m_lpszClassName);
          // Recurses into nested stores, one level per nesting depth.
          ExpectSameStore(*eo, *ao);
          break;
        }
        default:
          FAIL() << "unexpected type";
      }
    }
  }
}

TEST_F(AdminPipeTest, EveryValueTypeSurvivesTheRoundTrip) {
  CAdminRequest request(kEcho, 4, 1);
  // Written as -2147483647 - 1 because 2147483648 does not fit in an int literal; this is the
  // lowest int.
  request.AddData(L"Count", -2147483647 - 1);
  // Mixes accented Latin, CJK, a character outside the Basic Multilingual Plane, double quotes and
  // a semicolon.
  request.AddData(L"Text", L"Gr\u00fc\u00dfe \u4e2d\u6587 \U0001F600 \"quoted\";");
  request.AddData(L"Empty text", L"");
  request.AddData(L"Lines", L"first");
  // An empty item between two others checks that items keep their positions and that empty ones
  // are not dropped.
  request.AddData(L"Lines", L"");
  request.AddData(L"Lines", L"third");
  // A key with zero items must still arrive as a key.
  request.SetData(L"No lines", CStringList());
  // A leap day, with seconds, in the last minute of the day.
  request.AddData(L"When", COleDateTime(2024, 2, 29, 23, 59, 58));
  COleDateTime invalid;
  invalid.SetStatus(COleDateTime::invalid);
  request.AddData(L"Not a date", invalid);
  request.AddData(L"Ratio", 1234.5625);
  // EXPECT_EQ compares doubles exactly, so both values must survive bit for bit.
  request.AddData(L"Ratio", -1e-300);
  // Two levels of nesting, so the recursion in ExpectSameStore is exercised.
  auto* pNested = new DataStore;
  pNested->AddData(L"Inner", 5);
  auto* pDeeper = new DataStore;
  pDeeper->AddData(L"Leaf", L"x");
  pNested->AddData(L"Deeper", pDeeper);
  request.AddData(L"Nested", pNested);

  CAdminResponse response;
  ASSERT_TRUE(Transfer(request, response)) << GetLastError();
  ExpectSameStore(request, response);
  EXPECT_EQ(kEcho, IntValue(response, CAdminRequest::kRequestTypeKey));
  EXPECT_EQ(0, response.GetResponseType());  // an echo carries no answer header
}

TEST_F(AdminPipeTest, AdminAnswerCarriesIntegerObjectOrList) {
  {
    CAdminRequest request(kInteger, 6, 1);
    CAdminResponse response;
    ASSERT_TRUE(Transfer(request, response)) << GetLastError();
    int value = 0;
    EXPECT_EQ(kInteger, response.GetResponseType());
    // The service number given to the request comes back in the answer header.
    EXPECT_EQ(6, response.GetService());
    EXPECT_TRUE(response.GetParam(value));
    EXPECT_EQ(42, value);
    // An integer answer holds no object, whatever class is asked for.
    EXPECT_EQ(nullptr, response.GetParamObject(nullptr));
  }
  {
    CAdminRequest request(kObject, 4, 1);
    CAdminResponse response;
    ASSERT_TRUE(Transfer(request, response)) << GetLastError();
    EXPECT_EQ(kObject, response.GetResponseType());
    int value = 17;
    // Reading an object answer as an integer fails and leaves the variable as it was (17).
    EXPECT_FALSE(response.GetParam(value));
    EXPECT_EQ(17, value);
    auto* pStats = static_cast<DataStore*>(response.GetParamObject(RUNTIME_CLASS(DataStore)));
    ASSERT_NE(nullptr, pStats);
    EXPECT_EQ(3, IntValue(*pStats, L"ActiveThreads"));
    // Asking for a class the object does not have yields null.
    EXPECT_EQ(nullptr, response.GetParamObject(RUNTIME_CLASS(CAdminRequest)));
  }
  {
    CAdminRequest request(kList, 5, 1);
    CAdminResponse response;
    ASSERT_TRUE(Transfer(request, response)) << GetLastError();
    CStringList lines;
    ASSERT_TRUE(response.GetParam(lines));
    ASSERT_EQ(2, lines.GetCount());
    EXPECT_EQ(CString(L"7;first line"), lines.GetHead());
    EXPECT_EQ(CString(L"8;second line"), lines.GetTail());
  }
}

TEST_F(AdminPipeTest, RequestsWithoutAnAnswerFailTheTransfer) {
  struct Case {
    int code;
    DWORD error;
    bool pipeErrorRecord;
  };
  const Case cases[] = {
      {kNoReply, ERROR_NO_DATA, false},
      {kRefuse, ERROR_NOT_READY, true},
      {kThrow, ERROR_GEN_FAILURE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CAdminRequest request(c.code, 4, 1);
    CAdminResponse response;
    // The stale entry must be gone after the failed transfer, showing that the response is cleared
    // even when no answer came.
    response.AddData(L"Stale", 1);
    EXPECT_FALSE(Transfer(request, response));
    EXPECT_EQ(c.error, GetLastError());
    DWORD error = 0;
    // Only refusals and handler faults are answered with a pipe error record; a request with no
    // reply gets none.
    EXPECT_EQ(c.pipeErrorRecord, response.GetPipeError(error) != FALSE);
    if (c.pipeErrorRecord) {
      EXPECT_EQ(c.error, error);
    }
    EXPECT_EQ(IDataStoreData::dtNone, response.GetDataType(L"Stale"));
    ExpectServing();
  }
}

TEST_F(AdminPipeTest, MalformedFramesGetAnErrorAndOthersAreStillServed) {
  CAdminRequest valid(kInteger, 4, 1);
  std::string cutStore = Serialise(valid);
  // Drops the last three bytes: the frame is intact but the store inside is incomplete.
  cutStore.resize(cutStore.size() - 3);
  struct Case {
    const char* name;
    std::string bytes;
    bool closeWriting;
    DWORD error;
    bool staysOpen;  // the framing is intact, so the same connection goes on
  };
  // The first four keep the framing intact. "frame cut short" announces 100 bytes but sends the
  // 4-byte header and 36 payload bytes, then half-closes. The oversized header announces
  // 0x7fffffff bytes, after which the server cannot find the next frame and hangs up.
  const Case cases[] = {
      {"garbage payload", Frame("GET / HTTP/1.1\r\n\r\n"), false, ERROR_INVALID_DATA, true},
      {"empty payload", Frame(""), false, ERROR_INVALID_DATA, true},
      {"store cut short", Frame(cutStore), false, ERROR_INVALID_DATA, true},
      {"store with trailing bytes", Frame(Serialise(valid) + "xx"), false, ERROR_INVALID_DATA, true},
      {"frame cut short", Frame(std::string(100, 'a')).substr(0, 40), true, ERROR_INVALID_DATA, false},
      {"header cut short", std::string("\x10\x00", 2), true, ERROR_INVALID_DATA, false},
      {"oversized length", std::string("\xff\xff\xff\x7f", 4), false, ERROR_BUFFER_OVERFLOW, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh connection per case, so a hang-up in one case cannot affect the next.
    RawClient raw(m_server.GetSocketPath());
    raw.Send(c.bytes);
    if (c.closeWriting) raw.CloseWriting();
    CAdminResponse answer;
    ASSERT_TRUE(raw.ReadAnswer(answer));
    DWORD error = 0;
    EXPECT_TRUE(answer.GetPipeError(error));
    EXPECT_EQ(c.error, error);
    if (c.staysOpen) {
      raw.SendRequest(valid);
      CAdminResponse next;
      ASSERT_TRUE(raw.ReadAnswer(next));
      EXPECT_EQ(kInteger, next.GetResponseType());
    } else {
      EXPECT_TRUE(raw.ServerClosed());
    }
    ExpectServing();
  }
}

TEST_F(AdminPipeTest, OversizedRequestIsRefusedWithItsReason) {
  m_server.ClosePipeAndStopListen();
  amServerNamedPipe::Options options = TestOptions();
  // The limit is set before the server starts; the 1 << 20 wide characters below are far above
  // 4096 bytes once serialised.
  options.maxRequestSize = 4096;
  Start(options);
  CAdminRequest request(kEcho, 4, 1);
  request.AddData(L"Big", std::wstring(1 << 20, L'x').c_str());
  CAdminResponse response;
  EXPECT_FALSE(Transfer(request, response));
  EXPECT_EQ(ERROR_BUFFER_OVERFLOW, GetLastError());
  // The handler never ran: the size check refused the request first.
  EXPECT_EQ(0, m_handler.Calls());
  ExpectServing();
}

TEST_F(AdminPipeTest, SlowClientDoesNotHoldUpOthers) {
  RawClient slow(m_server.GetSocketPath());
  CAdminRequest request(kInteger, 4, 1);
  slow.SendRequest(request);
  CAdminResponse first;
  // Reading the answer proves this connection was accepted and is held by one of the two
  // instances.
  ASSERT_TRUE(slow.ReadAnswer(first));  // the slow client's connection is being served now
  const std::string frame = Frame(Serialise(request));
  // Half a frame leaves that instance waiting for the rest until ioTimeoutMs, far beyond this
  // test.
  slow.Send(frame.substr(0, frame.size() / 2));

  // Served while the slow one stalls mid-frame, and again once the first of these has gone.
  ExpectServing();
  ExpectServing();
}

// Six threads send four requests each to a server with two instances, 24 in all.
TEST_F(AdminPipeTest, ManyClientsShareTwoInstances) {
  constexpr int kClients = 6;
  constexpr int kRequests = 4;
  std::vector<std::thread> clients;
  std::mutex mutex;
  int succeeded = 0;
  for (int i = 0; i < kClients; ++i) {
    // i is captured by value because the loop variable changes while the threads run; everything
    // else is captured by reference and outlives the joins.
    clients.emplace_back([&, i] {
      for (int r = 0; r < kRequests; ++r) {
        CAdminRequest request(kEcho, i, r);
        CAdminResponse response;
        // The echo returns the service and parameter the request was built with (i and r), so each
        // thread checks that it got its own answer.
        if (Transfer(request, response) && IntValue(response, CAdminRequest::kServiceKey) == i &&
            IntValue(response, CAdminRequest::kParamKey) == r) {
          std::lock_guard<std::mutex> lock(mutex);
          ++succeeded;
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(kClients * kRequests, succeeded);
  // 24 handler calls shows that no request was dropped or handled twice.
  EXPECT_EQ(kClients * kRequests, m_handler.Calls());
}

TEST_F(AdminPipeTest, StopWithClientsConnectedJoinsAndHangsUpOnThem) {
  const std::string path = m_server.GetSocketPath();
  RawClient idle(path);
  CAdminRequest request(kInteger, 4, 1);
  idle.SendRequest(request);
  CAdminResponse answer;
  ASSERT_TRUE(idle.ReadAnswer(answer));
  RawClient stalled(path);
  // Nine bytes: the 4-byte header and 5 payload bytes, leaving that connection mid-frame.
  stalled.Send(Frame(Serialise(request)).substr(0, 9));

  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(m_server.ClosePipeAndStopListen());
  // Waiting out the clients' time limits instead of waking their threads would take 100 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 50s);
  EXPECT_FALSE(m_server.IsListening());
  EXPECT_TRUE(idle.ServerClosed());
  EXPECT_TRUE(stalled.ServerClosed());
  struct stat st {};
  // The socket file is removed when the server stops.
  EXPECT_NE(0, ::lstat(path.c_str(), &st));

  CAdminResponse response;
  EXPECT_FALSE(Transfer(request, response));
  // A second stop reports that nothing was listening.
  EXPECT_FALSE(m_server.ClosePipeAndStopListen());
  // The same name can be used again once stopped.
  Start(TestOptions());
  ExpectServing();
}

TEST_F(AdminPipeTest, StopFinishesTheRequestInHand) {
  const std::string path = m_server.GetSocketPath();
  BOOL transferred = FALSE;
  CAdminResponse response;
  std::thread client([&] {
    CAdminRequest request(kBlock, 9, 1);
    transferred = Transfer(request, response);
  });
  ASSERT_TRUE(m_handler.WaitUntilEntered());
  // The stop runs on its own thread because it does not return while the handler is still blocked.
  std::thread stopper([&] { m_server.ClosePipeAndStopListen(); });
  // The socket goes once the stop is under way; only then may the handler finish.
  struct stat st {};
  // Polls every 10 ms for up to 2000 rounds (20 s) until the socket file is gone.
  for (int i = 0; i < 2000 && ::lstat(path.c_str(), &st) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_NE(0, ::lstat(path.c_str(), &st));
  m_handler.Release();
  stopper.join();
  client.join();
  // The request that was being handled when the stop began still gets its answer.
  EXPECT_TRUE(transferred);
  EXPECT_EQ(kBlock, response.GetResponseType());
  EXPECT_EQ(9, response.GetService());
}

TEST_F(AdminPipeTest, HandlerMayStopItsOwnPipe) {
  const std::string path = m_server.GetSocketPath();
  CAdminRequest request(kStopPipe, 4, 1);
  CAdminResponse response;
  ASSERT_TRUE(Transfer(request, response)) << GetLastError();
  int closed = 0;
  EXPECT_TRUE(response.GetParam(closed));
  EXPECT_EQ(TRUE, closed);
  EXPECT_FALSE(m_server.IsListening());
  struct stat st {};
  EXPECT_NE(0, ::lstat(path.c_str(), &st));
  Start(TestOptions());
  ExpectServing();
}

TEST_F(AdminPipeTest, CreationFailuresAndStaleSockets) {
  amDataStorePipeLogicFactory other;
  ASSERT_TRUE(other.RegisterRequestHandler(&m_handler));
  {
    amServerNamedPipe second;
    // A second server cannot take a name while the first listens on it; the scope destroys this
    // server before ExpectServing below.
    EXPECT_FALSE(second.CreatePipeAndListen(kPipe, &other, 2));
    EXPECT_EQ(ERROR_PIPE_BUSY, GetLastError());
  }
  // A server already listening cannot be started again under any name.
  EXPECT_FALSE(m_server.CreatePipeAndListen(L"Another", &other, 2));
  EXPECT_EQ(ERROR_BUSY, GetLastError());
  ExpectServing();  // the failed second server did not remove the first one's socket

  struct Case {
    const wchar_t* name;
    amDataStorePipeLogicFactory* factory;
    int instances;
    DWORD error;
  };
  // Instance counts 0, -1 and 65 and a missing factory are invalid parameters; ".." and a bare
  // pipe prefix leave no usable file name.
  const Case cases[] = {
      {L"Instances0", &other, 0, ERROR_INVALID_PARAMETER},
      {L"InstancesNegative", &other, -1, ERROR_INVALID_PARAMETER},
      {L"Instances65", &other, 65, ERROR_INVALID_PARAMETER},
      {L"NoFactory", nullptr, 2, ERROR_INVALID_PARAMETER},
      {L"..", &other, 2, ERROR_INVALID_NAME},
      {L"\\\\.\\pipe\\", &other, 2, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    amServerNamedPipe server;
    EXPECT_FALSE(server.CreatePipeAndListen(c.name, c.factory, c.instances));
    EXPECT_EQ(c.error, GetLastError());
  }

  amServerNamedPipe unlimited;
  // kUnlimitedInstances is accepted in place of a count.
  EXPECT_TRUE(unlimited.CreatePipeAndListen(L"Unlimited", &other, amServerNamedPipe::kUnlimitedInstances));

  // Something that is not a socket is never removed to make room.
  const std::string filePath = ampipe::PipeSocketPath(L"NotASocket");
  // An ordinary file in the place where the socket would go.
  std::ofstream(filePath) << "keep me";
  amServerNamedPipe blocked;
  EXPECT_FALSE(blocked.CreatePipeAndListen(L"NotASocket", &other, 2));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  std::ifstream kept(filePath);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ("keep me", text);

  // A socket left by a server that died is replaced.
  const std::string stalePath = ampipe::PipeSocketPath(L"Stale");
  {
    ::unlink(stalePath.c_str());
    ampipe::SocketAddress address;
    ASSERT_TRUE(ampipe::MakeSocketAddress(stalePath, address));
    OwnedFd dead(::socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_EQ(0, ::bind(dead.Get(), reinterpret_cast<const sockaddr*>(&address.addr), address.length));
  }
  HTTPDataManager staleClient(L"\\\\.\\pipe\\Stale", 0, L"", L"");
  ASSERT_TRUE(staleClient.Init(1));
  CAdminRequest request(kInteger, 4, 1);
  CAdminResponse response;
  // Connecting to the dead socket fails with ERROR_PIPE_NOT_CONNECTED.
  EXPECT_FALSE(staleClient.TransferDataStore(request, response, 8192, 5000));
  EXPECT_EQ(ERROR_PIPE_NOT_CONNECTED, GetLastError());
  amServerNamedPipe revived;
  ASSERT_TRUE(revived.CreatePipeAndListen(L"Stale", &other, 2)) << GetLastError();
  // The client from before, without a new Init, reaches the server that replaced the dead socket.
  EXPECT_TRUE(staleClient.TransferDataStore(request, response, 8192, 5000)) << GetLastError();
}

TEST(AdminPipeNames, NamesStayInsideThePipeFolder) {
  struct Case {
    const wchar_t* name;
    const char* file;  // null: refused
  };
  const Case cases[] = {
      {L"ReceiveServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7",
       "ReceiveServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7"},
      {L"\\\\.\\pipe\\Name", "Name"},
      {L"\\\\server\\PIPE\\Name", "Name"},
      {L"//./pipe/Name", "Name"},
      {L"../../etc/passwd", ".._.._etc_passwd"},
      {L"a\\b/c", "a_b_c"},
      {L"line\nbreak\x7f", "line_break_"},
      {L"Gr\u00fc\u00df", "Gr\xc3\xbc\xc3\x9f"},
      {L"..", nullptr},
      {L".", nullptr},
      {L"", nullptr},
      {L"\\\\.\\pipe\\..", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file != nullptr ? c.file : "(refused)");
    const std::string file = ampipe::PipeFileName(c.name);
    if (c.file == nullptr) {
      EXPECT_EQ("", file);
      EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
    } else {
      EXPECT_EQ(c.file, file);
      EXPECT_EQ(ampipe::PipeFolder() + "/" + c.file, ampipe::PipeSocketPath(c.name));
    }
  }
  // A 300-character name is refused as too long rather than cut short.
  EXPECT_EQ("", ampipe::PipeFileName(std::wstring(300, L'p')));
  EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, GetLastError());
}

TEST(AdminPipeNames, ServerNameAndPortSelectALocalPipe) {
  char host[256] = {};
  // Passing one byte less than the buffer keeps its last byte zero, so the name is terminated even
  // if it is truncated.
  ASSERT_EQ(0, ::gethostname(host, sizeof host - 1));
  const CString hostName(host);
  struct Case {
    CString server;
    UINT port;
    const wchar_t* pipe;  // null: Init fails with error
    DWORD error;
  };
  // A host name that means this machine selects AdminServer-<port>; a pipe path selects its own
  // name whatever the port; other hosts are unreachable; ports 0 and 70000 are refused for a host
  // name.
  const Case cases[] = {
      {L"", 8080, L"AdminServer-8080", 0},
      {L"localhost", 80, L"AdminServer-80", 0},
      {L"LocalHost", 80, L"AdminServer-80", 0},
      {L"127.0.0.2", 81, L"AdminServer-81", 0},
      {L"::1", 82, L"AdminServer-82", 0},
      {hostName, 83, L"AdminServer-83", 0},
      {L"\\\\.\\pipe\\ReceiveServicePipe-X", 0, L"ReceiveServicePipe-X", 0},
      {L"\\\\localhost\\pipe\\Other", 99, L"Other", 0},
      {L"mail.example.com", 80, nullptr, ERROR_HOST_UNREACHABLE},
      {L"10.1.2.3", 80, nullptr, ERROR_HOST_UNREACHABLE},
      {L"\\\\remote-box.example\\pipe\\X", 0, nullptr, ERROR_HOST_UNREACHABLE},
      {L"localhost", 0, nullptr, ERROR_INVALID_PARAMETER},
      {L"localhost", 70000, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server.GetString());
    HTTPDataManager client(c.server, c.port, L"admin", L"secret");
    // A new client reports status 0 until Init succeeds, and a failed Init leaves it at 0.
    EXPECT_EQ(0, client.GetInitStatus());
    if (c.pipe == nullptr) {
      EXPECT_FALSE(client.Init(0));
      EXPECT_EQ(c.error, GetLastError());
      EXPECT_EQ(0, client.GetInitStatus());
      CAdminRequest request(kInteger, 4, 1);
      CAdminResponse response;
      EXPECT_FALSE(client.TransferDataStore(request, response, 8192, 0));
      // A client whose Init failed refuses to transfer with ERROR_NOT_READY.
      EXPECT_EQ(ERROR_NOT_READY, GetLastError());
    } else {
      // Init(0) only works out the pipe name; it does not check for a server.
      EXPECT_TRUE(client.Init(0));
      EXPECT_NE(0, client.GetInitStatus());
      EXPECT_EQ(CString(c.pipe), client.GetPipeName());
      // Nothing serves these pipes: a check for the server fails.
      EXPECT_FALSE(client.Init(1));
      EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    }
  }
}

TEST(AdminPipeNames, AdminServerPortReachesItsPipe) {
  TestHandler handler;
  amDataStorePipeLogicFactory factory;
  ASSERT_TRUE(factory.RegisterRequestHandler(&handler));
  amServerNamedPipe server;
  ASSERT_TRUE(server.CreatePipeAndListen(L"AdminServer-8443", &factory, 2));
  HTTPDataManager client(L"127.0.0.1", 8443, L"", L"");
  ASSERT_TRUE(client.Init(1));
  CAdminRequest request(kInteger, 4, 1);
  CAdminResponse response;
  ASSERT_TRUE(client.TransferDataStore(request, response, 8192, 0)) << GetLastError();
  EXPECT_EQ(kInteger, response.GetResponseType());
}

TEST(AdminPipeFrames, ReadFrameReportsEachOutcome) {
  struct Case {
    const char* name;
    std::string sent;
    bool closeAfter;
    bool stop;
    ampipe::FrameStatus status;
    std::string payload;
  };
  // The limit passed below is 16, so a 17-byte payload is too large; a single byte of header is
  // truncated, not closed.
  const Case cases[] = {
      {"whole frame", Frame("abc"), false, false, ampipe::FrameStatus::kOk, "abc"},
      {"empty frame", Frame(""), false, false, ampipe::FrameStatus::kOk, ""},
      {"closed before a frame", "", true, false, ampipe::FrameStatus::kClosed, ""},
      {"closed inside the header", "\x03", true, false, ampipe::FrameStatus::kTruncated, ""},
      {"closed inside the payload", Frame("abc").substr(0, 5), true, false, ampipe::FrameStatus::kTruncated, ""},
      {"above the limit", Frame(std::string(17, 'x')), false, false, ampipe::FrameStatus::kTooLarge, ""},
      {"nothing came", "", false, false, ampipe::FrameStatus::kTimedOut, ""},
      {"stopped while waiting", "", false, true, ampipe::FrameStatus::kStopped, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
    OwnedFd reader(pair[0]);
    OwnedFd writer(pair[1]);
    int stopPipe[2];
    ASSERT_EQ(0, ::pipe2(stopPipe, O_CLOEXEC));
    OwnedFd stopRead(stopPipe[0]);
    OwnedFd stopWrite(stopPipe[1]);
    if (!c.sent.empty()) {
      ASSERT_EQ(static_cast<ssize_t>(c.sent.size()), ::write(writer.Get(), c.sent.data(), c.sent.size()));
    }
    // Closing the writer lets the reader see end of input after whatever was sent.
    if (c.closeAfter) writer.Reset();
    if (c.stop) {
      // One byte on the stop pipe makes ReadFrame give up waiting.
      ASSERT_EQ(1, ::write(stopWrite.Get(), "x", 1));
    }
    // "nothing came" needs no waiting: its deadline has already passed.
    const auto idle = c.status == ampipe::FrameStatus::kTimedOut ? ampipe::Clock::now() : ampipe::Clock::now() + kWait;
    // Every failure case expects an empty payload, so "old" shows ReadFrame clears it on each
    // outcome.
    std::string payload = "old";
    EXPECT_EQ(c.status, ampipe::ReadFrame(reader.Get(), stopRead.Get(), 16, idle, kWait, payload));
    EXPECT_EQ(c.payload, payload);
  }
}

// Runs `body` in a child process as the user nobody (or as root for the control case) and returns its
// exit code. The child only makes system calls: the parent has threads running.
int RunAsChild(bool asNobody, const std::function<int()>& body) {
  // The child runs the body and ends with _exit, so no destructors or exit handlers of the
  // parent's state run in it.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);
    // The groups must be dropped before setuid, after which the child can no longer change them; a
    // failure exits with 9.
    if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(9);
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  // Death by a signal gives 100 plus its number, apart from the body's own codes and the setup
  // code 9; -1 means fork or wait failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Child exit codes: 0 answered, 2 no access to the socket, 3 closed without an answer, 4 other failure.
int ConnectAndAsk(const std::string& folder, const std::string& file, const std::string& frame) {
  // Changing into the folder and connecting by the bare file name keeps the path short; EACCES
  // here means the folder keeps this user out.
  if (::chdir(folder.c_str()) != 0) return errno == EACCES ? 2 : 4;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The name must fit with room for the terminating zero, which the zero-initialised address
  // already holds.
  if (file.size() >= sizeof addr.sun_path) return 4;
  for (size_t i = 0; i < file.size(); ++i) addr.sun_path[i] = file[i];
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return 4;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return errno == EACCES ? 2 : 4;
  if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
    return errno == EPIPE || errno == ECONNRESET ? 3 : 4;
  }
  char header[4];
  // MSG_WAITALL waits for all four header bytes; receiving a header counts as answered.
  const ssize_t n = ::recv(fd, header, sizeof header, MSG_WAITALL);
  if (n == sizeof header) return 0;
  // End of input or a reset means the server closed without an answer.
  return n == 0 || (n < 0 && errno == ECONNRESET) ? 3 : 4;
}

TEST_F(AdminPipeTest, OnlyRootAndTheServersUserMayConnect) {
  struct stat st {};
  ASSERT_EQ(0, ::stat(ampipe::PipeFolder().c_str(), &st));
  // The folder is open to its owner and group only, the socket to read and write for owner and
  // group.
  EXPECT_EQ(0750u, st.st_mode & 07777);
  ASSERT_EQ(0, ::lstat(m_server.GetSocketPath().c_str(), &st));
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(0660u, st.st_mode & 07777);

  // Only root can switch the children to another user.
  ASSERT_EQ(::geteuid(), 0u) << "changing to another user needs root; the tests run as root";
  const std::string folder = ampipe::PipeFolder();
  const std::string file = ampipe::PipeFileName(kPipe);
  const std::string frame = Frame(Serialise(CAdminRequest(kInteger, 4, 1)));
  auto ask = [&] { return ConnectAndAsk(folder, file, frame); };

  EXPECT_EQ(0, RunAsChild(false, ask));  // the child's code does work
  EXPECT_EQ(2, RunAsChild(true, ask));   // the folder keeps other users out

  // Opened up by configuration (and the run folder above it, private to the service's group by default), the
  // peer check still refuses them.
  m_server.ClosePipeAndStopListen();
  // Opening the run folder and the pipe's folder and socket lets other users reach the socket, so
  // what refuses them then is the server's own check.
  ASSERT_EQ(0, ::chmod(amwin::RootFolder("run").c_str(), 0755));
  amServerNamedPipe::Options open = TestOptions();
  open.folderMode = 0755;
  open.socketMode = 0666;
  Start(open);
  // Where the build lies below a folder other users cannot pass (a private checkout), they never reach the
  // socket, and the folder's refusal is all that can be seen from here.
  const bool reachable = RunAsChild(true, [&] { return ::access(folder.c_str(), X_OK) == 0 ? 0 : 1; }) == 0;
  // Reaching the socket, the other user is disconnected without an answer (3); otherwise the
  // folder still refuses them (2).
  EXPECT_EQ(reachable ? 3 : 2, RunAsChild(true, ask));
  EXPECT_EQ(0, RunAsChild(false, ask));
  EXPECT_EQ(2, m_handler.Calls());  // only the two root children were answered
  ExpectServing();
}

}  // namespace

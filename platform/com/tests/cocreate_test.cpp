// Object creation by class identifier through the registry, registration by the server itself, the
// errors of each failing step, and per-thread COM entry counts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/BstrPtr.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/com/Ole.h"
#include "platform/com/ServerRegistration.h"
#include "platform/com/tests/testserver/ITestCalc.h"
#include "platform/registry/Registry.h"
#include "tests/harness/ChildProcess.h"

namespace {

// {6A0C1E52-93B4-4F0E-8B1D-2C7E5A9D4F7F}: never registered.
DEFINE_GUID(CLSID_Unregistered, 0x6A0C1E52, 0x93B4, 0x4F0E, 0x8B, 0x1D, 0x2C, 0x7E, 0x5A, 0x9D, 0x4F, 0x7F);

// Runs AMREGSVR with the given arguments, with a 30-second limit, and prints its output when it
// does not exit with 0. A failing ASSERT ends only this helper, not the test that called it.
void RunRegsvr(const std::vector<std::string>& args) {
  harness::SpawnOptions options;
  options.argv = {AMREGSVR};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  std::string output;
  ASSERT_EQ(harness::RunProgram(options, output, std::chrono::seconds(30)), 0) << output;
}

class CoCreateTest : public ::testing::Test {
 protected:
  // Each test enters COM and registers the test server again, so every test starts with
  // CLSID_TestCalc registered, even after a test that unregistered it.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The server registers itself, as run.sh has it done for the engine.
    RunRegsvr({AMCOM_TEST_SERVER});
  }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(CoCreateTest, CreatesARegisteredClassAndCallsIt) {
  ITestCalc* calc = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc,
                             reinterpret_cast<void**>(&calc)),
            S_OK);
  ASSERT_NE(calc, nullptr);
  LONG sum = 0;
  EXPECT_EQ(calc->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);

  // A trailing embedded null: Repeat by 3 must give 3 * 3 = 9 characters with every null kept,
  // which only holds if lengths come from the prefix, not the terminator.
  amcom::BstrPtr text(std::wstring(L"ab\0", 3));
  amcom::BstrPtr repeated;
  EXPECT_EQ(calc->Repeat(text.get(), 3, repeated.out()), S_OK);
  EXPECT_EQ(repeated.str(), std::wstring(L"ab\0ab\0ab\0", 9));

  // The object lives by its references: one from creation, one added here.
  EXPECT_EQ(calc->AddRef(), 2u);
  EXPECT_EQ(calc->Release(), 1u);
  // The count reaching 0 ends the object, so calc must not be used after this.
  EXPECT_EQ(calc->Release(), 0u);
}

TEST_F(CoCreateTest, RegistrationRecordsTheModuleItself) {
  char resolved[4096];
  // The registry is expected to hold the absolute path with links resolved, so the test compares
  // against realpath's answer rather than the macro as written.
  ASSERT_NE(realpath(AMCOM_TEST_SERVER, resolved), nullptr);
  EXPECT_EQ(amcom::RegisteredServerPath(CLSID_TestCalc), std::string(resolved));
  // The context the classifier's callers use (in-process server among others) is served too.
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, 23, IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  ITestCalc* calc = nullptr;
  // The IUnknown handed out belongs to the same object, which also answers ITestCalc.
  ASSERT_EQ(unknown->QueryInterface(IID_ITestCalc, reinterpret_cast<void**>(&calc)), S_OK);
  calc->Release();
  unknown->Release();
}

// name becomes the case's test name; outer makes the test create a real object first and pass it
// as the outer unknown.
struct FailCase {
  const char* name;
  GUID clsid;
  DWORD context;
  GUID iid;
  bool outer;
  HRESULT expected;
};

class CoCreateFailTest : public CoCreateTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(CoCreateFailTest, FailsWithTheStepsError) {
  const FailCase& c = GetParam();
  ITestCalc* outerObject = nullptr;
  if (c.outer) {
    ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc,
                               reinterpret_cast<void**>(&outerObject)),
              S_OK);
  }
  // A non-null start shows that CoCreateInstance clears the out pointer on failure rather than
  // leaving it untouched.
  void* object = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CoCreateInstance(c.clsid, outerObject, c.context, c.iid, &object), c.expected);
  EXPECT_EQ(object, nullptr);
  if (outerObject != nullptr) outerObject->Release();
}

// LocalServerOnly asks for a local server, which is never registered. NoSuchInterface asks the
// object for IClassFactory, and Aggregation passes an outer object.
INSTANTIATE_TEST_SUITE_P(
    Steps, CoCreateFailTest,
    ::testing::Values(
        FailCase{"Unregistered", CLSID_Unregistered, CLSCTX_INPROC_SERVER, IID_IUnknown, false, REGDB_E_CLASSNOTREG},
        FailCase{"LocalServerOnly", CLSID_TestCalc, CLSCTX_LOCAL_SERVER, IID_IUnknown, false, REGDB_E_CLASSNOTREG},
        FailCase{"NoSuchInterface", CLSID_TestCalc, CLSCTX_INPROC_SERVER, IID_IClassFactory, false, E_NOINTERFACE},
        FailCase{"Aggregation", CLSID_TestCalc, CLSCTX_INPROC_SERVER, IID_IUnknown, true, CLASS_E_NOAGGREGATION}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(CoCreateTest, ModuleProblemsHaveTheirOwnErrors) {
  // A module that does not exist, one without the entry point, and one that does not serve the class.
  ASSERT_EQ(amcom::RegisterInprocServer(CLSID_Unregistered, "/nonexistent/libnothing.so", L"missing"), S_OK);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CO_E_DLLNOTFOUND);

  // The library that holds SysAllocString can be loaded, but, as the comment above says, it has no
  // entry point for creation.
  const std::string comLibrary = amcom::ModulePathOf(reinterpret_cast<const void*>(&SysAllocString));
  ASSERT_FALSE(comLibrary.empty());
  // Registering the same class again replaces the path of the previous step, so this creation
  // loads the new module.
  ASSERT_EQ(amcom::RegisterInprocServer(CLSID_Unregistered, comLibrary, L"no entry point"), S_OK);
  EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CO_E_ERRORINDLL);

  // The test server loads and has the entry point but does not serve CLSID_TestMissing, so the
  // error comes from the server's class look-up.
  ASSERT_EQ(amcom::RegisterInprocServer(CLSID_TestMissing, AMCOM_TEST_SERVER, L"not served"), S_OK);
  EXPECT_EQ(CoCreateInstance(CLSID_TestMissing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);

  // Both classes are removed so that later tests, which expect CLSID_Unregistered to be unknown,
  // still see it that way.
  EXPECT_EQ(amcom::UnregisterInprocServer(CLSID_Unregistered), S_OK);
  EXPECT_EQ(amcom::UnregisterInprocServer(CLSID_TestMissing), S_OK);
}

TEST_F(CoCreateTest, UnregisteringRemovesTheClass) {
  RunRegsvr({"-u", AMCOM_TEST_SERVER});
  EXPECT_EQ(amcom::RegisteredServerPath(CLSID_TestCalc), "");
  HKEY key = nullptr;
  // The class key itself must be gone, not only its InprocServer32 subkey.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (L"CLSID\\" + amwin::FormatGuid(CLSID_TestCalc)).c_str(), 0, KEY_READ,
                          &key),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  // Unregistering twice is not an error.
  EXPECT_EQ(amcom::UnregisterInprocServer(CLSID_TestCalc), S_OK);
}

// Look-ups are kept between calls; a registration or removal by another process still reaches the next one,
// and each class keeps its own answer.
TEST_F(CoCreateTest, AnotherProcessesRegistrationReachesTheNextLookUp) {
  char resolved[4096];
  ASSERT_NE(realpath(AMCOM_TEST_SERVER, resolved), nullptr);
  // The second round shows that answers kept in the first round, for both the registered and the
  // removed state, are not reused once the registry changes.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(amcom::RegisteredServerPath(CLSID_TestCalc), std::string(resolved)) << round;
    EXPECT_EQ(amcom::RegisteredServerPath(CLSID_Unregistered), "") << round;
    RunRegsvr({"-u", AMCOM_TEST_SERVER});
    EXPECT_EQ(amcom::RegisteredServerPath(CLSID_TestCalc), "") << round;
    // Asked twice, so that an answer kept from the first empty look-up is checked too.
    EXPECT_EQ(amcom::RegisteredServerPath(CLSID_TestCalc), "") << round;
    RunRegsvr({AMCOM_TEST_SERVER});
  }
  // The last round re-registers, so the fixture's state is back for later tests.
  EXPECT_EQ(amcom::RegisteredServerPath(CLSID_TestCalc), std::string(resolved));
}

TEST_F(CoCreateTest, ManyThreadsCreateAtOnce) {
  constexpr int kThreads = 8;
  // Each result starts as E_FAIL, so a thread that never stores its result fails the check. Each
  // thread writes only its own index of vectors sized before any thread starts, so no lock is
  // needed.
  std::vector<HRESULT> results(kThreads, E_FAIL);
  std::vector<LONG> sums(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &results, &sums] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      ITestCalc* calc = nullptr;
      results[i] = CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc,
                                    reinterpret_cast<void**>(&calc));
      if (calc != nullptr) {
        // sums[i] must be 1000 + i, which shows that every thread got a working object of its own
        // call.
        calc->Add(i, 1000, &sums[i]);
        calc->Release();
      }
      CoUninitialize();
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], S_OK) << i;
    EXPECT_EQ(sums[i], 1000 + i) << i;
  }
}

// Each case runs on a fresh thread, which starts outside COM.
TEST(CoInitialize, CountsEntriesPerThread) {
  // A fresh thread makes the counts independent of the test thread, which this test never enters
  // into COM.
  std::thread([] {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // The change of model is refused and adds no entry. The count is 1 after S_OK and 2 after
    // S_FALSE, so the CoUninitialize below leaves 1.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    // Still entered once: creation goes past the initialisation check.
    EXPECT_NE(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    // An extra leave does not underflow: the next entry is a first entry again, in either model.
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
  // Another thread's entries are its own.
  std::thread([] { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); CoUninitialize(); }).join();
}

// OLE counts on top of COM's apartment entry; a multithreaded thread cannot have it and is left as it was.
TEST(OleInitialize, EntersTheApartmentAndRefusesAMultithreadedThread) {
  std::thread([] {
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    // OleInitialize entered the apartment-threaded model, so a multithreaded entry on the same
    // thread is refused.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE) << "OLE entered the apartment";
    OleUninitialize();
    // The second leave ends both the OLE count and the COM entry it made; the third finds nothing
    // to leave.
    OleUninitialize();
    OleUninitialize();  // one too many: nothing
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "COM left with OLE";
    // The thread is now multithreaded, which OLE refuses.
    EXPECT_EQ(OleInitialize(nullptr), RPC_E_CHANGED_MODE);
    CoUninitialize();
    void* object = nullptr;
    // After the one multithreaded entry is left, the thread must be outside COM; an entry added by
    // the refused OleInitialize would make this call pass the check.
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED) << "the refused OLE entered nothing";
    // Once outside COM, the thread can enter OLE again.
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    OleUninitialize();
  }).join();
}

TEST(ComError, CarriesTheCodeAndAText) {
  try {
    // _com_issue_error throws a _com_error; the FAIL marks the test failed if nothing is thrown.
    _com_issue_error(REGDB_E_CLASSNOTREG);
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), REGDB_E_CLASSNOTREG);
    EXPECT_STREQ(e.ErrorMessage(), L"Class not registered");
  }
  // A code with no known text gets a fallback text built from its value in hexadecimal.
  EXPECT_STREQ(_com_error(static_cast<HRESULT>(0x80041234u)).ErrorMessage(), L"Unknown error 0x80041234");
}

}  // namespace

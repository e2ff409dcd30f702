// Statistics and status lines without a running service: the statistics archive against golden bytes of
// the class library's layout, status answers copied into the statistics, and each class's status lines
// and values for a running and a stopped service, thresholds from the console user's registry section.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "family/propstore/DataStore.h"
#include "family/propstore/ObjectBytes.h"
#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServiceStatistics.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/registry/Registry.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using Bytes = std::vector<BYTE>;

// The class library's archive pieces, written out by hand.
void Add(Bytes& out, std::initializer_list<int> bytes) {
  // Each int is cut to its low byte, so characters and small values go in as written and 0xFF
  // stays one byte.
  for (int b : bytes) out.push_back(static_cast<BYTE>(b));
}
void Long(Bytes& out, int32_t value) {
  // Writes the four bytes low first. For example, 0x01020304 gives 04 03 02 01, and -2 gives FE FF
  // FF FF.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(static_cast<uint32_t>(value) >> (8 * i)));
}
void WideString(Bytes& out, const std::string& ascii) {
  // Writes FF FE FF, then the length in one byte, then two bytes per character, low byte first.
  // For example, "12" becomes FF FE FF 02 31 00 32 00. Because the length takes a single byte,
  // this only serves the short strings used here.
  Add(out, {0xFF, 0xFE, 0xFF, static_cast<int>(ascii.size())});
  for (char c : ascii) Add(out, {c, 0});
}

// Only some fields are set. The expected bytes spell out every field in archive order, so an unset
// field shows up as its default.
TEST(Statistics, ArchiveMatchesTheClassLibraryLayout) {
  CServiceStatistics stats;
  stats.m_strTotalConnections = L"12";
  stats.m_strDeniedConnections = L"1";
  stats.m_nTotal1 = 7;
  stats.m_nTotal3 = -2;
  stats.m_strUpTime = L"0d 01:02";
  stats.m_nActiveThreads = 3;
  stats.m_nTotalMsgs = 100;
  stats.m_nTotalDelayed = 9;
  stats.m_nPaused = 1;
  stats.m_nExtra[0] = 0x01020304;
  stats.m_nExtra[47] = 5;
  auto* queue = new CQueueStatistics(L"Spam", 20, 30);
  queue->SetFirst(10);
  stats.m_mapQueueStats.SetAt(L"Spam", queue);

  Bytes expected;
  WideString(expected, "12");
  WideString(expected, "1");
  // The two string fields left unset are archived as "0". A new statistics object therefore starts
  // them at "0", not as empty strings.
  WideString(expected, "0");
  WideString(expected, "0");
  // The middle total is never set and goes out as 0 between 7 and -2.
  for (int total : {7, 0, -2}) Long(expected, total);
  WideString(expected, "0d 01:02");
  // ActiveThreads, TotalMsgs, TotalIsolated, TotalAllowed, TotalDiscarded, TotalMsgs60, TotalIsolated60,
  // TotalAllowed60, TotalDiscarded60, TotalDelayed, TotalDelayed60, CurrentIsolated, CurrentDelayed,
  // EnabledRules, TotalPending, Paused.
  for (int value : {3, 100, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 1}) Long(expected, value);
  // All 48 extra values are written, even though only the first and the last are set.
  for (int i = 0; i < 48; ++i) Long(expected, i == 0 ? 0x01020304 : i == 47 ? 5 : 0);
  // The map count is two bytes, low byte first: one entry.
  Add(expected, {1, 0});  // the map's count
  WideString(expected, "Spam");
  // The class name is written in one byte per character, unlike the wide strings around it.
  Add(expected, {0xFF, 0xFF, 1, 0, 16, 0});  // a new class: schema 1, name of 16 characters
  for (char c : std::string("CQueueStatistics")) expected.push_back(static_cast<BYTE>(c));
  WideString(expected, "Spam");
  // The body holds the name, then 20, 30 and 10. The load below reads 10 back through GetFirst and
  // 30 through GetThird, so the archive order is not the order of the getters.
  for (int value : {20, 30, 10}) Long(expected, value);

  EXPECT_EQ(expected, ObjectToBytes(stats));

  // The object is rebuilt by class name with schema 0 from the hand-made bytes. This checks
  // reading against the same layout that writing was checked against.
  std::unique_ptr<CObject> back(ObjectFromBytes("CServiceStatistics", expected, 0));
  auto* loaded = dynamic_cast<CServiceStatistics*>(back.get());
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(L"0d 01:02", std::wstring(loaded->m_strUpTime));
  EXPECT_EQ(-2, loaded->m_nTotal3);
  EXPECT_EQ(5, loaded->m_nExtra[47]);
  CQueueStatistics* found = nullptr;
  ASSERT_TRUE(loaded->m_mapQueueStats.Lookup(L"Spam", found));
  EXPECT_EQ(10, found->GetFirst());
  EXPECT_EQ(30, found->GetThird());
  // Writing the loaded copy again must give the same bytes as the original, which closes the round
  // trip.
  EXPECT_EQ(ObjectToBytes(stats), ObjectToBytes(*loaded));
}

// A default object begins with four "0" strings and ends with a map count of 0 0.
TEST(Statistics, DefaultsAndEmptyMap) {
  CServiceStatistics stats;
  Bytes bytes = ObjectToBytes(stats);
  Bytes head;
  for (int i = 0; i < 4; ++i) WideString(head, "0");
  // The size is checked first, so std::equal and end() - 2 never reach past the archive.
  ASSERT_GE(bytes.size(), head.size() + 2);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  EXPECT_EQ((Bytes{0, 0}), Bytes(bytes.end() - 2, bytes.end()));  // no queues
}

// A parameter class with its state settable, as the admin answer would set it.
template <class Params>
class Probe : public Params {
 public:
  // SetServiceState is made public so that a test can switch between stopped and running without a
  // service.
  explicit Probe(UINT type) : Params(type) {}
  using CServiceParameters::SetServiceState;
};

struct Line {
  // These are the fields of one item from InitialiseServiceStatusParams. The defaulted == compares
  // all of them in one go.
  std::wstring label;
  int id, kind, group, threshold, code1, code2;
  bool operator==(const Line&) const = default;
};

struct Value {
  // These are the fields of one item from AddStatsData, which depends on the service state and on
  // the last statistics processed.
  int id;
  std::wstring text;
  int value, form, kind;
  bool operator==(const Value&) const = default;
};

void PrintTo(const Line& l, std::ostream* out) {
  *out << "{" << std::string(l.label.begin(), l.label.end()) << "," << l.id << "," << l.kind << "," << l.group << ","
       << l.threshold << "," << l.code1 << "," << l.code2 << "}";
}
void PrintTo(const Value& v, std::ostream* out) {
  *out << "{" << v.id << ",'" << std::string(v.text.begin(), v.text.end()) << "'," << v.value << "," << v.form << ","
       << v.kind << "}";
}

std::vector<Line> Lines(CServiceParameters& params) {
  // A fresh list for each call, so the lines come only from this call.
  CServiceStatusList list;
  params.InitialiseServiceStatusParams(&list);
  std::vector<Line> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
    const CServiceStatusItem& i = list.GetNext(pos);
    out.push_back({i.m_strLabel.GetString(), i.m_nID, i.m_nDisplayKind, i.m_nGroup, i.m_nThreshold, i.m_nCode1,
                   i.m_nCode2});
  }
  return out;
}

std::vector<Value> Values(CServiceParameters& params) {
  ServiceStatusList list;
  params.AddStatsData(&list);
  std::vector<Value> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
    const ServiceStatusItem& i = list.GetNext(pos);
    out.push_back({i.m_nID, i.m_strValue.GetString(), i.m_nValue, i.m_nForm, i.m_nDisplayKind});
  }
  return out;
}

constexpr int N = 99999999;  // no threshold

class StatusLines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    monitortest::PrepareRoot();
    // Thresholds are keyed by line id and read before any lines are built. 205 (0xfa) becomes 250
    // on Send's Messages Pending line, 303 becomes 42, 9002 becomes 7 on the Virus queue line, and
    // 604 becomes 3 on the Exchange Dead Messages line. Lines with no entry keep their own values,
    // such as 100 or N.
    ASSERT_EQ(0, amwin::RegImportText("Windows Registry Editor Version 5.00\r\n\r\n"
                                      "[HKEY_CURRENT_USER\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Monitor\\"
                                      "Thresholds]\r\n"
                                      "\"205\"=dword:000000fa\r\n"
                                      "\"303\"=dword:0000002a\r\n"
                                      "\"9002\"=dword:00000007\r\n"
                                      "\"604\"=dword:00000003\r\n"));
  }
};

TEST_F(StatusLines, Receive) {
  Probe<CReceiveServiceParams> receive(1);
  EXPECT_EQ((std::vector<Line>{{L"Receive Service", 1, 0, 1, N, 0, 3},
                               {L"Uptime: ", 101, 2, 1, N, 0, 0},
                               {L"Total Messages: ", 102, 1, 1, N, 0, 0},
                               {L"Total MB: ", 103, 14, 1, N, 0, 0},
                               {L"Connections: ", 104, 8, 1, N, 0, 0},
                               {L"Total: ", 105, 15, 1, N, 0, 0},
                               {L"Active: ", 106, 13, 1, N, 0, 0},
                               {L"Denied: ", 107, 12, 1, N, 0, 0}}),
            Lines(receive));
  DataStore answer;
  answer.AddData(L"ActiveThreads", 2);
  answer.AddData(L"UpTime", L"0 days 00:05");
  answer.AddData(L"TotalConnections", L"4");
  answer.AddData(L"DeniedConnections", L"1");
  answer.AddData(L"TotalMessages", L"3");
  answer.AddData(L"TotalMB", L"0.01");
  // The statistics are processed while the service is stopped. Only the service line, with value
  // 3, and an uptime line with empty text are reported.
  receive.ProcessServiceStatistics(&answer);
  EXPECT_EQ((std::vector<Value>{{1, L"", 3, 4, 0}, {101, L"", 0, 1, 2}}), Values(receive));
  receive.SetServiceState(1);
  EXPECT_EQ((std::vector<Value>{{1, L"", 0, 4, 0},
                                {101, L"0 days 00:05", 0, 1, 2},
                                {102, L"3", 0, 1, 1},
                                {103, L"0.01", 0, 1, 14},
                                {105, L"4", 0, 1, 15},
                                {106, L"", 2, 2, 13},
                                {107, L"1", 0, 1, 12}}),
            Values(receive));
  // SetData replaces Paused in the same answer. After processing it again, the service line's
  // value becomes 1.
  answer.SetData(L"Paused", 1);
  receive.ProcessServiceStatistics(&answer);
  EXPECT_EQ(1, Values(receive)[0].value);
}

TEST_F(StatusLines, Send) {
  Probe<CSendServiceParams> send(2);
  // Messages Pending carries 250 from the registry, while the other two thresholds keep 100.
  EXPECT_EQ((std::vector<Line>{{L"Send Service", 2, 0, 3, N, 0, 3},
                               {L"Uptime: ", 201, 2, 3, N, 0, 0},
                               {L"Total Messages: ", 202, 1, 3, N, 0, 0},
                               {L"Total MB: ", 203, 14, 3, N, 0, 0},
                               {L"Active Connections: ", 204, 13, 3, N, 0, 0},
                               {L"Messages Pending: ", 205, 1, 3, 250, 0, 0},
                               {L"Failed - Re-Queued: ", 206, 10, 3, 100, 0, 5},
                               {L"Dead Messages: ", 207, 11, 3, 100, 0, 0}}),
            Lines(send));
  DataStore answer;
  answer.AddData(L"TotalPending", 5);
  answer.AddData(L"TotalQueued", 6);
  answer.AddData(L"TotalDead", 7);
  answer.AddData(L"ActiveThreads", 1);
  answer.AddData(L"UpTime", L"up");
  answer.AddData(L"TotalMessages", L"9");
  answer.AddData(L"TotalMB", L"2");
  send.ProcessServiceStatistics(&answer);
  // Stopped: lines 1 to 6 only.
  EXPECT_EQ((std::vector<Value>{{2, L"", 3, 4, 0},
                                {201, L"", 0, 1, 2},
                                {202, L"", 0, 1, 1},
                                {203, L"", 0, 1, 14},
                                {204, L"", 0, 1, 13},
                                {205, L"", 0, 1, 1},
                                {206, L"", 0, 1, 10}}),
            Values(send));
  send.SetServiceState(1);
  EXPECT_EQ((std::vector<Value>{{2, L"", 0, 4, 0},
                                {201, L"up", 0, 1, 2},
                                {202, L"9", 0, 1, 1},
                                {203, L"2", 0, 1, 14},
                                {204, L"", 1, 2, 13},
                                {205, L"", 5, 2, 1},
                                {206, L"", 6, 2, 10},
                                {207, L"", 7, 2, 11}}),
            Values(send));
}

TEST_F(StatusLines, RulesWithQueueLines) {
  Probe<CRulesServiceParams> rules(3);
  std::vector<Line> lines = Lines(rules);
  // Rules has sixteen fixed lines. Only the service line, the registry threshold of 42, the
  // heading and the blank separators with id -1 are checked here.
  ASSERT_EQ(16u, lines.size());
  EXPECT_EQ((Line{L"Rules Service", 3, 0, 2, N, 0, 4}), lines[0]);
  EXPECT_EQ((Line{L"Messages Pending: ", 303, 1, 2, 42, 0, 0}), lines[3]);
  EXPECT_EQ((Line{L"Statistics (Total)", 304, 8, 2, N, 0, 0}), lines[4]);
  EXPECT_EQ((Line{L"", -1, 9, 2, N, 0, 0}), lines[9]);
  EXPECT_EQ((Line{L"Discarded: ", 313, 5, 2, N, 0, 0}), lines[14]);
  EXPECT_EQ((Line{L"", -1, 9, 2, N, 0, 0}), lines[15]);

  rules.IsolateQueues().AddTail(L"Spam;/q/spam");
  rules.IsolateQueues().AddTail(L"Virus;/q/virus");
  CServiceStatusList queueLines;
  // Queue lines take the part before ';' with a trailing space, and their ids count up from 9001
  // in list order. Virus gets 7 from the registry, and Spam keeps 100.
  rules.InitialiseQueueNames(&queueLines);
  ASSERT_EQ(2, queueLines.GetCount());
  EXPECT_EQ(L"Virus ", std::wstring(queueLines.GetTail().m_strLabel));
  EXPECT_EQ(9002, queueLines.GetTail().m_nID);
  EXPECT_EQ(7, queueLines.GetTail().m_nThreshold);
  EXPECT_EQ(100, queueLines.GetHead().m_nThreshold);
  // A known queue that has had no count set gives 0, while an unknown queue gives -1.
  EXPECT_EQ(0, rules.GetQueueCount(L"Spam"));
  EXPECT_EQ(-1, rules.GetQueueCount(L"Other"));
  rules.SetQueueCount(L"Virus", 12);

  DataStore answer;
  answer.AddData(L"TotalMsgs", 50);
  answer.AddData(L"TotalIsolated60", 4);
  answer.AddData(L"EnabledRules", 8);
  answer.AddData(L"UpTime", L"2 days");
  rules.ProcessServiceStatistics(&answer);
  std::vector<Value> stopped = Values(rules);
  ASSERT_EQ(16u, stopped.size());  // service line, 13 lines, 2 queues
  EXPECT_EQ((Value{3, L"", 3, 4, 0}), stopped[0]);
  EXPECT_EQ((Value{305, L"", 0, 1, 1}), stopped[5]);
  EXPECT_EQ((Value{9002, L"", 12, 2, 6}), stopped[15]);
  rules.SetServiceState(1);
  std::vector<Value> running = Values(rules);
  EXPECT_EQ((Value{3, L"", 0, 4, 0}), running[0]);
  // Running values: UpTime becomes 301's text, EnabledRules goes to 302, TotalMsgs to 305 and
  // TotalIsolated60 to 311. Spam's queue line, 9001, keeps 0.
  EXPECT_EQ((Value{301, L"2 days", 0, 1, 2}), running[1]);
  EXPECT_EQ((Value{302, L"", 8, 2, 7}), running[2]);
  EXPECT_EQ((Value{304, L"", 0, 1, 8}), running[4]);  // a heading: empty text
  EXPECT_EQ((Value{305, L"", 50, 2, 1}), running[5]);
  EXPECT_EQ((Value{311, L"", 4, 2, 3}), running[11]);
  EXPECT_EQ((Value{9001, L"", 0, 2, 6}), running[14]);
}

TEST_F(StatusLines, ExchangeServiceAndSink) {
  Probe<CExch2kServiceParams> exchange(6);
  // The Exchange service uses the label "Send Service" and group 3. Its Dead Messages threshold of
  // 3 comes from the registry.
  EXPECT_EQ((std::vector<Line>{{L"Send Service", 6, 0, 3, N, 0, 3},
                               {L"Uptime: ", 601, 2, 3, N, 0, 0},
                               {L"Messages Pending: ", 602, 1, 3, 100, 0, 0},
                               {L"Total Sent: ", 603, 1, 3, 100, 0, 0},
                               {L"Dead Messages: ", 604, 11, 3, 3, 0, 0}}),
            Lines(exchange));
  DataStore answer;
  answer.AddData(L"TotalQueued", 4);
  answer.AddData(L"TotalErrors", 1);
  answer.AddData(L"TotalProcessed", 40);
  exchange.ProcessServiceStatistics(&answer);
  exchange.SetServiceState(1);
  // Once running, TotalQueued goes to 602, TotalProcessed to 603 and TotalErrors to 604.
  EXPECT_EQ((std::vector<Value>{{6, L"", 0, 4, 0}, {601, L"", 0, 1, 2}, {602, L"", 4, 2, 1}, {603, L"", 40, 2, 1},
                                {604, L"", 1, 2, 11}}),
            Values(exchange));

  Probe<CExch2kSinkParams> sink(7);
  EXPECT_EQ((std::vector<Line>{{L"Receiver", 7, 0, 1, N, 4, 0}, {L"Uptime: ", 701, 2, 1, N, 0, 0}}), Lines(sink));
  DataStore sinkAnswer;
  sinkAnswer.AddData(L"Paused", 1);
  sinkAnswer.AddData(L"UpTime", L"1 day");
  sink.ProcessServiceStatistics(&sinkAnswer);
  // The sink does not copy Paused into its statistics. Its service line still has value 4, where
  // the other stopped services show 3, and its uptime text appears although it was never set
  // running.
  EXPECT_EQ(0, sink.GetStatistics().m_nPaused);
  EXPECT_EQ((std::vector<Value>{{7, L"", 4, 4, 0}, {701, L"1 day", 0, 1, 2}}), Values(sink));
}

}  // namespace AM_UNITY_ID
}  // namespace

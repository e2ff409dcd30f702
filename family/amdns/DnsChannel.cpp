// One c-ares channel and the questions asked over it: bounded by a deadline, driven by poll; see DnsChannel.h.
#include "family/amdns/DnsChannel.h"

#include <arpa/inet.h>
#include <ares.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <poll.h>
#include <resolv.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace amdns {

namespace {

using Clock = std::chrono::steady_clock;

// The most A or AAAA records read from one reply; records beyond it are not kept.
constexpr int kMaxRecords = 64;

std::string ServerCsv(const DnsServerSettings& settings) {
  const bool ipv6 = settings.server.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + settings.server + "]" : settings.server;
  return host + ":" + std::to_string(settings.port);
}

// c-ares asks for one initialisation per process before any channel exists.
void InitAresOnce() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

// count goes in as the room in records and comes back as the number parsed. A reply that does not
// parse leaves addresses empty, and an address inet_ntop cannot write is skipped.
void ParseAddresses(DnsQuestion& question, const unsigned char* answer, int length) {
  char text[INET6_ADDRSTRLEN];
  int count = kMaxRecords;
  if (question.type == ns_t_a) {
    ares_addrttl records[kMaxRecords];
    if (ares_parse_a_reply(answer, length, nullptr, records, &count) != ARES_SUCCESS) return;
    for (int i = 0; i < count; ++i) {
      if (inet_ntop(AF_INET, &records[i].ipaddr, text, sizeof(text)) != nullptr) question.addresses.push_back(text);
    }
  } else {
    ares_addr6ttl records[kMaxRecords];
    if (ares_parse_aaaa_reply(answer, length, nullptr, records, &count) != ARES_SUCCESS) return;
    for (int i = 0; i < count; ++i) {
      if (inet_ntop(AF_INET6, &records[i].ip6addr, text, sizeof(text)) != nullptr) question.addresses.push_back(text);
    }
  }
}

std::string WithoutTrailingDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// The PTR target comes first. Aliases follow, with duplicates dropped, including a repeat of the
// first name.
void ParseNames(DnsQuestion& question, const unsigned char* answer, int length) {
  const unsigned char address[16] = {};
  hostent* host = nullptr;
  if (ares_parse_ptr_reply(answer, length, address, 4, AF_INET, &host) != ARES_SUCCESS || host == nullptr) return;
  if (host->h_name != nullptr) question.names.push_back(WithoutTrailingDot(host->h_name));
  for (char** alias = host->h_aliases; alias != nullptr && *alias != nullptr; ++alias) {
    std::string name = WithoutTrailingDot(*alias);
    if (std::find(question.names.begin(), question.names.end(), name) == question.names.end()) {
      question.names.push_back(name);
    }
  }
  ares_free_hostent(host);
}

// The character-strings of one TXT record, joined.
std::string JoinedStrings(const unsigned char* data, size_t length) {
  std::string text;
  for (size_t at = 0; at < length;) {
    // Each character-string is a length byte followed by that many bytes, and the length is cut to
    // what remains. {3,'a','b','c',2,'d','e'} gives "abcde", and a truncated last string yields
    // only the bytes present.
    const size_t piece = std::min<size_t>(data[at], length - at - 1);
    text.append(reinterpret_cast<const char*>(data) + at + 1, piece);
    at += piece + 1;
  }
  return text;
}

// TXT and MX answers, and the smallest lifetime of the answers of the type asked (all types); records of
// other types (the CNAMEs on the way) are passed over.
void ParseRecords(DnsQuestion& question, const unsigned char* answer, int length) {
  ns_msg message;
  if (ns_initparse(answer, length, &message) < 0) return;
  bool first = true;
  for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
    ns_rr record;
    if (ns_parserr(&message, ns_s_an, i, &record) < 0) break;
    // Records of another type, such as CNAMEs on the way, neither set the lifetime nor give data.
    if (ns_rr_type(record) != question.type) continue;
    // The first matching record sets ttl, and each later one may only lower it: lifetimes 300 then
    // 60 give 60.
    question.ttl = first ? ns_rr_ttl(record) : std::min<uint32_t>(question.ttl, ns_rr_ttl(record));
    first = false;
    if (question.type == ns_t_txt) {
      question.texts.push_back(JoinedStrings(ns_rr_rdata(record), ns_rr_rdlen(record)));
    } else if (question.type == ns_t_mx) {
      char name[NS_MAXDNAME];
      // MX data is a two-byte preference followed by the exchange name, which may be compressed
      // against the whole message. Fewer than two bytes, or a name that cannot be read, skips the
      // record.
      if (ns_rr_rdlen(record) < 2 ||
          ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record) + 2, name, sizeof name) < 0) {
        continue;
      }
      question.names.push_back(WithoutTrailingDot(name));
    }
  }
}

// Cancelled and destroyed queries become TimedOut, since Ask cancels only what is still open at
// its deadline. Every other c-ares error counts as a server failure.
DnsAnswerStatus StatusOf(int aresStatus) {
  switch (aresStatus) {
    case ARES_SUCCESS: return DnsAnswerStatus::Answered;
    case ARES_ENOTFOUND: return DnsAnswerStatus::NoSuchName;
    case ARES_ENODATA: return DnsAnswerStatus::NoData;
    case ARES_ETIMEOUT:
    case ARES_ECANCELLED:
    case ARES_EDESTRUCTION: return DnsAnswerStatus::TimedOut;
    default: return DnsAnswerStatus::ServerFailure;
  }
}

// One question on its way, and the count of questions still open.
struct OpenQuestion {
  DnsQuestion* question;
  // Points at Ask's local count, which each callback lowers once.
  size_t* open;
};

void OnAnswer(void* arg, int status, int /*timeouts*/, unsigned char* answer, int length) {
  const OpenQuestion& open = *static_cast<OpenQuestion*>(arg);
  // Counted down first, so every question ends its share of the wait, whatever its outcome.
  --*open.open;
  DnsQuestion& question = *open.question;
  question.status = StatusOf(status);
  if (question.status != DnsAnswerStatus::Answered) return;
  if (question.type == ns_t_ptr) {
    ParseNames(question, answer, length);
  } else if (question.type == ns_t_a || question.type == ns_t_aaaa) {
    ParseAddresses(question, answer, length);
  }
  // Runs for every type: it fills TXT and MX data and the ttl, and for A, AAAA and PTR it sets
  // only the ttl.
  ParseRecords(question, answer, length);
  // A reply whose records could not be read (or held none of the type) names no record.
  if (question.addresses.empty() && question.names.empty() && question.texts.empty()) {
    question.status = DnsAnswerStatus::NoData;
  }
}

// Waits for the channel's sockets at most until its next time-out or the deadline, then lets c-ares
// read or retry.
void Step(ares_channel channel, Clock::time_point deadline) {
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  // bits marks which of the returned sockets c-ares wants read or written.
  const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
  pollfd fds[ARES_GETSOCK_MAXNUM];
  nfds_t count = 0;
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    short events = 0;
    if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
    if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
    if (events == 0) continue;
    fds[count++] = pollfd{sockets[i], events, 0};
  }
  const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                             std::chrono::milliseconds(0));
  // The time left to the deadline caps what ares_timeout may return; 1250 ms becomes 1 s and
  // 250000 µs.
  timeval maximum{static_cast<time_t>(left.count() / 1000), static_cast<suseconds_t>((left.count() % 1000) * 1000)};
  timeval wait{};
  const timeval* next = ares_timeout(channel, &maximum, &wait);
  // Microseconds round up, so a wait under one millisecond is not polled as zero and spun on: 1 s
  // and 1500 µs give 1002 ms.
  const int timeoutMs = static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);
  const int ready = poll(fds, count, std::max(timeoutMs, 0));
  // On a time-out or a poll error, c-ares is still called with no socket, so it can resend or
  // expire the questions whose time has come.
  if (ready <= 0) {
    ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    return;
  }
  for (nfds_t i = 0; i < count; ++i) {
    // Errors and hang-ups are passed as readable, so c-ares sees the failure when it reads.
    const bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    const bool writable = (fds[i].revents & POLLOUT) != 0;
    ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD, writable ? fds[i].fd : ARES_SOCKET_BAD);
  }
}

}  // namespace

DnsChannel::DnsChannel(const DnsServerSettings& settings) {
  InitAresOnce();
  ares_options options{};
  // Two tries whose back-off (second try twice the first) adds up to the whole time bound.
  options.timeout = static_cast<int>(std::max<uint32_t>(settings.timeoutMs / 3, 50));
  options.tries = 2;
  options.flags = 0;
  const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_FLAGS;
  // A channel that cannot be set up stays null, and Ask then marks every question ServerFailure
  // without asking.
  if (ares_init_options(&m_channel, &options, mask) != ARES_SUCCESS) {
    m_channel = nullptr;
    return;
  }
  // An empty server keeps the servers c-ares read from the system configuration. A server text
  // c-ares rejects also leaves the channel null.
  if (!settings.server.empty() && ares_set_servers_ports_csv(m_channel, ServerCsv(settings).c_str()) != ARES_SUCCESS) {
    ares_destroy(m_channel);
    m_channel = nullptr;
  }
}

DnsChannel::~DnsChannel() {
  if (m_channel != nullptr) ares_destroy(m_channel);
}

void DnsChannel::Ask(std::vector<DnsQuestion>& questions, uint32_t timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (DnsQuestion& question : questions) {
    // Every question is reset before any is asked, so nothing from an earlier round survives. Each
    // starts as TimedOut, so a question never answered keeps that status.
    question.status = m_channel == nullptr ? DnsAnswerStatus::ServerFailure : DnsAnswerStatus::TimedOut;
    question.addresses.clear();
    question.names.clear();
    question.texts.clear();
    question.ttl = 0;
  }
  if (m_channel == nullptr) return;
  size_t open = questions.size();
  std::vector<OpenQuestion> contexts;
  // Reserved up front so push_back never reallocates, because each query holds a pointer to its
  // element until its callback runs.
  contexts.reserve(questions.size());
  for (DnsQuestion& question : questions) {
    contexts.push_back(OpenQuestion{&question, &open});
    // All questions are sent before any waiting, so they run in parallel on the one channel. Their
    // contexts must outlive them, which the cancel at the end of Ask ensures.
    ares_query(m_channel, question.name.c_str(), ns_c_in, question.type, &OnAnswer, &contexts.back());
  }
  while (open > 0 && Clock::now() < deadline) Step(m_channel, deadline);
  // Whatever is still open has run out of time; cancelling answers it as such.
  ares_cancel(m_channel);
}

}  // namespace amdns

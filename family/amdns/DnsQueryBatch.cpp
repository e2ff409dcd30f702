// Parallel DNS questions over one c-ares channel per call, driven by poll until a deadline. A channel
// per call keeps callers on different threads apart: c-ares channels are not shared between threads.
#include "family/amdns/DnsQueryBatch.h"

#include <arpa/inet.h>
#include <ares.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace amdns {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRecords = 64;

// c-ares asks for one initialisation per process before any channel exists.
void InitAresOnce() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

// Owns one c-ares channel.
class AresChannel {
 public:
  AresChannel() = default;
  ~AresChannel() {
    if (m_channel != nullptr) ares_destroy(m_channel);
  }
  AresChannel(const AresChannel&) = delete;
  AresChannel& operator=(const AresChannel&) = delete;

  bool Open(const DnsServerSettings& settings);
  ares_channel get() const { return m_channel; }

 private:
  ares_channel m_channel = nullptr;
};

std::string ServerCsv(const DnsServerSettings& settings) {
  const bool ipv6 = settings.server.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + settings.server + "]" : settings.server;
  return host + ":" + std::to_string(settings.port);
}

bool AresChannel::Open(const DnsServerSettings& settings) {
  InitAresOnce();
  ares_options options{};
  // Two tries whose back-off (second try twice the first) adds up to the whole time bound.
  options.timeout = static_cast<int>(std::max<uint32_t>(settings.timeoutMs / 3, 50));
  options.tries = 2;
  options.flags = 0;
  const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_FLAGS;
  if (ares_init_options(&m_channel, &options, mask) != ARES_SUCCESS) {
    m_channel = nullptr;
    return false;
  }
  if (!settings.server.empty() && ares_set_servers_ports_csv(m_channel, ServerCsv(settings).c_str()) != ARES_SUCCESS) {
    return false;
  }
  return true;
}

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
  size_t* open;
};

void OnAnswer(void* arg, int status, int /*timeouts*/, unsigned char* answer, int length) {
  const OpenQuestion& open = *static_cast<OpenQuestion*>(arg);
  --*open.open;
  DnsQuestion& question = *open.question;
  question.status = StatusOf(status);
  if (question.status != DnsAnswerStatus::Answered) return;
  if (question.type == ns_t_ptr) {
    ParseNames(question, answer, length);
  } else {
    ParseAddresses(question, answer, length);
  }
  // A reply whose records could not be read (or held none of the type) names no record.
  if (question.addresses.empty() && question.names.empty()) question.status = DnsAnswerStatus::NoData;
}

// Waits for the channel's sockets at most until its next time-out or the deadline, then lets c-ares
// read or retry.
void Step(ares_channel channel, Clock::time_point deadline) {
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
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
  timeval maximum{static_cast<time_t>(left.count() / 1000), static_cast<suseconds_t>((left.count() % 1000) * 1000)};
  timeval wait{};
  const timeval* next = ares_timeout(channel, &maximum, &wait);
  const int timeoutMs = static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);
  const int ready = poll(fds, count, std::max(timeoutMs, 0));
  if (ready <= 0) {
    ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    return;
  }
  for (nfds_t i = 0; i < count; ++i) {
    const bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    const bool writable = (fds[i].revents & POLLOUT) != 0;
    ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD, writable ? fds[i].fd : ARES_SOCKET_BAD);
  }
}

}  // namespace

void RunDnsQuestions(const DnsServerSettings& settings, std::vector<DnsQuestion>& questions) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(settings.timeoutMs);
  for (DnsQuestion& question : questions) {
    question.status = DnsAnswerStatus::TimedOut;
    question.addresses.clear();
    question.names.clear();
  }
  AresChannel channel;
  if (!channel.Open(settings)) {
    for (DnsQuestion& question : questions) question.status = DnsAnswerStatus::ServerFailure;
    return;
  }
  size_t open = questions.size();
  std::vector<OpenQuestion> contexts;
  contexts.reserve(questions.size());
  for (DnsQuestion& question : questions) {
    contexts.push_back(OpenQuestion{&question, &open});
    ares_query(channel.get(), question.name.c_str(), ns_c_in, question.type, &OnAnswer, &contexts.back());
  }
  while (open > 0 && Clock::now() < deadline) Step(channel.get(), deadline);
  // Whatever is still open has run out of time; cancelling answers it as such.
  ares_cancel(channel.get());
}

std::string ReverseLookupName(const std::string& ip) {
  unsigned char bytes[16];
  if (inet_pton(AF_INET, ip.c_str(), bytes) == 1) {
    char name[32];
    std::snprintf(name, sizeof(name), "%u.%u.%u.%u.in-addr.arpa", bytes[3], bytes[2], bytes[1], bytes[0]);
    return name;
  }
  if (inet_pton(AF_INET6, ip.c_str(), bytes) != 1) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  for (int i = 15; i >= 0; --i) {
    name += kHex[bytes[i] & 0xF];
    name += '.';
    name += kHex[bytes[i] >> 4];
    name += '.';
  }
  return name + "ip6.arpa";
}

}  // namespace amdns

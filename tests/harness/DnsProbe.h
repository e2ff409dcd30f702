// A bare DNS question over UDP, for the harness to tell when a DNS server it started answers.
#pragma once

#include <chrono>
#include <string>

namespace harness {

// Sends one question (class IN) to address:port and waits at most `timeout` for any reply with the
// same id; the reply's rcode, or -1 when none came.
int ProbeDns(const std::string& address, int port, const std::string& name, int type,
             std::chrono::milliseconds timeout);

// Polls ProbeDns every 50 ms until a reply comes or `total` has passed; true when the server answered.
bool WaitForDns(const std::string& address, int port, const std::string& name, std::chrono::milliseconds total);

}  // namespace harness

// The one error type of the broker client: every failure to connect, to open a destination or a
// producer, or to get a message accepted by the broker is thrown as a CMSException by value.
#pragma once

#include <exception>
#include <string>

namespace cms {

class CMSException : public std::exception {
 public:
  CMSException() = default;
  explicit CMSException(const std::string& message) : m_message(message) {}

  std::string getMessage() const { return m_message; }
  const char* what() const noexcept override { return m_message.c_str(); }

 private:
  std::string m_message;
};

}  // namespace cms

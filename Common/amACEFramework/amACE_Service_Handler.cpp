// The accepted-socket handler base.
#include "Common/amACEFramework/amACE_Service_Handler.h"

#include <unistd.h>

amACE_Service_Handler::~amACE_Service_Handler() = default;

// A handler that does not take sockets must not leak them.
void amACE_Service_Handler::open(int socket, amMessageBlock&) {
  if (socket >= 0) ::close(socket);
}

void amACE_Service_Handler::addresses(const amInetAddr&, const amInetAddr&) {}

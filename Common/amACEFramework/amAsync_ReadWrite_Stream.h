// The read/write stream of one connection, plain or TLS. Reads and writes start at once and report to the
// handler given at Open (handle_read_stream, handle_write_stream); the caller's buffer is used as it is and
// must stay valid until its completion has arrived. StartTLS switches the stream to TLS on the context
// manager's current context (or the default context when there is none): the handshake runs first and the
// reads and writes asked for meanwhile follow it.
//
// A TLS stream is driven on a strand of its own; the stream's state lives as long as any of its operations,
// so closing never waits for outstanding operations and none of them can outlive what it uses.
#pragma once

#include <cstdint>
#include <memory>

class amHandler;
struct amSSLContextHolder;

// What GetCipherInfo reports of an established TLS session.
struct amSSLCipherInfo {
  char m_szCipherName[32];    // empty when the name does not fit
  int32_t m_nProtocolVersion;  // 0x0303 TLS 1.2, 0x0304 TLS 1.3, ...
  int32_t m_nVerifyResult;     // the peer certificate's verification result (X509_V_OK is 0)
  int32_t m_nStrengthBits;     // the cipher's secret bits
};

// What a socket handed to Open already is, so that it is not asked or set again: its address family (0:
// unknown), non-blocking, TCP_NODELAY on. The default knows nothing.
struct amSocketTraits {
  int family = 0;
  bool nonBlocking = false;
  bool noDelay = false;
};

class amAsync_ReadWrite_Stream {
 public:
  struct Core;  // opaque outside the stream's own file

  amAsync_ReadWrite_Stream();
  virtual ~amAsync_ReadWrite_Stream();
  amAsync_ReadWrite_Stream(const amAsync_ReadWrite_Stream&) = delete;
  amAsync_ReadWrite_Stream& operator=(const amAsync_ReadWrite_Stream&) = delete;

  // Takes over the connected socket, the only descriptor of it; false (the socket stays the caller's) when it
  // cannot be used.
  virtual bool Open(amHandler& handler, int socket, const amSocketTraits& traits = amSocketTraits());
  virtual bool StartTLS(int32_t connectionId, bool serverMode);
  // False when the stream is not open; otherwise the completion reports the outcome.
  virtual bool Read(char* buffer, uint32_t size);
  virtual bool Write(const char* buffer, uint32_t length);
  // The stream's last write: on a plain socket that takes it whole at once, the end of the stream goes out in
  // the same segment (the peer is woken once for both, not again by the close). Otherwise a plain Write.
  bool WriteLast(const char* buffer, uint32_t length);
  // Closes the socket (outstanding operations end with an error) and lets go of the TLS context.
  virtual void Close();

  bool IsOpen() const { return static_cast<bool>(m_pCore); }
  bool IsTLSActive() const { return m_bTLSActive; }
  // False unless the TLS handshake has completed with a cipher.
  bool GetCipherInfo(amSSLCipherInfo& info) const;
  // Ends the socket's traffic at once: outstanding operations complete with an error and the peer sees the
  // end of the stream. The socket itself is closed with the stream.
  void Abort();
  // Sends `bytes` of `file` from `offset` and reports to handle_transmit_file once all are sent (or on the
  // first failure).
  bool TransmitFile(int file, uint32_t bytes, uint32_t offset);

 private:
  bool Send(const char* buffer, uint32_t length, bool last);

  std::shared_ptr<Core> m_pCore;
  amSSLContextHolder* m_pContextLease;
  bool m_bTLSActive;
};

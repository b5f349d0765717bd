#pragma once

// Clients for the tests and measurements of the suite's web services: a
// plain HTTP client (libcurl) keeping the whole answer, and a loopback
// socket that sends bytes as the test writes them.

#include <string>
#include <vector>

namespace httpsite::test {

struct THttpReply {
  long Status = 0;  // 0 when no answer came
  std::string Headers, Body;
};

/* One request to Url with Verb: HEAD asks for no body; any verb is sent with
   Body when it has one (a POST always, with its Content-Length even when
   empty).
   Headers are added as given ("Name: value"; "Name:" drops one of
   libcurl's). An https address's certificate must be signed by one the
   system trusts, or be TrustedCertificate (a PEM file) when given. Waits
   30 s at most. Raises std::runtime_error when no answer came (also for a
   certificate not trusted). */
THttpReply Call(const std::string& url, const std::string& verb = "GET",
                const std::vector<std::string>& headers = {}, const std::string& body = {},
                const std::string& trustedCertificate = {});

/* A blocking loopback connection for requests sent by hand (slowly, cut
   short, malformed). */
class TRawClient {
 public:
  /* Connects to Port on 127.0.0.1 from the address From (another loopback
     address, e.g. 127.0.0.2, is another client to the server; empty: the
     system's choice). Raises std::runtime_error when it cannot connect. */
  explicit TRawClient(int port, const std::string& from = "");
  ~TRawClient();
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  /* False when the server closed the connection before all was sent. */
  bool Send(const std::string& bytes);
  /* Everything the server sends until it closes or Seconds pass. */
  std::string Receive(int seconds);
  /* Whether Receive saw the server close the connection. */
  bool Closed() const { return closed_; }

  /* Waits until the server closes one of Clients (what they are sent
     meanwhile is dropped) or Seconds pass: the first one closed, or
     nullptr. */
  static TRawClient* FirstClosed(const std::vector<TRawClient*>& clients, int seconds);

 private:
  int fd_ = -1;
  bool closed_ = false;
};

}  // namespace httpsite::test

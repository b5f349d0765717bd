#pragma once

// What every web service of the suite is given: where it listens, the limits
// it keeps, its database and its log; the options of the command line all
// its programs share, and the database checked before they serve.

#include <functional>
#include <string>
#include <string_view>

namespace httpsite {

struct TServiceOptions {
  std::string ListenAddress = "127.0.0.1";  // an IPv4 or IPv6 address
  int Port = 0;                             // 0: a free port of the system's choosing
  std::string DatabaseFile;                 // opened for every request
  unsigned TimeoutSeconds = 10;             // a connection without traffic is closed
  unsigned MaxConnections = 64;
  unsigned MaxPerAddress = 16;          // connections from one client address at once
  unsigned RequestSeconds = 10;         // a request must be whole this long after its connection
                                        // opened or its previous answer ended, however it trickles
  size_t ConnectionMemory = 32 * 1024;  // bytes of a connection's buffers (request line, headers)
  unsigned Threads = 4;
  /* TLS: the site's certificate (chain) and private key, PEM files. A site
     that listens beyond loopback must have them; on loopback it speaks
     plain HTTP unless they are given. */
  std::string CertificateFile;
  std::string KeyFile;
  /* Receives one line (without a line end) per refused or failed request
     and per complaint of the HTTP library; called from the serving threads. */
  std::function<void(const std::string&)> Log;
};

/* "http://ADDRESS:PORT" ("https://" with Tls), the address in brackets
   when it is IPv6. */
std::string HttpAddress(const std::string& address, int port, bool tls = false);

/* True for the options every service's command line has, each with a
   value: --db FILE, --port PORT, --listen ADDRESS, --timeout SECONDS,
   --per-address CONNECTIONS, --request-time SECONDS, --tls-cert FILE,
   --tls-key FILE. */
bool IsServiceOption(std::string_view option);
/* Takes Value for such an Option into Options. Raises platform::EConvertError
   for a port outside 0..65535, a timeout or request time outside 1..3600
   seconds or connections per address outside 1..1000. */
void ReadServiceOption(const std::string& option, const std::string& value,
                       TServiceOptions& options);

/* Before a program serves: the configured database when its command line
   named none, and that it opens now with the schema version these programs
   read (one that cannot be opened, or of another version, is an
   installation fault, not something to tell each client). False, with the
   reason on standard error after "Program: ", when it cannot be used. */
bool CheckDatabase(const char* program, TServiceOptions& options);

}  // namespace httpsite

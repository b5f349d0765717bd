#pragma once

#include <memory>
#include <string>

#include "suite/web/HttpSite/ServiceOptions.h"

namespace httpsite {
class TDaemon;
}

namespace webreport {

/* The port and base path of the default installation: the seeded site
   address http://127.0.0.1:8080/VrkWebReport. */
inline constexpr int kDefaultPort = 8080;
inline constexpr char kDefaultBasePath[] = "/VrkWebReport";

struct ServerOptions : httpsite::TServiceOptions {
  ServerOptions() {
    Port = kDefaultPort;
    MaxConnections = 128;
  }
  std::string BasePath = kDefaultBasePath;  // "" or "/a/b": no trailing "/"
};

/* True when Path can be a base path: empty, or "/" and segments of letters,
   digits, ".", "_" and "-" separated by "/", without a trailing "/". */
bool IsBasePath(const std::string& path);

/* The company's web-report site over HTTP: GET or HEAD of
   BASE/Server/ReportView.aspx (the path compared without regard to case)
   answers ReportView's page; BASE/Server/RunOutput.aspx
   (suitedb::kRunOutputWebPath) a run's output from the database's copy, to
   an address the server signed (403 otherwise) naming the job's user and
   program, the job, the run and an output the run recorded and the server
   keeps (404 otherwise). Other paths answer 404, other verbs 405 and a
   request with a body 413, refused on its headers. Every answer that is
   not 200 is logged with the client's address and why. */
class SiteServer {
 public:
  explicit SiteServer(ServerOptions options);
  ~SiteServer();
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  /* Listens and serves on threads of its own until Stop. Returns the port.
     Raises platform::Exception when the address is not an IP address, the
     base path is malformed or the address cannot be listened on. */
  int Start();
  /* Stops listening and closes every connection. Safe to call again. */
  void Stop();
  /* "http://ADDRESS:PORT" and the base path (an IPv6 address in
     brackets), once started: the site's address for the table web_site. */
  std::string SiteAddress() const;
  const ServerOptions& Options() const { return options_; }

  struct Site;  // what the requests share while it serves

 private:
  ServerOptions options_;
  std::unique_ptr<Site> site_;
  std::unique_ptr<httpsite::TDaemon> daemon_;
  int port_ = 0;
};

}  // namespace webreport

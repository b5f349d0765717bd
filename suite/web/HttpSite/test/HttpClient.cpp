/*
 * Implements the test clients. Call drives one libcurl request and gathers headers and body
 * through the same append callback. TRawClient owns one loopback TCP socket that sends and
 * receives by hand, waiting in poll slices. Receive or FirstClosed sets a client's closed flag
 * once recv reports the peer's close or an error, and FirstClosed returns the first client found
 * so marked.
 */
#include "suite/web/HttpSite/test/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace httpsite::test {

namespace {
size_t Collect(char* data, size_t size, size_t count, void* target) {
  // Returning anything but size*count makes libcurl stop the transfer with an error.
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}
}  // namespace

THttpReply Call(const std::string& url, const std::string& verb,
                const std::vector<std::string>& headers, const std::string& body,
                const std::string& trustedCertificate) {
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("curl_easy_init failed");
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  THttpReply reply;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  if (verb == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (!body.empty() || verb == "POST") {
    // The explicit size lets the body hold any bytes and gives an empty POST a Content-Length of
    // 0; CUSTOMREQUEST then keeps the verb, so a PUT with a body stays a PUT.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  } else if (verb != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.Body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.Headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);  // only against hanging
  // Keeps libcurl from using signals for its timeout, since the tests run beside other threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!trustedCertificate.empty())
    curl_easy_setopt(curl, CURLOPT_CAINFO, trustedCertificate.c_str());
  const CURLcode done = curl_easy_perform(curl);
  // Read before cleanup; when no answer came, the status stays 0.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.Status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  // Thrown only after the header list and the handle are freed.
  if (done != CURLE_OK) throw std::runtime_error(std::string("curl: ") + curl_easy_strerror(done));
  return reply;
}

TRawClient::TRawClient(int port, const std::string& from) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Binding to From before connecting sets the source address the server sees.
  if (fd_ >= 0 && !from.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd_);
      throw std::runtime_error("raw client cannot use the address " + from);
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed socket() also ends here, reported as "cannot connect".
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("raw client cannot connect");
  }
}

TRawClient::~TRawClient() { ::close(fd_); }

bool TRawClient::Send(const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE, and the loop resends
    // whatever a partial send left.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string TRawClient::Receive(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string received;
  char buffer[65536];
  while (!closed_ && std::chrono::steady_clock::now() < deadline) {
    pollfd fd = {fd_, POLLIN, 0};
    // Polls in 100 ms slices so the deadline is checked even while nothing arrives; data still
    // coming at the deadline is left unread.
    if (::poll(&fd, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // Zero is the server's orderly close and a negative result is an error; both end this and
    // every later Receive call.
    if (n <= 0)
      closed_ = true;
    else
      received.append(buffer, static_cast<size_t>(n));
  }
  return received;
}

TRawClient* TRawClient::FirstClosed(const std::vector<TRawClient*>& clients, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buffer[65536];
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> fds;
    for (TRawClient* client : clients) {
      // A client already marked closed, by Receive or by an earlier round, is returned before any
      // wait; the scan follows the order of Clients.
      if (client->closed_) return client;
      fds.push_back({client->fd_, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
    // Any event, whether data, hangup or error, is read once. The data is dropped, and a result of
    // zero or less marks the client closed for the next round.
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents && ::recv(clients[i]->fd_, buffer, sizeof buffer, 0) <= 0)
        clients[i]->closed_ = true;
  }
  return nullptr;
}

}  // namespace httpsite::test

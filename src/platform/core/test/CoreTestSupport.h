#pragma once

// Helpers for tests that need the file system or the environment: a
// temporary folder of their own and an environment variable set for a while.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/core/Variant.h"

namespace platform::test {

/* A Variant as a test's messages and expectations write it: texts in
   quotes, arrays of one dimension as [a,b] (of two as [2d]), dates as
   <yyyy-mm-dd hh:nn:ss>, <empty>, <null>, <object>, true and false, numbers
   as their text. */
std::string Show(const Variant& value);

/* A new folder under the system's temporary folder, named "<stem>-XXXXXX",
   removed with everything in it on destruction. Raises std::runtime_error
   when it cannot be made. */
class TTempFolder {
 public:
  explicit TTempFolder(std::string_view stem);
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  /* The folder, ending in "/". */
  const std::string& Path() const { return path_; }
  /* Writes Bytes, exactly, as the file Name in the folder (replacing what
     was there) and returns the file's full name. */
  std::string Write(const std::string& name, std::string_view bytes) const;

 private:
  std::string path_;
};

/* Sets an environment variable (or removes it, for a null Value) and puts
   the earlier state back on destruction. */
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

/* An HTTP server on 127.0.0.1 for one request: it keeps what it received
   (the request's head and body) and answers with Status ("200 OK") and
   Body, or, when Silent, not at all until it is destroyed. The request is
   recorded before the answer is sent, so a client that has its answer
   always finds its request in Received. */
class TOneRequestServer {
 public:
  TOneRequestServer(std::string status, std::string body, bool silent = false);
  ~TOneRequestServer();
  TOneRequestServer(const TOneRequestServer&) = delete;
  TOneRequestServer& operator=(const TOneRequestServer&) = delete;

  /* "http://127.0.0.1:PORT" followed by Path. */
  std::string Url(const std::string& path = "/portal") const;
  /* The whole request once it has been received (or the client went away
     before finishing it). Waits for it when a client is connected; with
     no client yet it answers "" at once. */
  std::string Received() const;

 private:
  void Serve();

  std::string status_, body_;
  bool silent_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable done_;
  std::string received_;  // guarded by mutex_ until complete_
  bool accepted_ = false, complete_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace platform::test

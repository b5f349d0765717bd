#pragma once

// A plain HTTP client for the tests and measurements of the suite's web
// services (libcurl), keeping the whole answer.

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
   libcurl's). Waits 30 s at most. Raises std::runtime_error when no answer
   came. */
THttpReply Call(const std::string& url, const std::string& verb = "GET",
                const std::vector<std::string>& headers = {}, const std::string& body = {});

}  // namespace httpsite::test

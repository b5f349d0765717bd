// CallWebService.dll: calls a method of a web service. Its one export,
// CallWebServiceFx(endpoint, method, request, file), posts the request (UTF-8
// XML) to the endpoint with the method named in the SOAPAction header and
// writes the answer's body into the file. When the service cannot be
// reached, does not answer within the time limit (VK_WEBSERVICE_TIMEOUT
// seconds, 15 unless set) or answers with an HTTP error, the file gets a
// failure answer of the portal's form instead, a Status whose code is "-1"
// and whose Description says what went wrong, so the caller can tell the
// user.

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A UTF-8 literal as bytes.
std::string u8s(const char8_t* text) { return reinterpret_cast<const char*>(text); }

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// A text as an XML attribute value.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void Write(const char* file, const std::string& text) {
  if (std::FILE* out = std::fopen(file, "wb")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
}

long TimeoutSeconds() {
  const char* set = std::getenv("VK_WEBSERVICE_TIMEOUT");
  const long seconds = set ? std::atol(set) : 0;
  return seconds > 0 ? seconds : 15;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void CallWebServiceFx(const char* endpoint,
                                                                        const char* method,
                                                                        const char* request,
                                                                        const char* file) {
  if (!endpoint || !method || !request || !file) return;
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return;
  CURL* curl = curl_easy_init();
  if (!curl) return;
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
  headers = curl_slist_append(headers, ("SOAPAction: \"" + std::string(method) + "\"").c_str());
  curl_easy_setopt(curl, CURLOPT_URL, endpoint);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, TimeoutSeconds());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, 16L << 20);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode done = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (done == CURLE_OK) {
    Write(file, answer);
    return;
  }
  const std::string why = error[0] ? error : curl_easy_strerror(done);
  // "网页服务 <endpoint> 没有回应：<why>" in UTF-8.
  Write(file,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Status code=\"-1\" "
        "Description=\"" +
            Escaped(u8s(u8"\u7F51\u9875\u670D\u52A1 ") + endpoint +
                    u8s(u8" \u6CA1\u6709\u56DE\u5E94\uFF1A") + why) +
            "\"/></Response>");
}

// CallWebService.dll: calls a method of a web service. Its one export,
// CallWebServiceFx(endpoint, method, request, file), posts the request (UTF-8
// XML) to the endpoint with the method named in the SOAPAction header and
// writes the answer's body into the file. Nothing is written when the
// service cannot be reached, does not answer within the time limit
// (VK_WEBSERVICE_TIMEOUT seconds, 15 unless set) or answers with an HTTP
// error.

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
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
  const CURLcode done = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (done != CURLE_OK) return;
  if (std::FILE* out = std::fopen(file, "wb")) {
    std::fwrite(answer.data(), 1, answer.size(), out);
    std::fclose(out);
  }
}

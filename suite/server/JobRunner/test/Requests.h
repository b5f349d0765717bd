#pragma once

// Job requests as the job window sends them, for the runner's tests.

#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/core/Variant.h"
#include "platform/core/test/CoreTestSupport.h"
#include "runtime/LibStrs.h"

namespace jobrunner_test {

using platform::VarArrayOf;
using platform::Variant;

/* The process's time zone (TZ) for as long as the object lives. */
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) { Set(zone); }
  ~ScopedZone() {
    zone_.reset();
    ::tzset();
  }
  void Set(const char* zone) {
    zone_.reset();
    zone_.emplace("TZ", zone);
    ::tzset();
  }

 private:
  std::optional<platform::test::ScopedEnv> zone_;
};

/* The values 1..n of a request. */
inline Variant Values(std::initializer_list<Variant> items) {
  Variant values = platform::VarArrayCreate({{1, static_cast<int32_t>(items.size())}});
  int32_t i = 1;
  for (const Variant& item : items) values[i++] = item;
  return values;
}

/* The environment 1..14 of program TEST for user DS: generation Mode
   (0 queue, 1 at once, 2 timed), the output bits. */
inline Variant Environment(int mode, const char* kind = "R", int outputs = 2) {
  Variant env = platform::VarArrayCreate({{1, 14}});
  const Variant fields[] = {Variant("TEST"),
                            Variant(int32_t{14}),
                            Variant(int32_t{15}),
                            Variant("VRK"),
                            Variant("DS"),
                            Variant("VRKDEMO"),
                            Variant(""),
                            Variant("TESTS.Class1"),
                            Variant(kind),
                            Variant(int32_t{mode}),
                            Variant(""),
                            Variant(""),
                            Variant(int32_t{outputs}),
                            Variant("A")};
  for (int i = 0; i < 14; ++i) env[i + 1] = fields[i];
  return env;
}

/* A request that runs once. */
inline Variant Request(int mode, const Variant& values) {
  return VarArrayOf({Environment(mode), VarArrayOf({Variant("caption")}), values});
}

/* A schedule block: run time, [style, parameters], cycle range. */
inline Variant Schedule(const char* at, const Variant& cycle, const Variant& range) {
  return VarArrayOf({Variant("Y"), Variant(at), cycle, range});
}
inline Variant Weekly(const char* n, int weekday) {
  return VarArrayOf({Variant(int32_t{1}), VarArrayOf({Variant(n), Variant(int32_t{weekday})})});
}
inline Variant Daily(const char* n) { return VarArrayOf({Variant(int32_t{0}), Variant(n)}); }
inline Variant Hourly(double hours) { return VarArrayOf({Variant(int32_t{3}), Variant(hours)}); }
inline Variant NoEnd(const char* start) {
  return VarArrayOf({Variant(start), Variant(int32_t{0})});
}
inline Variant Times(const char* start, const char* n) {
  return VarArrayOf({Variant(start), Variant(int32_t{1}), Variant(n)});
}
inline Variant Until(const char* start, const char* end) {
  return VarArrayOf({Variant(start), Variant(int32_t{2}), Variant(end)});
}

/* A dynamic-field record of a single date value at Index that takes the
   run date moved by Days days. */
inline std::string SingleDate(int index, int days) {
  std::string record;
  for (const std::string& f : {std::string("1"), std::string("edDate"), std::string("Y"),
                               std::string("0"), std::string("0"), std::string("0"),
                               std::to_string(days), std::string("D"), std::to_string(index)})
    record += (record.empty() ? "" : LibStrs::kFieldSeparator) + f;
  return record;
}

/* A dynamic-field record of a date range at Index whose start is the run
   date moved by FromDays days and whose end by ToDays days. */
inline std::string RangeDates(int index, int fromDays, int toDays) {
  std::string record;
  for (const std::string& f :
       {std::string("0"), std::string("sp03"), std::string("Y"), std::string("0"), std::string("0"),
        std::string("0"), std::to_string(fromDays), std::string("Y"), std::string("0"),
        std::string("0"), std::string("0"), std::to_string(toDays), std::string("D"),
        std::to_string(index)})
    record += (record.empty() ? "" : LibStrs::kFieldSeparator) + f;
  return record;
}

/* A range value [mark, from, to]. */
inline Variant Range(const char* from, const char* to) {
  return VarArrayOf({Variant("\x04"), Variant(from), Variant(to)});
}

/* A periodic request: values, schedule, dynamic records. */
inline Variant Periodic(const Variant& values, const Variant& schedule,
                        std::initializer_list<std::string> records = {}) {
  Variant dynamic = platform::VarArrayCreate({{0, static_cast<int32_t>(records.size())}});
  dynamic[0] = Variant(static_cast<int32_t>(records.size()));
  int32_t i = 1;
  for (const std::string& r : records) dynamic[i++] = Variant(r);
  return VarArrayOf(
      {Environment(2, "r"), VarArrayOf({Variant("caption")}), values, schedule, dynamic});
}

}  // namespace jobrunner_test

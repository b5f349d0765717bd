#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace identity::test {

/* Keeps the refusal log's lines (identity::SetRefusalLog) for its lifetime,
   from any thread; standard error has them again afterwards, also when a
   test ends early. */
class RefusalLines {
 public:
  RefusalLines();
  ~RefusalLines();
  RefusalLines(const RefusalLines&) = delete;
  RefusalLines& operator=(const RefusalLines&) = delete;

  std::vector<std::string> Lines() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace identity::test

#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace webreport {

/* Pages of the site kept whole, each by its key (the address it answers,
   every key that decides what it shows among them) and the database's
   generation it was written in (ConnectionPool): a page is given out only
   to a request of the same generation, and once a request of a later one
   comes, every page kept before is dropped. At most MostBytes of pages are
   kept; the least recently given out go first. Safe to use from several
   threads. */
class PageCache {
 public:
  explicit PageCache(size_t mostBytes = size_t{8} << 20);

  /* The page kept for Key in Generation, or nullptr. */
  std::shared_ptr<const std::string> Find(const std::string& key, uint64_t generation);
  /* Keeps Page for Key, written in Generation (not when a later generation
     has been seen, nor a page larger than a quarter of MostBytes). */
  void Keep(const std::string& key, uint64_t generation, std::shared_ptr<const std::string> page);
  /* The bytes of the pages kept. */
  size_t Bytes() const;

 private:
  // Drops every page when Generation is later than theirs; false when it
  // is earlier.
  bool Advance(uint64_t generation);

  struct Entry {
    std::shared_ptr<const std::string> Page;
    std::list<std::string>::iterator Used;
  };
  const size_t mostBytes_;
  mutable std::mutex mutex_;
  uint64_t generation_ = 0;
  std::unordered_map<std::string, Entry> pages_;
  std::list<std::string> used_;  // keys, the most recently given out first
  size_t bytes_ = 0;
};

}  // namespace webreport

/*
 * Keeps whole pages in memory by key, all of one generation, evicting the least recently given out
 * once their bytes pass mostBytes_. Find and Keep each lock the mutex and call Advance first, so a
 * later generation empties the cache and an earlier one is ignored. Each entry holds the page and
 * its node in used_, so a hit moves that node to the front and eviction takes from the back.
 */
#include "suite/web/WebReport/PageCache.h"

#include <utility>

namespace webreport {

PageCache::PageCache(size_t mostBytes) : mostBytes_(mostBytes) {}

bool PageCache::Advance(uint64_t generation) {
  // Ignoring an older generation instead of resetting keeps a slow request from wiping pages of a
  // newer one.
  if (generation < generation_) return false;
  if (generation > generation_) {
    pages_.clear();
    used_.clear();
    bytes_ = 0;
    generation_ = generation;
  }
  return true;
}

std::shared_ptr<const std::string> PageCache::Find(const std::string& key, uint64_t generation) {
  const std::lock_guard lock(mutex_);
  if (!Advance(generation)) return nullptr;
  const auto found = pages_.find(key);
  if (found == pages_.end()) return nullptr;
  // splice moves the node without invalidating the iterator stored in the entry.
  used_.splice(used_.begin(), used_, found->second.Used);
  return found->second.Page;
}

void PageCache::Keep(const std::string& key, uint64_t generation,
                     std::shared_ptr<const std::string> page) {
  // With the default 8 MiB, a page over 2 MiB is never kept.
  if (!page || page->size() > mostBytes_ / 4) return;
  const std::lock_guard lock(mutex_);
  if (!Advance(generation)) return;
  // The old page for the same key goes first, so its bytes are not counted twice.
  if (const auto found = pages_.find(key); found != pages_.end()) {
    bytes_ -= found->second.Page->size();
    used_.erase(found->second.Used);
    pages_.erase(found);
  }
  // For example, with 8 MiB allowed, 7.5 MiB held and a 1 MiB page, the oldest pages go until at
  // most 7 MiB is left.
  while (!used_.empty() && bytes_ + page->size() > mostBytes_) {
    const auto oldest = pages_.find(used_.back());
    bytes_ -= oldest->second.Page->size();
    pages_.erase(oldest);
    used_.pop_back();
  }
  used_.push_front(key);
  bytes_ += page->size();
  pages_.emplace(key, Entry{std::move(page), used_.begin()});
}

size_t PageCache::Bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace webreport

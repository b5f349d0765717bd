#pragma once

// The suite's database for the fuzz targets of the web services: a seeded
// file (schema, reference data and a little business data) in a folder of
// its own in the temporary folder, made once and removed at exit.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "suite/db/Seed.h"

namespace fuzzdb {

inline const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string name = std::string(base && *base ? base : "/tmp") + "/vkfuzz-db-XXXXXX";
    if (!mkdtemp(name.data())) std::abort();
    static const std::string removed = name;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed, ignored);
    });
    return name + "/";
  }();
  return folder;
}

inline const std::string& File() {
  static const std::string file = [] {
    const std::string path = Folder() + "suite.db";
    suitedb::SeedOptions options;
    options.Factor = 0.01;
    suitedb::CreateDatabase(path, options);
    return path;
  }();
  return file;
}

}  // namespace fuzzdb

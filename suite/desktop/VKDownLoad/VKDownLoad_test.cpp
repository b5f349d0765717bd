// The download library against archives built here with libarchive's
// writer (hostile ones and a good one), the stamp comparison and the copy
// from the share, and the three entry points of VKDownLoad.dll.

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/SysUtils.h"
#include "platform/core/test/CoreTestSupport.h"
#include "suite/desktop/VKDownLoad/Archive.h"
#include "suite/desktop/VKDownLoad/Transfer.h"

namespace vkdownload {
namespace {

namespace fs = std::filesystem;
using platform::test::TTempFolder;

constexpr time_t kArchived = 1700000001;  // an odd second: zip's DOS time alone would lose it

// One entry of an archive to build.
struct TTestEntry {
  std::string Name;
  mode_t Type = AE_IFREG;
  std::string Data;
  std::string Link;     // the target of a symbolic link
  size_t Zeros = 0;     // that many zero bytes instead of Data
  mode_t UnixMode = 0;  // when set, put into the central directory after writing
};

// Sets the Unix mode the central directory records for the entry Name:
// libarchive's writer refuses devices and pipes, but an archive from
// elsewhere can say so.
void PatchUnixMode(const std::string& path, const std::string& name, mode_t mode) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
  }
  // Zip header fields are little-endian, so the second byte is the high one.
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  bool patched = false;
  // Each match is a central directory header; the search resumes just past the four-byte
  // signature.
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 4)) {
    // The name length sits at offset 28 of the header and the name itself starts at 46; only an
    // exact name match is patched.
    if (bytes.compare(at + 46, u16(at + 28), name) != 0) continue;
    bytes[at + 5] = 3;  // made on Unix: the high half of the attributes is the mode
    // The mode's low 16 bits become bytes 40 and 41, the upper half of the four-byte external
    // attributes.
    bytes[at + 40] = static_cast<char>(mode & 0xFF);
    bytes[at + 41] = static_cast<char>((mode >> 8) & 0xFF);
    patched = true;
  }
  // An ASSERT in a void helper returns only from the helper, but the test is still marked failed.
  ASSERT_TRUE(patched) << name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void WriteZip(const std::string& path, const std::vector<TTestEntry>& entries) {
  archive* zip = archive_write_new();
  ASSERT_EQ(archive_write_set_format_zip(zip), ARCHIVE_OK);
  ASSERT_EQ(archive_write_open_filename(zip, path.c_str()), ARCHIVE_OK);
  for (const TTestEntry& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.Name.c_str());
    archive_entry_set_filetype(entry, item.Type);
    archive_entry_set_perm(entry, item.Type == AE_IFDIR ? 0755 : 0644);
    archive_entry_set_mtime(entry, kArchived, 0);
    if (item.Type == AE_IFLNK) archive_entry_set_symlink(entry, item.Link.c_str());
    // Regular entries declare Zeros when set, otherwise the length of Data; every other kind is
    // declared empty.
    const size_t size = item.Type == AE_IFREG ? (item.Zeros ? item.Zeros : item.Data.size()) : 0;
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    ASSERT_EQ(archive_write_header(zip, entry), ARCHIVE_OK) << archive_error_string(zip);
    if (item.Zeros) {
      // The zeros go out in 64 KiB blocks, so the 8 MiB case needs no 8 MiB buffer.
      const std::string block(1 << 16, '\0');
      for (size_t left = item.Zeros; left > 0;) {
        const size_t n = std::min(left, block.size());
        ASSERT_EQ(archive_write_data(zip, block.data(), n), static_cast<la_ssize_t>(n));
        left -= n;
      }
    } else if (!item.Data.empty()) {
      ASSERT_EQ(archive_write_data(zip, item.Data.data(), item.Data.size()),
                static_cast<la_ssize_t>(item.Data.size()));
    }
    archive_entry_free(entry);
  }
  ASSERT_EQ(archive_write_close(zip), ARCHIVE_OK);
  archive_write_free(zip);
  // Patched after closing, because the central directory is only written when the archive is
  // closed.
  for (const TTestEntry& item : entries)
    if (item.UnixMode) PatchUnixMode(path, item.Name, item.UnixMode);
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// -1 for a missing file, so an expected time can never match it.
time_t MTime(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : -1;
}

void SetMTime(const std::string& path, time_t when) {
  // Access and modification time both set to the whole second given.
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A moment as the server's file information writes it.
std::string Stamp(time_t when) { return platform::FormatFileStamp(when); }

// Everything below a folder, as "name" or "name/" (folders) or "name ->"
// (links), with the content of files.
std::map<std::string, std::string> Listing(const std::string& folder) {
  std::map<std::string, std::string> listing;
  // The iterator does not follow links to folders, so a link in the target is listed as "name ->"
  // and its contents are not walked.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_symlink())
      listing[name + " ->"] = fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      listing[name + "/"] = "";
    else
      listing[name] = Read(it->path().string());
  }
  return listing;
}

// A sandbox holding a target folder with an older PVQR82S.DLL, an empty
// folder "outside" beside it, and the archive.
class UnzipTest : public ::testing::Test {
 protected:
  // The old module's content and time let every test see whether it was replaced.
  void SetUp() override {
    fs::create_directories(target_);
    fs::create_directories(outside_);
    std::ofstream(target_ + "PVQR82S.DLL") << "old module";
    SetMTime(target_ + "PVQR82S.DLL", 1600000000);
  }

  TTempFolder sandbox_{"vkdownload"};
  // Declared after sandbox_, which is therefore built first; these initializers read its path.
  const std::string target_ = sandbox_.Path() + "target/";
  const std::string outside_ = sandbox_.Path() + "outside/";
  const std::string archive_ = sandbox_.Path() + "update.zip";
};

TEST_F(UnzipTest, HostileArchivesChangeNothing) {
  struct Case {
    const char* What;
    std::vector<TTestEntry> Entries;
    UnzipLimits Limits;
    std::string Error;
    std::string TargetLink;    // a link already in the target folder, to "outside"
    std::string TargetFolder;  // a folder already in the target folder
  };
  // An absolute name that points into outside_, so any write through it would show in the sandbox
  // listing.
  const std::string absolute = outside_ + "absolute";
  // Every case starts with a valid newer module, so a partial unpack would show up as a replaced
  // PVQR82S.DLL.
  const TTestEntry newer{"PVQR82S.DLL", AE_IFREG, "new module"};
  // Worked limits: four entries against MaxEntries 3 fail when the count reaches 4; 8 << 20 zeros
  // against MaxBytes 1 << 20 fail once more than 1048576 bytes are written. In "a folder where the
  // archive has a file", sub is already a file in staging when sub/inner arrives, so the failure
  // comes from unpacking, not from CheckPlaces.
  const Case cases[] = {
      {"a climbing name", {newer, {"../evil", AE_IFREG, "x"}}, {}, "unsafe entry name ../evil"},
      {"a climbing name inside",
       {newer, {"sub/../../evil", AE_IFREG, "x"}},
       {},
       "unsafe entry name sub/../../evil"},
      {"an absolute name", {newer, {absolute, AE_IFREG, "x"}}, {}, "unsafe entry name " + absolute},
      {"a link out of the folder",
       {newer, {"link", AE_IFLNK, "", outside_}},
       {},
       "symbolic link entries are not accepted: link"},
      {"a file written through such a link",
       {newer, {"link", AE_IFLNK, "", outside_}, {"link/file", AE_IFREG, "x"}},
       {},
       "symbolic link entries are not accepted: link"},
      {"a device",
       {newer, {"device", AE_IFREG, "", "", 0, S_IFCHR | 0644}},
       {},
       "only files and folders are accepted: device is neither"},
      {"a socket",
       {newer, {"socket", AE_IFREG, "", "", 0, S_IFSOCK | 0644}},
       {},
       "only files and folders are accepted: socket is neither"},
      {"too many entries",
       {newer, {"a", AE_IFREG, "1"}, {"b", AE_IFREG, "2"}, {"c", AE_IFREG, "3"}},
       {3, 1 << 20},
       "the archive holds more than 3 entries"},
      {"a zip bomb",
       {newer, {"zeros", AE_IFREG, "", "", 8 << 20}},
       {100, 1 << 20},
       "the archive unpacks to more than 1048576 bytes"},
      {"a file where the target has a folder",
       {newer, {"docs", AE_IFREG, "x"}},
       {},
       "cannot replace the folder " + target_ + "docs by a file",
       "",
       "docs"},
      {"a folder where the archive has a file",
       {newer, {"sub", AE_IFREG, "x"}, {"sub/inner", AE_IFREG, "x"}},
       {},
       "cannot unpack sub/inner"},
      {"a file through a link already in the target",
       {newer, {"lib/file", AE_IFREG, "x"}},
       {},
       "cannot unpack into " + target_ + "lib: it is not a folder",
       "lib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Links and folders from an earlier case are removed so each case sees only its own setup.
    fs::remove_all(target_ + "lib");
    fs::remove_all(target_ + "docs");
    if (!c.TargetLink.empty()) fs::create_directory_symlink(outside_, target_ + c.TargetLink);
    if (!c.TargetFolder.empty()) fs::create_directory(target_ + c.TargetFolder);
    WriteZip(archive_, c.Entries);
    // Snapshots of the target and of the whole sandbox; "../evil" would land in the sandbox,
    // outside the target.
    const auto targetBefore = Listing(target_);
    const auto sandboxBefore = Listing(sandbox_.Path());
    const fs::path workingFolder = fs::current_path();

    std::string error;
    EXPECT_FALSE(UnzipInto(archive_, target_, c.Limits, error));
    // A substring check, since errors may carry text from libarchive after the expected part.
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    EXPECT_EQ(Listing(target_), targetBefore);  // no staging folder left, nothing replaced
    EXPECT_EQ(Listing(sandbox_.Path()), sandboxBefore);
    EXPECT_EQ(MTime(target_ + "PVQR82S.DLL"), 1600000000);
    // UnzipInto changes the working folder while it unpacks; it must be back even after a failure.
    EXPECT_EQ(fs::current_path(), workingFolder);
  }
}

TEST_F(UnzipTest, AGoodArchiveReplacesTheFileAndKeepsItsTime) {
  WriteZip(archive_, {{"PVQR82S.DLL", AE_IFREG, "new module"},
                      {"docs/", AE_IFDIR},
                      {"docs/readme.txt", AE_IFREG, "read me"},
                      {"deep/er/data.bin", AE_IFREG, std::string("\0\1\2", 3)}});
  std::string error;
  size_t entries = 0;
  ASSERT_TRUE(UnzipInto(archive_, target_, {}, error, &entries)) << error;
  // Four entries counted, although deep/ and deep/er/ are also made: folders created only for a
  // file's path are not entries.
  EXPECT_EQ(entries, 4u);
  EXPECT_EQ(Listing(target_),
            (std::map<std::string, std::string>{{"PVQR82S.DLL", "new module"},
                                                {"docs/", ""},
                                                {"docs/readme.txt", "read me"},
                                                {"deep/", ""},
                                                {"deep/er/", ""},
                                                {"deep/er/data.bin", std::string("\0\1\2", 3)}}));
  // The replaced module carries the archived time, not the time of the unpack.
  EXPECT_EQ(MTime(target_ + "PVQR82S.DLL"), kArchived);
  EXPECT_TRUE(Listing(outside_).empty());
}

// "\" separates folders as "/" does, and "." names no folder: every name
// is unpacked and put in place under the same folders, and two names of
// one place give one file (the later one).
TEST_F(UnzipTest, NamesAreTheirFoldersHoweverWritten) {
  // In "dot parts", "./" names no part and is skipped, "./top.txt" lands at the top, and "d/e.txt"
  // and "d/./e.txt" join to the same name, so the later content "2" wins and only one item is put
  // in place.
  const struct {
    const char* What;
    std::vector<TTestEntry> Entries;
    std::map<std::string, std::string> Unpacked;
  } cases[] = {
      {"backslashes",
       {{"win\\", AE_IFDIR}, {"win\\sub\\a.txt", AE_IFREG, "a"}},
       {{"win/", ""}, {"win/sub/", ""}, {"win/sub/a.txt", "a"}}},
      {"both separators",
       {{"mixed/sub\\b.txt", AE_IFREG, "b"}},
       {{"mixed/", ""}, {"mixed/sub/", ""}, {"mixed/sub/b.txt", "b"}}},
      {"dot parts",
       {{"./", AE_IFDIR},
        {"./top.txt", AE_IFREG, "t"},
        {"d/e.txt", AE_IFREG, "1"},
        {"d/./e.txt", AE_IFREG, "2"}},
       {{"top.txt", "t"}, {"d/", ""}, {"d/e.txt", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The target is made anew for each case so files from a previous case cannot appear in the
    // listing.
    fs::remove_all(target_);
    fs::create_directories(target_);
    WriteZip(archive_, c.Entries);
    std::string error;
    EXPECT_TRUE(UnzipInto(archive_, target_, {}, error)) << error;
    EXPECT_EQ(Listing(target_), c.Unpacked);
    EXPECT_TRUE(Listing(outside_).empty());
  }
}

TEST_F(UnzipTest, WhatIsNoArchiveOrHasNoPlace) {
  std::string error;
  // A file that is not a zip; the test expects the open error naming it.
  std::ofstream(archive_) << "not a zip";
  EXPECT_FALSE(UnzipInto(archive_, target_, {}, error));
  EXPECT_NE(error.find("cannot open the archive " + archive_), std::string::npos) << error;
  EXPECT_FALSE(UnzipInto(sandbox_.Path() + "missing.zip", target_, {}, error));
  EXPECT_NE(error.find("missing.zip"), std::string::npos) << error;
  WriteZip(archive_, {{"PVQR82S.DLL", AE_IFREG, "new module"}});
  // A target folder that does not exist is refused before anything is opened.
  EXPECT_FALSE(UnzipInto(archive_, sandbox_.Path() + "nowhere/", {}, error));
  EXPECT_EQ(error, "the target folder " + sandbox_.Path() + "nowhere/ does not exist");
  // None of the failures touched the existing module.
  EXPECT_EQ(Read(target_ + "PVQR82S.DLL"), "old module");
}

TEST(StampTest, CompareFileToDownCases) {
  TTempFolder folder("vkdownload");
  const std::string file = folder.Write("PVQR82S.DLL", "module");
  const time_t when = 1700000000;
  SetMTime(file, when);
  fs::create_directory(folder.Path() + "dir");
  struct Case {
    std::string Stamp;
    std::string File;
    bool Update;
  };
  // The stamp of when + 1 differs by one second and that of when - 3600 by an hour, and both must
  // update. The short stamp lacks its time, so it cannot match. A missing file is fetched even
  // with an empty stamp, and a folder is never taken for the file.
  const Case cases[] = {
      {Stamp(when), file, false},
      {"  " + Stamp(when) + " ", file, false},  // blanks around the stamp do not count
      {Stamp(when + 1), file, true},
      {Stamp(when - 3600), file, true},
      {"", file, false},  // the server knows no master: keep the local file
      {"2024/03/05", file, true},
      {Stamp(when), folder.Path() + "missing.dll", true},
      {"", folder.Path() + "missing.dll", true},
      {Stamp(when), folder.Path() + "dir", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NeedsUpdate(c.Stamp, c.File), c.Update) << "'" << c.Stamp << "' " << c.File;
  }
  // FileModifyStamp writes the same form as FormatFileStamp, and "" for a missing file.
  EXPECT_EQ(platform::FileModifyStamp(file), Stamp(when));
  EXPECT_EQ(platform::FileModifyStamp(folder.Path() + "missing.dll"), "");
}

TEST(CopyTest, CopiesFromTheShareInOnePiece) {
  TTempFolder folder("vkdownload");
  fs::create_directories(folder.Path() + "share/sub");
  // 100000 bytes against the 65536-byte copy buffer, so the copy needs two reads.
  const std::string content(100000, 'z');
  folder.Write("share/sub/pvqr82s.dll.zip", content);
  std::string remote = folder.Path() + "share/sub/pvqr82s.dll.zip";
  // The remote name is given with "\" separators, which CopyRemoteFile reads as "/".
  for (char& c : remote)
    if (c == '/') c = '\\';
  const std::string local = folder.Write("PVQR82S.DLL.zip", "older download");

  std::string error;
  uint64_t bytes = 0;
  ASSERT_TRUE(CopyRemoteFile(remote, local, error, &bytes)) << error;
  EXPECT_EQ(bytes, content.size());
  EXPECT_EQ(Read(local), content);

  // A missing remote file: an error naming it, the local file as it was,
  // and no temporary file.
  EXPECT_FALSE(CopyRemoteFile(folder.Path() + "share/none.zip", local, error));
  // The reason is the system's text for a missing file.
  EXPECT_EQ(error, "cannot read " + folder.Path() + "share/none.zip: No such file or directory");
  EXPECT_FALSE(CopyRemoteFile(folder.Path() + "share", local, error));
  EXPECT_EQ(error, folder.Path() + "share is not a file");
  // mkostemp fails in a missing folder, so nothing is created there.
  EXPECT_FALSE(CopyRemoteFile(remote, folder.Path() + "nowhere/x.zip", error));
  EXPECT_NE(error.find("cannot write beside " + folder.Path() + "nowhere/x.zip"), std::string::npos)
      << error;
  // After three failed copies the earlier download is intact.
  EXPECT_EQ(Read(local), content);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only the two names made by the test remain: no ".part-" file was left by any copy.
  EXPECT_EQ(names, (std::vector<std::string>{"PVQR82S.DLL.zip", "share"}));
}

TEST(PublishTest, TheShareArchiveUnpacksToTheFileWithItsStamp) {
  TTempFolder folder("vkdownload");
  fs::create_directories(folder.Path() + "share");
  fs::create_directories(folder.Path() + "client");
  // 70003 bytes, more than one 65536-byte read.
  const std::string file = folder.Write("PVQR82S.DLL", std::string(70000, 'm') + "end");
  // An odd second, which the zip's own DOS time could not hold; the equalities below show the time
  // survives the round trip.
  SetMTime(file, 1700000003);

  const std::string zip = PublishFile(file, folder.Path() + "share");
  // The archive's name is the file's name in lower case with ".zip" added.
  EXPECT_EQ(zip, folder.Path() + "share/pvqr82s.dll.zip");
  EXPECT_EQ(MTime(zip), 1700000003);
  std::string error;
  ASSERT_TRUE(UnzipInto(zip, folder.Path() + "client", {}, error)) << error;
  const std::string copy = folder.Path() + "client/PVQR82S.DLL";
  EXPECT_EQ(Read(copy), Read(file));
  // The share archive's stamp serves as the master's stamp; the unpacked copy must match it.
  EXPECT_FALSE(NeedsUpdate(platform::FileModifyStamp(zip), copy));
  EXPECT_EQ(Listing(folder.Path() + "share").size(), 1u);  // no temporary file left

  EXPECT_THROW(PublishFile(folder.Path() + "missing.dll", folder.Path() + "share"),
               std::runtime_error);
  // A missing share folder makes the temporary archive impossible to create.
  EXPECT_THROW(PublishFile(file, folder.Path() + "noshare"), std::runtime_error);
  EXPECT_EQ(ShareArchiveName("C:\\Vrk\\S_PKG\\PVQR82S.DLL"), "pvqr82s.dll.zip");
}

// The library as the report programs load it.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved symbol fails here
    // and not later in a call.
    handle_ = dlopen(VK_BIN_DIR "/VKDownLoad.dll", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    compare_ = reinterpret_cast<Compare>(dlsym(handle_, "CompareFileToDown"));
    download_ = reinterpret_cast<Download>(dlsym(handle_, "VKDownLoadFileEx"));
    unzip_ = reinterpret_cast<Unzip>(dlsym(handle_, "UnZipFilesOrDir"));
    ASSERT_TRUE(compare_ && download_ && unzip_);
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }

  using Compare = bool (*)(const char*, const char*);
  using Download = bool (*)(int, const char*, const char*, const char*, const char*, const char*,
                            int*, char*, int*, bool);
  using Unzip = bool (*)(const char*, const char*, char*, int*);
  void* handle_ = nullptr;
  Compare compare_ = nullptr;
  Download download_ = nullptr;
  Unzip unzip_ = nullptr;
  TTempFolder folder_{"vkdownload"};
};

TEST_F(ModuleTest, TheThreeEntryPoints) {
  const std::string file = folder_.Write("PVQR82S.DLL", "module");
  SetMTime(file, 1700000000);
  // The same second compares equal; two seconds later must ask for an update.
  EXPECT_FALSE(compare_(Stamp(1700000000).c_str(), file.c_str()));
  EXPECT_TRUE(compare_(Stamp(1700000002).c_str(), file.c_str()));

  // A missing remote file; the error buffer holds at most 255 characters
  // and the zero, even for a long name.
  char error[257];
  // The X bytes show where the entry point stopped writing.
  std::memset(error, 'X', sizeof error);
  int size = -1, code = -1;
  // A remote name over 300 characters makes the error text longer than the buffer.
  const std::string remote = folder_.Path() + std::string(300, 'r') + ".zip";
  const std::string target = folder_.Path() + "PVQR82S.DLL.zip";
  EXPECT_FALSE(
      download_(0, "", "HVNT", "60", remote.c_str(), target.c_str(), &size, error, &code, false));
  // Cut to 255 characters plus the zero, and error[256] keeps its X.
  EXPECT_EQ(std::strlen(error), 255u);
  EXPECT_EQ(std::string(error, 12), "cannot read ");
  EXPECT_EQ(error[256], 'X');
  EXPECT_EQ(code, 1);
  // A failed copy leaves no target and no temporary beside it.
  EXPECT_FALSE(fs::exists(target));

  const std::string zip = folder_.Path() + "share.zip";
  WriteZip(zip, {{"PVQR82S.DLL", AE_IFREG, "new module"}});
  ASSERT_TRUE(
      download_(0, "", "HVNT", "60", zip.c_str(), target.c_str(), &size, error, &code, false))
      << error;
  EXPECT_STREQ(error, "");
  // The copy moves the zip's bytes unchanged, so size is the zip's file size.
  EXPECT_EQ(size, static_cast<int>(fs::file_size(zip)));
  int entries = 0;
  ASSERT_TRUE(unzip_(target.c_str(), folder_.Path().c_str(), error, &entries)) << error;
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(Read(file), "new module");
  // After unpacking, the module carries kArchived, so the archive's stamp asks for no update.
  EXPECT_FALSE(compare_(Stamp(kArchived).c_str(), file.c_str()));

  WriteZip(zip, {{"../evil", AE_IFREG, "x"}});
  EXPECT_FALSE(unzip_(zip.c_str(), folder_.Path().c_str(), error, &entries));
  // The reason is passed through to the caller's buffer unchanged.
  EXPECT_STREQ(error, "unsafe entry name ../evil");
}

}  // namespace
}  // namespace vkdownload

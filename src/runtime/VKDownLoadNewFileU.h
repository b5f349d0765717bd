#pragma once

#include <optional>
#include <string>

/* Brings a work library up to date before it is loaded: the host tells
   where the master copy lives and when it last changed, the outside library
   "VKDownLoad.dll" tells whether the local copy is out of date, fetches the
   master's zip archive from the update share and unpacks it over the local
   copy. The registry value GoAhead of HKEY_LOCAL_MACHINE
   "Software\HVNT\Tobrenwick" switches it on per machine. */
namespace VKDownLoadNewFileU {

inline constexpr char kLibraryName[] = "VKDownLoad.dll";
inline constexpr char kSwitchKey[] = "Software\\HVNT\\Tobrenwick";
inline constexpr char kSwitchValue[] = "GoAhead";
inline constexpr char kLogName[] = "VKDownLoadNewFileU";

/* The library "VKDownLoad.dll" and its three entry points, each of which
   may be missing. The library is looked for in the folder of the module
   holding this code, then in the program's folder (see SetLibraryFolder);
   it is freed with the object. A missing library or entry point is no error
   here: the operations report it. */
class TVKDownLoad {
 public:
  TVKDownLoad();
  ~TVKDownLoad();
  TVKDownLoad(const TVKDownLoad&) = delete;
  TVKDownLoad& operator=(const TVKDownLoad&) = delete;

  /* CompareFileToDown: true when localFile must be replaced by the master
     of that stamp. Raises platform::Exception "function
     VkDownLoad.CompareFileToDown not found!" without the entry point. */
  bool NeedsUpdate(const std::string& stamp, const std::string& localFile) const;
  /* VKDownLoadFileEx: copies remote to localTarget. False with errorText
     set to the library's reason, or to "function VkDownLoad.VKDownLoadFile
     not found!" without the entry point. */
  bool Download(const std::string& remote, const std::string& localTarget,
                std::string& errorText) const;
  /* UnZipFilesOrDir: unpacks archive into targetFolder. False with
     errorText set to the library's reason, or to "function
     VkDownLoad.UnZipFilesOrDir not found!" without the entry point. */
  bool Unzip(const std::string& archive, const std::string& targetFolder,
             std::string& errorText) const;

 private:
  using Compare = bool (*)(const char*, const char*);
  using DownloadFile = bool (*)(int, const char*, const char*, const char*, const char*,
                                const char*, int*, char*, int*, bool);
  using UnzipFiles = bool (*)(const char*, const char*, char*, int*);

  void* handle_ = nullptr;
  Compare compare_ = nullptr;
  DownloadFile download_ = nullptr;
  UnzipFiles unzip_ = nullptr;
};

/* Makes sure the work library localFile is current; true when it may be
   used (it is current afterwards, or updating is switched off), false when
   an update was needed and failed, with errorText set.

   fileInfo is the host's file information, tagged ("<Modify>stamp</Modify>
   <Path>path</Path>") or quoted ("Modify = 'stamp'", "Path = 'path'"); the
   folder part of the path ("/" or "\" separating) names the share. Without
   the key of the switch the result is true and the log gets "Read Upgrader
   Registry Error: No UPGRADER_REGISTRY_PATH"; a value other than "1"
   (trimmed) gives true silently. Otherwise the library is asked whether the
   file must be replaced; if so, a name with "\\" in it (a network path)
   fails with "Net File can't update![localFile]", else the share's archive
   (folder + the file's name in lower case + ".zip") is downloaded into the
   temporary folder as the file's name + ".zip" and unpacked into the file's
   folder. A failing download or unpack fails with "DownLoad new file[%s]
   failed. %s" or "Unzip new file[%s] failed. %s" (localFile, the library's
   reason); when interactive an error dialog with Abort and Retry asks
   first, and Retry tries again. Every failure goes to the log
   "VKDownLoadNewFileU" (daily) under LogFolder(). Never raises. */
bool UpdateFile(const std::string& fileInfo, const std::string& localFile, std::string& errorText,
                bool interactive);

/* The host's file information read (either notation, see UpdateFile): the
   master's stamp and the share's folder, the folder part of its path. A
   field that is missing, or opened and not closed, reads as "". */
struct TFileInfo {
  std::string Stamp;
  std::string Folder;  // up to and including the last "/" or "\"; "" without one
};
TFileInfo ReadFileInfo(const std::string& fileInfo);

/* The folder part of a path ("/" or "\" separating), up to and including its
   last separator; "" without one. */
std::string FolderOf(const std::string& path);

/* Puts another folder in place of the one the library is looked for in
   (tests); nullopt goes back to the module's and the program's folder. */
void SetLibraryFolder(std::optional<std::string> folder);
/* Puts another base folder in place of the program's folder for the log
   (tests); nullopt goes back to the program's folder. */
void SetLogFolder(std::optional<std::string> folder);
/* The base folder of the log, ending in "/": the program's folder unless
   set otherwise. */
std::string LogFolder();

}  // namespace VKDownLoadNewFileU

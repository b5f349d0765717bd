/*
 * Byte-string text helpers (trimming, ASCII case folding, comparison, HTML escaping, 1-based Pos
 * and Copy, integer parsing), path and file helpers, and facts about the machine and program on a
 * POSIX system. The text functions share the private IsBlank, AsciiLower and AsciiUpper helpers,
 * so only ASCII letters change case and any byte up to the space counts as blank, whatever the
 * locale. ReadTextFile and ReadSettingsFile both run ReadFileBytes and then FromTextFile, and
 * differ only in the size limit. ModuleFileName asks the dynamic loader and falls back to
 * ProgramFileName, which reads /proc/self/exe.
 */
#include "platform/core/SysUtils.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Exception.h"

namespace platform {

namespace {

// The cast to unsigned char keeps bytes 0x80-0xFF (such as GB lead bytes) from counting as blank,
// so only 0x00-0x20 qualify and 0x7F stays.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// An empty path is rejected before stat. stat follows links, so a link to a file reports the file
// and a dangling link fails.
bool StatPath(const std::string& path, struct stat& info) {
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string TrimLeft(std::string_view text) {
  // An all-blank text leaves start at size(), which gives an empty result.
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return std::string(text.substr(start));
}

std::string TrimRight(std::string_view text) {
  // end walks back over trailing blanks; for "  a b  " it stops at 5 and keeps "  a b".
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// Only these four bytes map; the apostrophe and every byte above 0x7F pass through unchanged.
const char* HtmlEntity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}

// The reserve covers only the input size; each entity makes the string grow beyond it.
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (const char* entity = HtmlEntity(c))
      out += entity;
    else
      out += c;
  }
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  // Names are looked up by it among hundreds: most differ in length.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Both bytes are folded and then compared unsigned, so "a\x80" against "A\x7F" gives 0x80-0x7F =
// 1. With an equal common prefix the shorter text sorts first, as -1 or 1 rather than the length
// difference.
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(AsciiLower(a[i]));
    int cb = static_cast<unsigned char>(AsciiLower(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string AnsiLowerCase(std::string_view text) {
  // The code page is read once per call, not once per byte.
  const int codePage = SystemCodePage();
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    // A lead byte stays unfolded and i skips its trail byte. For "AB\x81\x41Z" in code page 936
    // the result is "ab\x81\x41z". A lead byte at the end steps i past size() and ends the loop.
    if (IsDBCSLeadByte(static_cast<unsigned char>(out[i]), codePage))
      ++i;  // the trail byte is part of the character, not a letter
    else
      out[i] = AsciiLower(out[i]);
  }
  return out;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  // Folding keeps the length, so the size test only skips the two conversions when the answer is
  // already false.
  return a.size() == b.size() && AnsiLowerCase(a) == AnsiLowerCase(b);
}

size_t Pos(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  size_t at = text.find(needle);
  // Adding 1 leaves 0 free to mean absent. "cb" in "abcb" is found at offset 2 and reported as 3.
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string Copy(std::string_view text, int64_t index, int64_t count) {
  const int64_t length = static_cast<int64_t>(text.size());
  // An index below 1 starts at 0 without subtracting, so INT64_MIN cannot overflow. For index -5
  // and count 3, start is 0 and the result is "abc".
  int64_t start = index < 1 ? 0 : index - 1;
  if (start >= length || count < 1) return {};
  // start is below length here, so length - start cannot overflow. The min keeps count = INT64_MAX
  // to the rest of the text.
  int64_t take = std::min(count, length - start);
  return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(take)));
}

std::optional<int32_t> TryStrToInt(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  // The sign comes before the "$" or "0x" prefix, so "-$10" parses and "0x-1" fails at the "-".
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Text that holds only a sign and/or a prefix ("", "-", "$", "0x") has no digits and is
  // rejected.
  if (i == text.size()) return std::nullopt;

  // Hexadecimal takes all 32 bits; decimal only the signed range.
  const uint64_t limit = hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (hex && AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f')
      digit = static_cast<unsigned>(AsciiLower(c) - 'a' + 10);
    else
      return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    // The check after each digit keeps value at most limit*16+15, far from uint64 overflow. A
    // 20-digit input therefore fails at its 11th digit.
    if (value > limit) return std::nullopt;
  }
  uint32_t bits = static_cast<uint32_t>(value);
  // Negating in unsigned arithmetic wraps: "-$10" gives 0xFFFFFFF0. The conversion to int32_t then
  // reads the bits modulo 2^32, so that value is -16 and "$FFFFFFFF" is -1.
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

int32_t StrToIntDef(std::string_view text, int32_t defaultValue) {
  return TryStrToInt(text).value_or(defaultValue);
}

int32_t OptionNumber(const std::string& option, const std::string& text, int32_t low,
                     int32_t high) {
  const std::optional<int32_t> value = TryStrToInt(text);
  // The message quotes the text exactly as given, and gives the bounds in decimal.
  if (!value || *value < low || *value > high)
    throw EConvertError("Invalid value '" + text + "' for " + option + " (" + std::to_string(low) +
                        " to " + std::to_string(high) + ")");
  return *value;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  // The error code is ignored. Success is judged by DirectoryExists afterwards, so an existing
  // folder gives true and a file in the way gives false.
  std::filesystem::create_directories(path, error);
  return DirectoryExists(path);
}

namespace {

// The file's bytes; with a limit (>= 0), a file of more bytes raises
// EInOutError: one that says so is not read at all, and nothing past the
// limit is read of one that grows meanwhile.
std::optional<std::string> ReadFileBytes(const std::string& path, int64_t limit) {
  // FileExists turns away folders and missing paths before fopen, which makes both give nullopt.
  if (!FileExists(path)) return std::nullopt;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  // The lambda closes the file and then returns the exception, which the caller throws. Without
  // the fclose, the throw would leave the stream open.
  const auto tooLarge = [&](const std::string& size) {
    std::fclose(file);
    return EInOutError("Settings file '" + path + "' is too large to read: " + size +
                           " bytes, at most " + std::to_string(limit),
                       EFBIG);
  };
  struct stat info {};
  // fstat on the open stream checks the file that was actually opened. If fstat fails, only the
  // check inside the loop applies.
  if (limit >= 0 && ::fstat(::fileno(file), &info) == 0 && info.st_size > limit)
    throw tooLarge(std::to_string(info.st_size));
  std::string bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.append(chunk, n);
    // A file that grows after the fstat is stopped here. At most one chunk (64 KiB) past the limit
    // is held before the throw.
    if (limit >= 0 && static_cast<int64_t>(bytes.size()) > limit)
      throw tooLarge("more than " + std::to_string(limit));
  }
  // ferror tells a read error from end of file; a read error gives nullopt instead of a short
  // text.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return bytes;
}

// A text file's bytes in the system code page (see ReadTextFile).
std::string FromTextFile(std::string bytes) {
  // The three-byte UTF-8 mark is cut off before conversion.
  if (bytes.starts_with("\xEF\xBB\xBF"))
    return WideToAnsi(Utf8ToWide(std::string_view(bytes).substr(3)));
  if (bytes.starts_with("\xFF\xFE")) {
    // Each UTF-16LE unit takes two bytes, low byte first. An odd last byte is dropped, so
    // "\xFF\xFE" "a\0b" gives one unit, "a".
    std::u16string wide((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                      static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    return WideToAnsi(wide);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> ReadTextFile(const std::string& path) {
  // A limit of -1 turns off both size checks in ReadFileBytes.
  std::optional<std::string> bytes = ReadFileBytes(path, -1);
  if (!bytes) return std::nullopt;
  return FromTextFile(std::move(*bytes));
}

std::optional<std::string> ReadSettingsFile(const std::string& path) {
  std::optional<std::string> bytes = ReadFileBytes(path, kMaxSettingsFileBytes);
  if (!bytes) return std::nullopt;
  return FromTextFile(std::move(*bytes));
}

std::string ExtractFilePath(std::string_view path) {
  size_t slash = path.rfind(PathDelim);
  // The folder keeps its trailing separator: "/a/" gives "/a/" and "a" gives "".
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
  size_t slash = path.rfind(PathDelim);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view path) {
  // The last dot or slash decides. If a slash comes last, the dot belonged to a folder, so
  // "/a.b/c" has no extension and ".profile" is wholly extension.
  size_t at = path.find_last_of("./");
  if (at == std::string_view::npos || path[at] != '.') return {};
  return std::string(path.substr(at));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  size_t at = path.find_last_of("./");
  // With no extension, at becomes size() and ext is simply appended.
  if (at == std::string_view::npos || path[at] != '.') at = path.size();
  std::string out(path.substr(0, at));
  out += ext;
  return out;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != PathDelim) out += PathDelim;
  return out;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  // Only one separator goes: "/a//" gives "/a/" and "/" gives "".
  if (!path.empty() && path.back() == PathDelim) path.remove_suffix(1);
  return std::string(path);
}

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The zeroed buffer and the length one short of its size keep a terminator even when the name is
  // cut off.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  std::string host(name);
  // Without a dot, find returns npos and substr keeps the whole name.
  host = host.substr(0, host.find('.'));
  return UpperCase(host);
}

std::string UserName() {
  // The 16 KiB buffer holds the passwd strings. If it is too small, getpwuid_r fails and the
  // environment is tried instead.
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return found->pw_name;
  // Containers often run under a number without a passwd entry.
  for (const char* var : {"USER", "LOGNAME"}) {
    const char* value = std::getenv(var);
    if (value && *value) return value;
  }
  return {};
}

std::string OSVersionText() {
  struct utsname info;
  if (uname(&info) != 0) return {};
  return std::string(info.sysname) + " " + info.release + " " + info.machine;
}

std::string OSVersionNumbers() {
  struct utsname info;
  if (uname(&info) != 0) return "0.0.0";
  // The release is "6.1.0-18-amd64" or the like: take the leading numbers.
  std::string_view release = info.release;
  std::string out;
  size_t i = 0;
  // Each of the three parts reads a run of digits, and an empty run is written as "0". A dot
  // continues only after a non-empty run; otherwise i jumps to the end, so "5.10-rc1" gives
  // "5.10.0".
  for (int part = 0; part < 3; ++part) {
    if (part > 0) out += '.';
    size_t start = i;
    while (i < release.size() && release[i] >= '0' && release[i] <= '9') ++i;
    out += i > start ? std::string(release.substr(start, i - start)) : std::string("0");
    if (i < release.size() && release[i] == '.' && i > start)
      ++i;
    else
      i = release.size();  // the numbers end here; the rest are zeros
  }
  return out;
}

std::string TempDir() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR is treated like an unset one.
  return IncludeTrailingPathDelimiter(dir && *dir ? dir : "/tmp");
}

std::string ProgramFileName() {
  std::vector<char> buffer(PATH_MAX + 1);
  for (;;) {
    // readlink writes no terminator and silently cuts off a long target. A result as long as the
    // buffer may be cut, so the buffer doubles until the result is shorter.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramFolder() { return ExtractFilePath(ProgramFileName()); }

std::string ModuleFileName(const void* addressInModule) {
  if (addressInModule == nullptr) return {};
  Dl_info info;
  struct link_map* map = nullptr;
  // dladdr1 returns 0 when the address lies in no loaded object. RTLD_DL_LINKMAP also fills map
  // with that object's loader entry.
  if (dladdr1(addressInModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
    return {};
  // The running program itself has no name in the loader's list.
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') return ProgramFileName();
  char resolved[PATH_MAX];
  // realpath resolves links and relative loader names; if it fails, the loader's name is returned
  // as it stands.
  if (realpath(map->l_name, resolved) != nullptr) return resolved;
  return map->l_name;
}

std::string FormatFileStamp(int64_t when) {
  const time_t moment = static_cast<time_t>(when);
  std::tm local{};
  localtime_r(&moment, &local);
  char text[32];
  // The format yields 19 characters, well within the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  return text;
}

std::string FileModifyStamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return FormatFileStamp(info.st_mtime);
}

bool IsLoopbackAddress(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  // IN6_IS_ADDR_LOOPBACK accepts ::1 itself only.
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace platform

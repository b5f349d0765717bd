// The generic window's link to the outside world: the host services, the
// system settings, the application server, coded messages and their trail,
// validations, lookups, the date picker, counters, rights, help and the
// local run of the report's server module.

#include "framework/BaseGeneU.h"

#include <elf.h>
#include <sys/stat.h>

#include <QWidget>
#include <ctime>
#include <fstream>
#include <iterator>

#include "framework/BaseGene.h"
#include "framework/Internal.h"
#include "framework/ModuleProperties.h"
#include "outside/AppServer.h"
#include "outside/HostServices.h"
#include "outside/ServerModule.h"
#include "platform/core/CodePage.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "platform/remote/SocketConnection.h"
#include "runtime/BrantorINI.h"
#include "runtime/CodeConverter.h"
#include "runtime/JobRequest.h"
#include "runtime/LibRTTI.h"
#include "runtime/LibStrs.h"
#include "runtime/VKDownLoadNewFileU.h"
#include "runtime/VkMsg.h"

namespace BaseGeneU {

using platform::Variant;

// Links the generic window to its host. Free helpers in BaseGeneU turn program codes, message
// codes, setting names and rights answers into texts and flags, and read a module file's times and
// version note; TfrmBaseGene's members build on them. CreateHostServices and CreateLookupWindow
// obtain the services from HostObject, and the calls that use a service answer empty or with a
// default when it is missing. Messages go into two trails, MessageCodes and MessageTexts, which
// ShowMessageCode and RecordError append to and clear when given an empty text; MessageBox shows
// the text, reusing one kept dialog for plain OK messages. GenerateLocally finds or updates the
// report's server module in the work folders, runs its controller and leaves the outcome in the
// trails.
std::string ProgramCodeOf(std::string_view moduleFileName) {
  const std::string file = platform::ExtractFileName(moduleFileName);
  const std::string ext = platform::ExtractFileExt(file);
  const int64_t cut = platform::SameText(ext, ".Dll") ? 1 : 2;
  const int64_t n = static_cast<int64_t>(file.size()) - static_cast<int64_t>(ext.size()) - cut;
  return platform::UpperCase(platform::Copy(file, 1, std::max<int64_t>(n, 6)));
}

// Maps the Sys001 setting's number to the panel's date layout. Any number outside 1 to 5,
// including the 0 of a missing setting, gives dt_NoneCare.
SelectPnl::TDateType PanelDateType(int kind) {
  switch (kind) {
    case 1:
      return SelectPnl::dt_YYYYMMDD;
    case 2:
      return SelectPnl::dt_MMDDYYYY;
    case 3:
      return SelectPnl::dt_DDMMYYYY;
    case 4:
      return SelectPnl::dt_YYMMDD;
    case 5:
      return SelectPnl::dt_YYYMMDD;
    default:
      return SelectPnl::dt_NoneCare;
  }
}

// Splits "Type;Number;arg;arg…" at semicolons. A Number that is not a positive integer marks a
// code that is only recorded and not shown, and its first character is dropped. For example
// "E;-12;a" gives Type "E", Number "12", Shown false, first argument "a". "E;000001;x" is shown
// because "000001" reads as 1.
TMessageCode ParseMessageCode(std::string_view code) {
  TMessageCode m;
  std::string rest(code);
  LibStrs::SplitFirst(rest, ";", m.Type);
  LibStrs::SplitFirst(rest, ";", m.Number);
  // The remaining fields are the arguments; an empty remainder has none.
  for (size_t i = 0; i < m.Args.size() && !rest.empty(); ++i)
    LibStrs::SplitFirst(rest, ";", m.Args[i]);
  // StrToIntDef gives 0 for a non-numeric number, so such a code is also not shown.
  m.Shown = platform::StrToIntDef(m.Number, 0) > 0;
  // Copy from the second character to the length takes everything after the first character: "-12"
  // becomes "12".
  if (!m.Shown) m.Number = platform::Copy(m.Number, 2, static_cast<int64_t>(m.Number.size()));
  return m;
}

// Fills the message text with the arguments through Format. When formatting throws a
// platform::Exception, the plain form is returned instead. For text "Bad %d" with args {"x"} the
// plain form is "Bad %d\rx;".
std::string FormatMessageText(const std::string& text, const std::vector<std::string>& args) {
  std::vector<platform::FormatArg> formatArgs(args.begin(), args.end());
  // A text that does not fit its arguments is shown with them appended.
  std::string plain = text + "\r";
  // Each argument is followed by ";", so the plain form always ends with a separator when there
  // are arguments.
  for (const std::string& arg : args) plain += arg + ";";
  return VkMsg::Fallback<platform::Exception>(
      "formatting the message text \"" + text + "\"",
      [&] { return platform::Format(text, formatArgs); }, plain);
}

vcl::TMsgDlgType DialogTypeOf(std::string_view type) {
  if (type == "C" || type == "D" || type == "W") return vcl::mtWarning;
  if (type == "E") return vcl::mtError;
  if (type == "I") return vcl::mtInformation;
  if (type == "Q") return vcl::mtConfirmation;
  return vcl::mtCustom;
}

// Buttons used when ShowMessage is given none: C, W and Q ask OK/Cancel, D asks Yes/No/Cancel, and
// every other type gets OK alone.
vcl::TMsgDlgButtons DefaultButtonsOf(std::string_view type) {
  if (type == "C" || type == "W" || type == "Q") return vcl::mbOKCancel;
  if (type == "D") return vcl::mbYesNoCancel;
  return vcl::MsgDlgButtons({vcl::mbOK});
}

// Builds a help number from the program code's 4th and 5th characters and its last two. "XYZAB01":
// the 4th is "A", giving "6", and the 5th is "B", adding "3", which makes "63" + "01" + "0000" =
// "63010000". "XYZR99": the 4th is "R", giving "1", and since it is not A or M it is also the
// checked letter, adding "2", which makes "12990000". A code shorter than four characters, or a
// checked letter other than B or R, has no number.
std::optional<std::string> HelpNumber(std::string_view programCode) {
  const std::string p(programCode);
  const std::string c = platform::UpperCase(platform::Copy(p, 4, 1));
  if (c.empty()) return std::nullopt;
  std::string d, x;
  if (c == "A" || c == "M") {
    d = c == "A" ? "6" : "8";
    x = platform::Copy(p, 5, 1);  // taken as written: only the 4th is folded
  } else {
    d = "1";
    x = c;
  }
  if (x == "B") {
    d += "3";
  } else if (x == "R") {
    d += "2";
  } else {
    return std::nullopt;
  }
  // Copy from size-1 for two characters takes the last two characters of the code.
  return d + platform::Copy(p, static_cast<int64_t>(p.size()) - 1, 2) + "0000";
}

// The rights text is the 4th comma-separated field of the answer's element 1.
std::string RightsText(const Variant& answer) {
  return LibStrs::GetField(platform::VarToStr(answer[1]), ",", 4);
}

// A flag is off only when the character at that 1-based position is "N". A text too short to reach
// the position gives "" and therefore counts as granted.
bool RightsFlag(std::string_view rightsText, int position) {
  return platform::Copy(rightsText, position, 1) != "N";
}

// Supplies captions for the four class settings when the settings store has none. Names are
// matched case-insensitively ("sys007" matches SYS007). Code page 437 picks the English captions
// and every other code page the Chinese ones.
std::optional<std::string> DefaultClassCaption(std::string_view name, std::string_view uiCodePage) {
  static const char* const kChinese[] = {"商品分类方式一", "商品分类方式二", "商品分类方式三",
                                         "商品分类方式四"};
  static const char* const kEnglish[] = {"Inv.Cate.1", "Inv.Cate.2", "Inv.Cate.3", "Inv.Cate.4"};
  static const char* const kNames[] = {"SYS007", "SYS008", "SYS009", "SYS010"};
  const std::string upper = platform::UpperCase(name);
  for (int i = 0; i < 4; ++i)
    if (upper == kNames[i]) return uiCodePage == "437" ? kEnglish[i] : kChinese[i];
  return std::nullopt;
}

// Shows a row's first column padded to 4 characters, then the separator, then the second column
// padded to 11. With row {"A1","Box"} and separator "-", this gives "A1  -Box        ".
std::string PanelRowText(const Variant& row, std::string_view separator) {
  // A row that is a single value or has fewer than two columns shows empty
  // columns where it has none.
  auto column = [&row](int n) -> std::string {
    if (!row.IsArray()) return n == 0 ? platform::VarToStr(row) : "";
    // Columns are counted from the array's own low bound, so arrays that do not start at 0 still
    // give their first two elements.
    const int32_t at = row.LowBound() + n;
    return at <= row.HighBound() ? platform::VarToStr(row[at]) : "";
  };
  return LibStrs::PadRight(column(0), {4}) + std::string(separator) +
         LibStrs::PadRight(column(1), {11});
}

namespace {
// A function-local static holds the override, so it is created on first use and shared by every
// caller in the process.
std::optional<std::string>& OSVersionOverride() {
  static std::optional<std::string> text;
  return text;
}
}  // namespace

// The override, once set, replaces the platform's OS version numbers until it is reset with an
// empty optional.
std::string OSVersionText() {
  return OSVersionOverride() ? *OSVersionOverride() : platform::OSVersionNumbers();
}

void OverrideOSVersionText(std::optional<std::string> text) {
  OSVersionOverride() = std::move(text);
}

// ---------------------------------------------------------------------------
// The module file's properties.

std::string TModuleFileInfo::Version(std::string_view name) const {
  // The first entry whose key matches case-insensitively wins; a name that is not present gives an
  // empty text.
  for (const auto& [key, value] : Versions)
    if (platform::SameText(key, name)) return value;
  return "";
}

namespace {

// Turns a file time into local "yyyy/mm/dd hh:nn:ss". A time that cannot be encoded gives an empty
// text.
std::string LocalTimeText(time_t seconds) {
  tm local{};
  localtime_r(&seconds, &local);
  platform::DateTime moment{};
  platform::DateTime date{}, time{};
  // A leap second of 60 is clamped to 59, because TryEncodeTime accepts seconds only up to 59.
  if (!platform::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date) ||
      !platform::TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0, time))
    return "";
  moment = platform::ComposeDateTime(date, time);
  return platform::FormatDateTime("yyyy/mm/dd hh:nn:ss", moment);
}

// The Name=Value entries of the version note (owner "VRK", type 1) of a
// 64-bit ELF file; empty for any other file.
std::vector<std::pair<std::string, std::string>> ReadVersionNote(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> entries;
  // Anything too short for an ELF header, without the ELF magic, or not 64-bit gives no entries.
  if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, 4, ELFMAG) != 0 ||
      static_cast<unsigned char>(bytes[EI_CLASS]) != ELFCLASS64)
    return entries;
  Elf64_Ehdr header;
  std::copy_n(bytes.data(), sizeof header, reinterpret_cast<char*>(&header));
  // Section headers sit at e_shoff, each e_shentsize bytes apart. A header that would run past the
  // file ends the scan.
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const uint64_t at = header.e_shoff + static_cast<uint64_t>(i) * header.e_shentsize;
    if (at + sizeof(Elf64_Shdr) > bytes.size()) break;
    Elf64_Shdr section;
    std::copy_n(bytes.data() + at, sizeof section, reinterpret_cast<char*>(&section));
    // Only note sections that lie wholly inside the file are read.
    if (section.sh_type != SHT_NOTE || section.sh_offset + section.sh_size > bytes.size()) continue;
    uint64_t pos = section.sh_offset;
    const uint64_t end = section.sh_offset + section.sh_size;
    // Note names and descriptors are padded to 4-byte boundaries: a name size of 4 stays 4, and 5
    // becomes 8.
    auto align4 = [](uint64_t n) { return (n + 3) & ~uint64_t{3}; };
    while (pos + sizeof(Elf64_Nhdr) <= end) {
      Elf64_Nhdr note;
      std::copy_n(bytes.data() + pos, sizeof note, reinterpret_cast<char*>(&note));
      const uint64_t nameAt = pos + sizeof note;
      const uint64_t descAt = nameAt + align4(note.n_namesz);
      // A note whose descriptor would pass the section's end stops the walk of that section.
      if (descAt + note.n_descsz > end) break;
      // n_namesz counts the owner's terminating NUL, so one byte less is taken: "VRK\0" has size
      // 4.
      const std::string owner(bytes.data() + nameAt, note.n_namesz ? note.n_namesz - 1 : 0);
      if (owner == "VRK" && note.n_type == 1) {
        const std::string desc(bytes.data() + descAt, note.n_descsz);
        size_t start = 0;
        // The descriptor holds NUL-separated "Name=Value" texts. Pieces without "=", such as empty
        // ones between two NULs, are skipped.
        while (start < desc.size()) {
          size_t stop = desc.find('\0', start);
          if (stop == std::string::npos) stop = desc.size();
          const std::string entry = desc.substr(start, stop - start);
          const size_t eq = entry.find('=');
          if (eq != std::string::npos)
            entries.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
          start = stop + 1;
        }
        // Only the first matching note is read.
        return entries;
      }
      pos = descAt + align4(note.n_descsz);
    }
  }
  return entries;
}

}  // namespace

// Fills the properties shown for a module file. A path that does not exist or is not a regular
// file comes back with Exists false and only FileName set.
TModuleFileInfo ReadModuleFileInfo(const std::string& path) {
  TModuleFileInfo info;
  info.FileName = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return info;
  info.Exists = true;
  info.Size = static_cast<int64_t>(st.st_size);
  info.Modified = LocalTimeText(st.st_mtime);
  info.Accessed = LocalTimeText(st.st_atime);
  info.Changed = LocalTimeText(st.st_ctime);
  std::ifstream in(path, std::ios::binary);
  // The whole file is read into memory so that the version note can be searched in it.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  info.Versions = ReadVersionNote(bytes);
  return info;
}

}  // namespace BaseGeneU

// ===========================================================================

namespace BaseGene {

using platform::Variant;

namespace Internal {

// Turns a host's window handle into an integer. Empty or null gives 0, and a floating or currency
// value is truncated toward zero.
intptr_t WindowHandleOf(const Variant& value) {
  if (value.IsEmpty() || value.IsNull()) return 0;
  if (value.Type() == platform::VarType::Double || value.Type() == platform::VarType::Currency)
    return static_cast<intptr_t>(value.AsDouble());
  return value.AsInteger();
}

void RepaintHostWindow(intptr_t handle) {
  // Only a window that QWidget::find knows is repainted; an unknown handle does nothing.
  if (QWidget* window = QWidget::find(static_cast<WId>(handle))) window->repaint();
}

// A component without a Text property is never blank. Otherwise its trimmed text is compared with
// what an empty value looks like: "" without a mask, or the unformatted blank edit text when the
// mask's second field is "1".
bool IsBlankText(vcl::TComponent* component) {
  if (!LibRTTI::HasProperty(component, "Text")) return false;
  const std::string text = LibRTTI::GetTextProp(component, "Text");
  std::string blank;
  if (LibRTTI::HasProperty(component, "EditMask")) {
    const std::string mask = LibRTTI::GetTextProp(component, "EditMask");
    // What the edit shows for an empty value while its mask keeps literals:
    // the blank edit text, read back as the value.
    if (LibStrs::GetField(mask, ";", 2) == "1") {
      const vcl::TEditMaskRules rules(mask);
      blank = rules.Unformat(rules.BlankEditText());
    }
  }
  return platform::Trim(text) == platform::Trim(blank);
}

bool UpdateFile(const std::string& fileInfo, const std::string& path, std::string& errorText,
                bool interactive) {
  // A thin pass-through, so the generation code reaches the downloader through Internal.
  return VKDownLoadNewFileU::UpdateFile(fileInfo, path, errorText, interactive);
}

// A work folder ready for a file name: a share's folder keeps its
// backslash, so that the path stays a network path.
static std::string FolderWithDelimiter(const std::string& folder) {
  if (!folder.empty() && folder.back() == '\\') return folder;
  return platform::IncludeTrailingPathDelimiter(folder);
}

}  // namespace Internal

// ---------------------------------------------------------------------------
// Host services and settings.

void TfrmBaseGene::CreateHostServices() {
  // Only a stand-alone window makes its own host object; a failure leaves HostObject empty.
  if (standAlone_)
    HostObject = VkMsg::Fallback(
        "creating the host object", [] { return Outside::CreateHostObject(); }, Variant());
  // The order matters: GetSysSetting("") loads every setting through the counter service before
  // VRK002 is read from the store it filled. If any step throws, the counter service is cleared,
  // and from then on setting loads and counters answer nothing.
  if (!VkMsg::Fallback("obtaining the counter service and the system settings", [this] {
        CounterService = Outside::ComCounter(HostObject);
        GetSysSetting("");
        CaptionNote = GetSysSetting("VRK002");
      }))
    CounterService = Variant();
  // The validation service is asked for even when the steps above failed.
  ValidatorService = VkMsg::Fallback(
      "obtaining the validation service", [this] { return Outside::ComValidator(HostObject); },
      Variant());
}

void TfrmBaseGene::CreateLookupWindow() {
  // The lookup service is obtained only when ServiceFlags has the bit of value 4. Without it
  // LookupService stays empty, and lookups and the date picker answer with their defaults.
  if ((ServiceFlags & 4) == 0) return;
  LookupService = VkMsg::Fallback(
      "obtaining the lookup service", [this] { return Outside::ComF2Window(HostObject); },
      Variant());
}

// With an empty name, loads all settings from the counter service into SysSettings and returns "".
// Otherwise reads one setting from that store.
std::string TfrmBaseGene::GetSysSetting(const std::string& name) {
  if (name.empty()) {
    if (CounterService.IsEmpty()) return "";
    const Variant a = Outside::GetSysInfo(CounterService, CompanyID);
    // The answer is two-dimensional: the second dimension runs over settings, and along the first
    // the low index holds the name and the next one the value.
    for (int32_t i = a.LowBound(2); i <= a.HighBound(2); ++i)
      SysSettings->SetValue(platform::VarToStr(a.At(a.LowBound(1), i)),
                            platform::VarToStr(a.At(a.LowBound(1) + 1, i)));
    return "";
  }
  std::string value = VkMsg::Fallback(
      "reading the system setting " + name, [&] { return SysSettings->Values(name); },
      std::string());
#if !VK_COMPAT_BUILD
  // A built-in default caption is returned as it is and skips the data-to-interface conversion
  // below.
  if (value.empty())
    if (auto caption = BaseGeneU::DefaultClassCaption(name, UICodePage())) return *caption;
#endif
  return Converted ? VkConverter()->DataToUI(Variant(value)).AsString() : value;
}

// A missing or non-numeric Sys001 counts as 1, which is dt_YYYYMMDD in PanelDateType.
int TfrmBaseGene::DateFormatKind() { return platform::StrToIntDef(GetSysSetting("Sys001"), 1); }

std::string TfrmBaseGene::DateSeparator() {
  const std::string separator = GetSysSetting("Sys002");
  return separator.empty() ? "/" : separator;
}

// Reads the program's name from the ADMMB check of kind 01. When the check fails, ProgramName
// stays empty and so does the caption title.
void TfrmBaseGene::LookupProgramName() {
  ProgramName.clear();
  Variant row;
  if (QueryTable("ADMMB", "01", false, row, platform::VarArrayOf({Variant(ProgramCode)}))) {
    if (!VkMsg::Fallback("reading the program master's row of " + ProgramCode, [&] {
          // Element 0 is the name, and element 4 set to "Y" turns logging on. Element 7, when
          // present, holds the English name used under code page 437.
          ProgramName = platform::VarToStr(row[0]);
          wantLog_ = platform::VarToStr(row[4]) == "Y";
          if (row.HighBound() >= 7 && UICodePage() == "437")
            ProgramName = platform::VarToStr(row[7]);
        })) {
      // A row that cannot be read falls back to the program code, with logging off.
      ProgramName = ProgramCode;
      wantLog_ = false;
    }
  }
  CaptionTitle = ProgramName;
}

// ---------------------------------------------------------------------------
// The application server.

bool TfrmBaseGene::ConfigureConnection() {
  try {
    // Disconnects first, so the new address and port apply to the next connect.
    MainMidas->SetConnected(false);
    const BrantorINI::TBrantorIniC settings;
    // Codes already in the trail at this point are shown, and the setup fails.
    if (!MessageCodes.empty()) {
      ShowMessageCode(MessageCodes);
      return false;
    }
    const Variant& servers = settings.Servers;
    // Only the first server entry is used: element 0 of its column is the address and element 1
    // the port. When Servers is not an array, the connection keeps its earlier settings and the
    // setup still succeeds.
    if (servers.IsArray()) {
      MainMidas->SetAddress(platform::VarToStr(servers.At(0, servers.LowBound(2))));
      MainMidas->SetObjectBroker(nullptr);
      MainMidas->SetPort(servers.At(1, servers.LowBound(2)).AsInteger());
      MainMidas->SetTls({settings.ServerTls, settings.ServerTlsTrust});
    }
    return true;
  } catch (const std::exception& e) {
    RecordError(e.what());
    return false;
  }
}

// Creates the server in this process when the address is the local host; otherwise connects to the
// remote one. A remote connection that does not come up still returns true but leaves AppServer
// empty. Only an exception returns false, after being recorded.
bool TfrmBaseGene::OpenAppServer() {
  try {
    AppServer = Variant();
    if (MainMidas->Connected()) MainMidas->SetConnected(false);
    LocalServer = LibStrs::IsLocalHostAddress(MainMidas->Address());
    if (LocalServer) {
      const Variant server = Outside::CreateServerObject(MainMidas->ServerName());
      MainMidas->SetAppServer(server);
      AppServer = server;
    } else {
      MainMidas->SetAppServer(Variant());
      MainMidas->SetConnected(true);
      if (MainMidas->Connected()) AppServer = MainMidas->AppServer();
    }
    return true;
  } catch (const std::exception& e) {
    RecordError(e.what());
    return false;
  }
}

// ---------------------------------------------------------------------------
// Messages.

std::string TfrmBaseGene::GetMessageText(const std::string& type, const std::string& number) {
  // Text shown when the host cannot supply the message, naming its type and number.
  auto fallback = [&] {
    return platform::Format("Can not Get Message\rType= %s, ID= %s ", {type, number});
  };
  std::string text;
  if (LibStrs::IsEmptyOrNull(HostObject)) {
    text = fallback();
  } else {
    // An automation object is known again by its identity; the texts of
    // another host are not this one's.
    const platform::DispatchPtr host =
        HostObject.Type() == platform::VarType::Dispatch ? HostObject.AsDispatch() : nullptr;
    // The cache belongs to one host object, held by identity. A different host, or none, empties
    // the cache before any lookup.
    if (host != messageHost_.lock()) {
      hostMessages_.clear();
      messageHost_ = host;
    }
    // A host that is not an automation object is asked every time, and its answers are not cached.
    auto found = host ? hostMessages_.find({type, number}) : hostMessages_.end();
    if (found != hostMessages_.end()) {
      text = found->second;
    } else {
      // A failed request falls back to the "Can not Get Message" text, and that fallback is not
      // cached.
      if (!VkMsg::Fallback("asking the host for message " + type + ";" + number, [&] {
            text = platform::VarToStr(Outside::GetMessage(HostObject, type, number));
            if (host) hostMessages_.emplace(std::make_pair(type, number), text);
          }))
        text = fallback();
    }
  }
  // The text is always converted for the interface, whether or not Converted is set.
  return VkConverter()->DataToUI(Variant(text)).AsString();
}

void TfrmBaseGene::ShowMessageCode(const std::string& codeText) {
  // A copy: the caller may hand in the trail itself, which grows below.
  const std::string code = codeText;
  // While the window is leaving by cancel, messages are neither recorded nor shown.
  if (LeavingByCancel()) return;
  // An empty code clears both trails. Callers use ShowMessageCode("") to reset them after a
  // successful step.
  if (code.empty()) {
    MessageCodes.clear();
    MessageTexts.clear();
    return;
  }
  // Each code is appended with "; ", duplicates included.
  MessageCodes += code + "; ";
  const BaseGeneU::TMessageCode m = BaseGeneU::ParseMessageCode(code);
  const std::string text = BaseGeneU::FormatMessageText(
      GetMessageText(m.Type, m.Number), std::vector<std::string>(m.Args.begin(), m.Args.end()));
  // A text is added only when it is not already found in MessageTexts as a substring, so repeated
  // messages appear once.
  if (platform::Pos(text, MessageTexts) == 0) MessageTexts += text + "; ";
  // Only codes with a positive number open a dialog, and always with OK alone, whatever the type.
  if (m.Shown) MessageBox(text, BaseGeneU::DialogTypeOf(m.Type), vcl::MsgDlgButtons({vcl::mbOK}));
}

// Records the exception's text first, then the coded message, so the trail keeps both.
void TfrmBaseGene::ShowStepFailure(const std::exception& failure, const std::string& code) {
  RecordError(failure.what());
  ShowMessageCode(code);
}

// Records a free-text error as the code "E;-1". A blank text clears both trails, as an empty code
// does in ShowMessageCode.
void TfrmBaseGene::RecordError(const std::string& text) {
  if (LeavingByCancel()) return;
  const std::string trimmed = platform::Trim(text);
  if (trimmed.empty()) {
    MessageCodes.clear();
    MessageTexts.clear();
    return;
  }
  MessageCodes += "E;-1; ";
  if (platform::Pos(trimmed, MessageTexts) == 0) MessageTexts += trimmed + "; ";
}

// Buttons of 0 mean the type's default buttons, so "D" asks Yes/No/Cancel. The result is
// MessageBox's, and 0 when quiet messages suppress a non-error.
int TfrmBaseGene::ShowMessage(const std::string& type, const std::string& number,
                              vcl::TMsgDlgButtons buttons, const std::vector<std::string>& args) {
  const std::string text = BaseGeneU::FormatMessageText(GetMessageText(type, number), args);
  return MessageBox(text, BaseGeneU::DialogTypeOf(type),
                    buttons != 0 ? buttons : BaseGeneU::DefaultButtonsOf(type));
}

// Only plain OK dialogs are kept for reuse; every other dialog is new, and the caller frees it.
// kept tells the caller which case applies.
vcl::TMessageForm* TfrmBaseGene::MessageDialog(const std::string& text, vcl::TMsgDlgType dialogType,
                                               vcl::TMsgDlgButtons buttons, bool& kept) {
  kept = buttons == vcl::MsgDlgButtons({vcl::mbOK});
  if (!kept) return vcl::CreateMessageDialog(text, dialogType, buttons);
  if (keptDialog_ != nullptr) {
    // In use (a message shown while another one is open) or of another
    // type: a dialog of its own.
    if (keptDialog_->Visible()) {
      kept = false;
      return vcl::CreateMessageDialog(text, dialogType, buttons);
    }
    // The English interface leaves the platform's button captions, and a
    // conversion kind without a font of its own the platform's font, which
    // a dialog made for another interface no longer has.
    if (keptDialog_->DialogType() == dialogType && keptInterface_ == InterfaceKey()) {
      keptDialog_->Message()->SetCaption(text);
      return keptDialog_;
    }
    // The free notification is removed before freeing, so that Notification is not called for a
    // dialog already being dropped.
    keptDialog_->RemoveFreeNotification(this);
    keptDialog_->Free();
    keptDialog_ = nullptr;
  }
  keptDialog_ = vcl::CreateMessageDialog(text, dialogType, buttons);
  keptInterface_ = InterfaceKey();
  // The notification lets Notification clear keptDialog_ when the dialog is destroyed elsewhere.
  keptDialog_->FreeNotification(this);
  // A new dialog is centred when it is first shown; a kept one is
  // arranged for its new text and then centred again.
  keptDialog_->OnShow = vcl::MakeEvent<&TfrmBaseGene::CentreMessageDialog>(this);
  return keptDialog_;
}

// Combines the code page and the conversion kind, for example "437/0". Kept dialogs are compared
// by this text.
std::string TfrmBaseGene::InterfaceKey() const {
  return UICodePage() + "/" + std::to_string(UIConvertKind());
}

void TfrmBaseGene::CentreMessageDialog(vcl::TObject* sender) {
  // The position is clamped to 0, so a dialog larger than the screen starts at its top-left
  // corner. A 400-wide dialog on a 1024-wide screen goes to x = 312.
  if (auto* dialog = dynamic_cast<vcl::TCustomForm*>(sender))
    dialog->SetBounds(std::max(0, (vcl::Screen->Width() - dialog->Width()) / 2),
                      std::max(0, (vcl::Screen->Height() - dialog->Height()) / 2), dialog->Width(),
                      dialog->Height());
}

void TfrmBaseGene::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  // Drops the pointer to a kept dialog that is being destroyed, so it is never used after being
  // freed.
  if (operation == vcl::opRemove && component != nullptr && component == keptDialog_)
    keptDialog_ = nullptr;
  TVKForm::Notification(component, operation);
}

int TfrmBaseGene::MessageBox(const std::string& text, vcl::TMsgDlgType dialogType,
                             vcl::TMsgDlgButtons buttons) {
  // Quiet mode suppresses everything except errors and answers 0 without showing anything.
  if (QuietMessages && dialogType != vcl::mtError) return 0;
  bool kept = false;
  vcl::TMessageForm* dialog = MessageDialog(text, dialogType, buttons, kept);
  int result = vcl::mrNone;
  try {
    dialog->SetCaption(Caption());
    // Button captions are replaced with converted message captions except under code page 437,
    // whose interface keeps the platform's captions.
    if (UICodePage() != "437") {
      for (int i = 0; i < dialog->ComponentCount(); ++i)
        if (auto* button = dynamic_cast<vcl::TButton*>(dialog->Components(i))) {
          const std::string caption =
              VkConverter()
                  ->TextToUI(Variant(LibStrs::MsgButtonCaption(button->Name())))
                  .AsString();
          if (button->Caption() != caption) button->SetCaption(caption);
        }
    }
    CodeConverter::SetFontForKind(UIConvertKind(), dialog->Font());
    result = dialog->ShowModal();
  } catch (...) {
    // On an exception the dialog is freed even when it is the kept one, and the exception goes on.
    if (vcl::IsLiveComponent(dialog)) dialog->Free();  // a kept one goes too: its state is unknown
    throw;
  }
  if (!kept && vcl::IsLiveComponent(dialog)) dialog->Free();
  // The form may have been disposed while the modal dialog was open; nothing of the form is
  // touched then.
  if (Disposed()) return result;
  // A mouse-button release is posted to the active control after the dialog closes.
  if (vcl::TWinControl* active = ActiveControl()) vcl::PostMessage(active, vcl::WM_LBUTTONUP, 0, 0);
  // After an error, focus returns to FocusBack when it still exists and can take focus.
  if (dialogType == vcl::mtError && vcl::IsLiveComponent(FocusBack) && FocusBack->CanFocus())
    FocusBack->SetFocus();
  return result;
}

// ---------------------------------------------------------------------------
// Validation and lookups.

bool TfrmBaseGene::QueryTable(const std::string& table, const std::string& kind, bool useQuery,
                              Variant& result, const Variant& key) {
  // The key is converted to data form before the service check, so the service sees data-side
  // text.
  const Variant dataKey = VkConverter()->UIToData(key);
  // No validation service means the check fails, which ValidateValue reports as a failure.
  if (ValidatorService.IsEmpty()) return false;
  // The limits are advice to the service; a service without them still checks.
  VkMsg::Fallback("handing the validation service the user's limits",
                  [this] { Outside::SetBaseLimited(ValidatorService, Variant(BaseLimited)); });
  bool ok = false;
  // A service call that throws counts as a failed check. Otherwise the service's own answer is
  // returned.
  if (!VkMsg::Fallback("checking " + table + " kind " + kind + " with the validation service", [&] {
        ok = useQuery ? Outside::QueryData(ValidatorService, table, kind, DbName, dataKey, result)
                      : Outside::CheckValue(ValidatorService, table, kind, DbName, dataKey, result);
      }))
    return false;
  if (Converted) result = VkConverter()->DataToUI(result);
  return ok;
}

// Checks a key against a table and returns true when validation passed or was not needed. index -2
// runs a query instead of a value check. Any other index picks that element of an array answer
// when it lies inside the bounds; otherwise the whole answer is kept.
bool TfrmBaseGene::ValidateValue(const std::string& table, const std::string& kind,
                                 const std::string& severity, int index, Variant& result,
                                 const Variant& key) {
  if (LeavingByCancel()) return true;
  // An empty key is accepted: the result is cleared, and so is the message trail.
  if (LibStrs::IsEmptyOrNull(key)) {
    result = Variant();
    ShowMessageCode("");
    return true;
  }
  Variant answer;
  if (!QueryTable(table, kind, index == -2, answer, key)) {
    std::string code;
    // Only severities E and W produce a message, with the I/000008 text as its argument. Any other
    // severity passes an empty code, which clears the trail, yet still returns false.
    if (severity == "E") code = "E;000001;" + GetMessageText("I", "000008");
    if (severity == "W") code = "W;000004;" + GetMessageText("I", "000008");
    ShowMessageCode(code);
    return false;
  }
  result = Variant();
  if (!LibStrs::IsEmptyOrNull(answer)) {
    const bool inside =
        answer.IsArray() && index >= answer.LowBound() && index <= answer.HighBound();
    result = inside ? answer[index] : answer;
  }
  // A successful check clears any earlier messages from the trail.
  ShowMessageCode("");
  return true;
}

// Opens the host's lookup window and returns the chosen rows. With no lookup service the result is
// empty.
void TfrmBaseGene::OpenLookup(const std::string& table, const std::string& kind, Variant& result,
                              bool multi, const std::string& text, const Variant& key) {
  if (LibStrs::IsEmptyOrNull(LookupService)) {
    result = Variant();
    return;
  }
#if VK_COMPAT_BUILD
  // The argument array has 17 elements in compatibility builds and 19 otherwise; the last two
  // carry the host object and the user.
  Variant a = platform::VarArrayCreate({{0, 16}});
#else
  Variant a = platform::VarArrayCreate({{0, 18}});
#endif
  a[0] = Variant(table);
  a[1] = Variant(kind);
  a[2] = VkConverter()->UIToData(key);
  a[3] = Variant(multi);
  a[4] = VkConverter()->UIToData(Variant(text));
  a[5] = Variant(CompanyID);
  a[6] = Variant(DbName);
  // The window handle is passed truncated to 32 bits.
  a[7] = Variant(static_cast<int32_t>(Handle()->winId()));
  a[8] = Variant(int32_t{1});
  a[9] = Variant(false);
  a[10] = Variant(int32_t{0});  // reserved for the lookup service
  a[11] = a[12] = a[13] = Variant("");
  a[14] = Variant(BaseLimited);
  a[15] = Variant(RightsFlag8);
  a[16] = Variant(RightsFlag7);
#if !VK_COMPAT_BUILD
  a[17] = HostObject;
  a[18] = Variant(UserID);
#endif
  // A lookup window that fails has chosen nothing.
  if (!VkMsg::Fallback("opening the lookup window on " + table,
                       [&] { result = Outside::F2GetData(LookupService, a); })) {
    result = Variant();
    return;
  }
  if (Converted) result = VkConverter()->DataToUI(result);
}

namespace {

// The elements of a looked-up row, as texts, at most four unless all.
std::vector<std::string> RowTexts(const Variant& row, bool allColumns) {
  // A single value gives one text. When all is false, only the first four elements are taken, so a
  // six-column row gives four texts.
  std::vector<std::string> texts;
  if (!row.IsArray()) {
    texts.push_back(platform::VarToStr(row));
    return texts;
  }
  for (int32_t i = row.LowBound(); i <= row.HighBound(); ++i) {
    if (!allColumns && texts.size() == 4) break;
    texts.push_back(platform::VarToStr(row[i]));
  }
  return texts;
}

std::string Joined(const std::vector<std::string>& texts, const std::string& separator) {
  std::string joined;
  // The separator goes only between texts: {"a","b","c"} with "|" gives "a|b|c", and an empty list
  // gives "".
  for (size_t i = 0; i < texts.size(); ++i) joined += (i ? separator : "") + texts[i];
  return joined;
}

}  // namespace

void TfrmBaseGene::LookupIntoPanel(vcl::TWinControl* control, const std::string& table,
                                   const std::string& kind, bool allColumns,
                                   const std::string& text, const Variant& key) {
  // The control must be owned by a TSelectPanel; otherwise a language message is shown as an error
  // and nothing is looked up.
  auto* panel = control ? dynamic_cast<SelectPnl::TSelectPanel*>(control->Owner()) : nullptr;
  if (!panel) {
    std::string message;
    GetLangMessage("TfrmBaseGene", "sBBM", message, false,
                   "同学, 你吗帮帮忙, 这个 Procedure 是专门给TSelectPanel元件用的!");
    MessageBox(message, vcl::mtError, vcl::MsgDlgButtons({vcl::mbOK}));
    return;
  }
  Variant rows;
  // For the panel's list box the lookup allows several rows, and each chosen row is added as a new
  // line.
  if (control == panel->ListBox()) {
    OpenLookup(table, kind, rows, true, text, key);
    if (!rows.IsArray()) return;
    for (int32_t i = rows.LowBound(); i <= rows.HighBound(); ++i) {
      const std::vector<std::string> columns = RowTexts(rows[i], allColumns);
      // With UseDiscard on, a row's columns are joined with the panel's Discard text into one
      // cell; otherwise each column keeps its own cell.
      if (panel->UseDiscard()) {
        panel->ListBox()->AddRow({Joined(columns, panel->Discard())});
      } else {
        panel->ListBox()->AddRow(columns);
      }
    }
    return;
  }
  OpenLookup(table, kind, rows, false, text, key);
  // Nothing chosen (no answer, or an answer without rows): the text stays.
  if (LibStrs::IsEmptyOrNull(rows) || (rows.IsArray() && rows.HighBound() < rows.LowBound()))
    return;
  // With UseDiscard on, the text becomes the joined columns: those of the first row when the
  // answer is rows of columns, otherwise the answer's own elements.
  if (panel->UseDiscard()) {
    // The answer's own elements; rows of columns give the first row's.
    const Variant& elements =
        rows.IsArray() && rows.HighBound() >= rows.LowBound() && rows[rows.LowBound()].IsArray()
            ? rows[rows.LowBound()]
            : rows;
    control->SetText(Joined(RowTexts(elements, allColumns), panel->Discard()));
  } else if (rows.IsArray()) {
    // Without UseDiscard, the text is the first row's first column, or the first element when the
    // rows are plain values.
    const Variant& first = rows[rows.LowBound()];
    control->SetText(platform::VarToStr(first.IsArray() ? first[first.LowBound()] : first));
  } else {
    control->SetText(platform::VarToStr(rows));
  }
}

// Fills a panel from rows already at hand, using the PanelRowText layout. An empty or non-array
// rows argument changes nothing.
void TfrmBaseGene::FillPanelFromRows(vcl::TWinControl* control, const Variant& rows,
                                     const std::string& separator) {
  auto* panel = control ? dynamic_cast<SelectPnl::TSelectPanel*>(control->Owner()) : nullptr;
  if (!panel || !rows.IsArray() || rows.HighBound() < rows.LowBound()) return;
  // When the user chooses, only the first row goes into the control's text, and only if that row
  // is itself an array.
  if (panel->UserChoice()) {
    const Variant& first = rows[rows.LowBound()];
    if (first.IsArray()) control->SetText(BaseGeneU::PanelRowText(first, separator));
    return;
  }
  for (int32_t i = rows.LowBound(); i <= rows.HighBound(); ++i)
    panel->ListBox()->AddRow({BaseGeneU::PanelRowText(rows[i], separator)});
}

std::string TfrmBaseGene::PickDate(const std::string& text) {
  // Without a picker the date the user had stays: every caller puts the
  // answer in place of the field's text.
  if (LibStrs::IsEmptyOrNull(LookupService)) return text;
  // The picker opens on the field's date when the text has exactly 8 characters, taken as
  // yyyymmdd; otherwise it opens on today.
  const std::string start =
      text.size() == 8 ? text : platform::FormatDateTime("yyyymmdd", platform::Date());
  const int kind = DateFormatKind();
  const std::string answer = VkMsg::Fallback(
      "asking the date picker",
      [&] {
        // Kinds above 3 (dt_YYMMDD and dt_YYYMMDD in PanelDateType) are flagged to the picker.
        return platform::Trim(
            platform::VarToStr(Outside::ShowInputDay(LookupService, kind > 3, start, DbName)));
      },
      std::string());
  // An empty answer, whether cancelled or failed, keeps the text the user had.
  if (answer.empty()) return text;
  // The yyyymmdd answer is shown in the Sys001 layout with the Sys002 separator.
  return LibStrs::DateToDisplay(kind, DateSeparator(), LibStrs::YmdToDate(answer));
}

// Asks the counter service for the next value of a counter. The name is upper-cased, so "po" and
// "PO" are the same counter. No service, or a failed call, gives an empty result.
void TfrmBaseGene::GetCounter(const std::string& name, const Variant& value, Variant& result) {
  result = Variant();
  if (CounterService.IsEmpty()) return;
  // A failed call answers nothing; the caller keeps what it had.
  if (!VkMsg::Fallback("asking the counter service for " + name, [&] {
        result = Outside::GetCounter(CounterService, platform::UpperCase(name), value, CompanyID,
                                     DbName);
      })) {
    result = Variant();
    return;
  }
  if (Converted) result = VkConverter()->DataToUI(result);
}

// Sets the rights flags from positions 7 and 8 of the rights text, and the limits from answer
// elements 4 and 5. AfterRights runs last, so it sees the new values.
void TfrmBaseGene::ApplyRights(const Variant& answer) {
  const std::string rights = BaseGeneU::RightsText(answer);
  RightsFlag7 = BaseGeneU::RightsFlag(rights, 7);
  RightsFlag8 = BaseGeneU::RightsFlag(rights, 8);
  BaseLimited =
      platform::AnsiToWide(LibStrs::JoinCounted(platform::VarToStr(answer[4]), answer[5]));
  AfterRights();
}

void TfrmBaseGene::ShowProgramHelp() {
  const std::optional<std::string> number = BaseGeneU::HelpNumber(ProgramCode);
  if (!number) return;
  try {
    // The help is asked for with the program code's first three characters and the computed
    // number; a failure is only recorded.
    Outside::CallHelp(HostObject, platform::Copy(ProgramCode, 1, 3), *number);
  } catch (const std::exception& e) {
    RecordError(e.what());
  }
}

void TfrmBaseGene::ShowModuleProperties() {
  // The dialog has no owner, so it is freed here on both the normal and the exceptional path.
  TfrmModuleProperties* dialog = vcl::Create<TfrmModuleProperties>(nullptr);
  try {
    dialog->ShowFile(BaseGeneU::ReadModuleFileInfo(ModuleFileName));
    dialog->ShowModal();
  } catch (...) {
    dialog->Free();
    throw;
  }
  dialog->Free();
}

// ---------------------------------------------------------------------------
// Local generation.

bool TfrmBaseGene::GenerateLocally(const std::string& jobId, const std::string& programCode,
                                   const std::string& jobKey, int count, const Variant& values,
                                   const std::string& dbName, const std::string& kind,
                                   const std::string&, const std::string& userID,
                                   const std::string& companyID, const std::string& dataType) {
  // Holds the window in its running state for the whole generation; messages are processed before
  // and after so that the interface can repaint.
  const TActionScope running(*this);
  vcl::Application->ProcessMessages();
  bool result = false;
  try {
    const BrantorINI::TBrantorIniS settings;
    const platform::StringList& folders = settings.WorkDLLPaths;
    // Why no module ran is kept in the trail (nothing is shown here), so
    // that the caller can say it.
    if (folders.Count() == 0) {
      RecordError("没有设定报表程序的目录");
      return false;
    }

    const std::string fileName = programCode + "S.DLL";
    // The host's file information is asked for each time an update is tried, and a failed request
    // passes an empty text.
    auto fileInfo = [&]() {
      return VkMsg::Fallback(
          "asking the host for the file information of " + fileName,
          [&] {
            return platform::VarToStr(
                Outside::GetFileList(HostObject, platform::LowerCase(fileName)));
          },
          std::string());
    };
    std::string path, errorText, packageFolder;
    // Takes the first folder where the module exists and updates successfully, and remembers the
    // first folder whose path contains S_PKG.
    for (int i = 0; i < folders.Count() && path.empty(); ++i) {
      const std::string folder = Internal::FolderWithDelimiter(folders[i]);
      if (packageFolder.empty() && platform::Pos("S_PKG", platform::UpperCase(folder)) > 0)
        packageFolder = folder;
      if (platform::FileExists(folder + fileName) &&
          Internal::UpdateFile(fileInfo(), folder + fileName, errorText, true))
        path = folder + fileName;
    }
    // When no folder held a usable module, it is downloaded into the S_PKG folder, or into the
    // first folder when there is none.
    if (path.empty()) {
      const std::string folder =
          packageFolder.empty() ? Internal::FolderWithDelimiter(folders[0]) : packageFolder;
      if (!Internal::UpdateFile(fileInfo(), folder + fileName, errorText, true)) {
        RecordError(errorText.empty() ? "无法更新报表程序 " + folder + fileName : errorText);
        return false;
      }
      path = folder + fileName;
    }

    std::unique_ptr<Outside::TServerModule> module = Outside::TServerModule::Load(path);
    // A module that will not load, or that has no controller, is recorded as the reason and ends
    // the run.
    if (!module || !module->HasController()) {
      RecordError((module ? "报表程序没有 GetSvrController：" : "无法载入报表程序 ") + path);
      return false;
    }
    {
      Variant controller = module->NewController();
      Variant args;
      // Kind "B" passes a fixed seven-element array; every other kind passes a work call with the
      // full job description.
      if (platform::UpperCase(kind) == "B") {
        args = platform::VarArrayOf({Variant(jobId), Variant(companyID), Variant(userID), values,
                                     Variant(dbName), Variant(jobKey),
                                     Variant(int32_t{0})});  // reserved for the module
      } else {
        JobRequest::TWorkCall call;
        call.JobId = Variant(jobId);
        call.DataType = Variant(dataType);
        call.CompanyId = Variant(companyID);
        call.UserId = Variant(userID);
        call.DbName = Variant(dbName);
        call.Values = values;
        call.Count = count;
        call.Kind = Variant(platform::UpperCase(kind));
        call.JobKey = Variant(jobKey);
        call.Outputs = OutputBits();
        call.Generate = GenerateData;
        call.UICodePage = Variant(UICodePage());
        args = call.ToVariant();
      }
      try {
        Outside::RunServerController(controller, args);
        result = true;
      } catch (const std::exception& e) {
        RecordError(e.what());
        result = false;
      }
      const std::string message = VkMsg::Fallback(
          "reading the work library's message",
          [&] { return Outside::ServerControllerMessage(controller); }, std::string());
      // An empty message clears the trail after a good run; after a failed
      // one the trail keeps the reason, which the caller shows.
      if (result || !platform::Trim(message).empty()) RecordError(message);
    }
    // The module is kept loaded only when the OS version text equals kKeepModuleVersion;
    // OverrideOSVersionText can set that text.
    if (BaseGeneU::OSVersionText() == BaseGeneU::kKeepModuleVersion) module->KeepLoaded();
  } catch (const std::exception& e) {
    RecordError(e.what());
    result = false;
  }
  vcl::Application->ProcessMessages();
  return result;
}

}  // namespace BaseGene

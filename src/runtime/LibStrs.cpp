/*
 * Moves dates, separated fields, masked-edit values and Variant texts between their display and
 * stored forms, and appends lines to log files. Date helpers decode through Decode, which maps an
 * out-of-range value to nullopt, and give an empty text or a zero date on failure. The Variant
 * code-page conversions walk arrays through ConvertTexts and, after logging through WriteLog, fall
 * back to the unconverted copy. StripMask parses a mask with ParseMask and lays the value on its
 * places with EnterUnderMask. WriteLog resolves the base folder, WriteLogIn names the file and
 * stamps the line, and AppendLogLine writes it.
 */
#include "runtime/LibStrs.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "platform/core/CodePage.h"
#include "platform/core/Format.h"
#include "platform/core/NumText.h"
#include "platform/core/Registry.h"
#include "platform/core/SysUtils.h"
#include "runtime/VkMsg.h"

namespace LibStrs {

using platform::DateTime;
using platform::Variant;
using platform::VarType;

namespace {

// The last day the platform's dates reach, 9999-12-31.
constexpr double kLastDate = 2958465.0;

/* Year, month and day of a date value; nullopt for a value outside the
   platform's range (DecodeDate then gives all parts 0). */
struct Ymd {
  int Year, Month, Day;
};
std::optional<Ymd> Decode(DateTime date) {
  Ymd ymd{};
  platform::DecodeDate(date, ymd.Year, ymd.Month, ymd.Day);
  if (ymd.Year == 0) return std::nullopt;
  return ymd;
}

// Only the first character is kept, so a separator "--" writes dates as "-" would.
std::string FirstChar(std::string_view separator) {
  return separator.empty() ? std::string() : std::string(1, separator.front());
}

// Each part is zero-padded to its width, giving the eight-character text that YmdToDate and
// IsValidYmd read back.
std::string Ymd8(int year, int month, int day) {
  return platform::Format("%.4d%.2d%.2d", {year, month, day});
}

/* The position of separator in text at or after from; npos when absent or
   when separator is empty (the platform's Pos finds no empty text). */
size_t Find(std::string_view text, std::string_view separator, size_t from = 0) {
  // An empty separator would otherwise be found at the current position every time, and GetField
  // would never move past it.
  if (separator.empty()) return std::string_view::npos;
  return text.find(separator, from);
}

/* One text of a Variant converted the way each of the two Variant
   conversions asks. */
Variant WideToCodePageValue(const Variant& text, int codePage) {
  return Variant(WideToCodePage(text.AsWideString(), codePage));
}
Variant CodePageToWideValue(const Variant& text, int codePage) {
  // The text's system-code-page bytes are what gets read in codePage.
  return Variant(CodePageToWide(text.AsString(), codePage));
}
using TextConversion = Variant (*)(const Variant&, int);

/* Converts the texts of value in place; errors propagate to the caller. */
void ConvertTexts(Variant& value, int codePage, TextConversion convert) {
  // Unassigned and null values carry no text and come back untouched; numbers, dates and other
  // non-array values are likewise returned below without change.
  if (value.IsEmpty() || value.IsNull()) return;
  if (value.IsString()) {
    value = convert(value, codePage);
    return;
  }
  if (!value.IsArray()) return;
  platform::VarArray& array = value.Array();
  // Arrays of three or more dimensions are left unchanged.
  if (array.DimCount() == 1) {
    const platform::ArrayBound b = array.Bounds(1);
    for (int32_t i = b.Low; i <= b.High; ++i) {
      Variant& item = array.At(i);
      // Nested arrays recurse under the same rules, so a nested two-dimensional array still gets
      // its text cells converted.
      if (item.IsArray() || item.IsString()) ConvertTexts(item, codePage, convert);
    }
  } else if (array.DimCount() == 2) {
    // Cells of a table are texts or plain values; arrays in them stay as they are.
    const platform::ArrayBound rows = array.Bounds(1);
    const platform::ArrayBound cols = array.Bounds(2);
    for (int32_t i = rows.Low; i <= rows.High; ++i) {
      for (int32_t j = cols.Low; j <= cols.High; ++j) {
        Variant& cell = array.At(i, j);
        if (cell.IsString()) cell = convert(cell, codePage);
      }
    }
  }
}

/* value with its texts converted; on an error, the log line "<tag> <message>"
   and the unconverted copy. */
Variant ConvertOrLog(const Variant& value, int codePage, TextConversion convert,
                     std::string_view tag) {
  // The conversion works on a copy, and a throw part way through discards it, so the caller never
  // receives a half-converted array.
  Variant result = value;
  try {
    ConvertTexts(result, codePage, convert);
    return result;
  } catch (const std::exception& e) {
    WriteLog("libstrs", std::string(tag) + " " + e.what(), "D");
  } catch (...) {
    WriteLog("libstrs", std::string(tag) + " unknown error", "D");
  }
  return value;
}

/* The parsed edit mask: one slot per character of the edit text. */
enum class LetterCase { AsTyped, Upper, Lower };
// One slot stands for one character of the edit text, either input or literal; Literal is 0 for
// input slots.
struct MaskSlot {
  bool Input;       // a place for one character of the value
  char Literal;     // the character shown in a literal place
  LetterCase Case;  // how an input place shows letters
};
// Blank stays '_' unless the mask's third field names another character.
struct ParsedMask {
  std::vector<MaskSlot> Slots;
  bool Reverse = false;  // "!": the value fills the places from the right
  char Blank = '_';
};

bool IsMaskCharacter(char c) {
  return c != 0 && std::string_view("LlAaCc09#").find(c) != std::string_view::npos;
}

ParsedMask ParseMask(std::string_view mask) {
  ParsedMask parsed;
  const platform::FormatSettings& settings = platform::GlobalFormatSettings();
  LetterCase letterCase = LetterCase::AsTyped;
  size_t k = 0;
  // Only the first field, up to the first ';', describes the places.
  for (; k < mask.size() && mask[k] != ';'; ++k) {
    const char c = mask[k];
    if (c == '\\') {
      // A trailing backslash with nothing after it adds no slot.
      if (k + 1 < mask.size()) parsed.Slots.push_back({false, mask[++k], letterCase});
    } else if (c == '!') {
      parsed.Reverse = true;
    } else if (c == '<' && k + 1 < mask.size() && mask[k + 1] == '>') {
      // The current case mode is copied into every slot pushed afterwards, literal slots included,
      // though only input slots use it.
      letterCase = LetterCase::AsTyped;  // "<>" ends case conversion
      ++k;
    } else if (c == '>') {
      letterCase = LetterCase::Upper;
    } else if (c == '<') {
      letterCase = LetterCase::Lower;
    } else if (IsMaskCharacter(c)) {
      parsed.Slots.push_back({true, 0, letterCase});
    } else if (c == '/') {
      parsed.Slots.push_back({false, settings.DateSeparator, letterCase});
    } else if (c == ':') {
      parsed.Slots.push_back({false, settings.TimeSeparator, letterCase});
    } else {
      parsed.Slots.push_back({false, c, letterCase});
    }
  }
  // The second field ("0": literals are not kept in the text) does not change
  // the characters entered; the third names the blank character.
  if (k < mask.size()) {
    // For "000;0;*" the first ';' is at 3, the search from 4 finds the second at 5, and Blank
    // becomes '*'; an empty third field keeps '_'.
    const size_t third = mask.find(';', k + 1);
    if (third != std::string_view::npos && third + 1 < mask.size()) {
      parsed.Blank = mask[third + 1];
    }
  }
  return parsed;
}

char ApplyCase(LetterCase letterCase, char c) {
  // Only ASCII letters change case; bytes of multibyte characters pass through unchanged.
  if (letterCase == LetterCase::Upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (letterCase == LetterCase::Lower && c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  return c;
}

/* The characters of the input places after value is set as the text of a
   masked edit: value is laid on the places from the left (from the right
   after "!"); a value character equal to the literal of a literal place is
   taken by that place, so values with and without literals both fit. */
std::string EnterUnderMask(std::string_view value, const ParsedMask& mask) {
  const auto places = static_cast<std::ptrdiff_t>(mask.Slots.size());
  const auto length = static_cast<std::ptrdiff_t>(value.size());
  std::string edit(mask.Slots.size(), mask.Blank);
  const std::ptrdiff_t step = mask.Reverse ? -1 : 1;
  // v indexes value and moves by step while places are visited in the same direction, so after "!"
  // the value's last character lines up with the last place.
  std::ptrdiff_t v = mask.Reverse ? length - 1 : 0;
  for (std::ptrdiff_t n = 0; n < places; ++n) {
    const std::ptrdiff_t k = mask.Reverse ? places - 1 - n : n;
    const MaskSlot& slot = mask.Slots[static_cast<size_t>(k)];
    // Running out of value characters ends the walk; the remaining places keep the blank
    // character.
    if (v < 0 || v >= length) break;
    const char c = value[static_cast<size_t>(v)];
    if (!slot.Input) {
      // A literal place consumes the value character only when it matches; otherwise the same
      // character is tried on the next place. With mask "00/00", "1231" and "12/31" both fill the
      // four input places with 1, 2, 3, 1.
      if (c == slot.Literal) v += step;
      continue;
    }
    edit[static_cast<size_t>(k)] = ApplyCase(slot.Case, c);
    v += step;
  }
  return edit;
}

struct ButtonCaption {
  const char* Name;
  const char* Caption;
};
const ButtonCaption kButtonCaptions[] = {
    {"Yes", "是(&Y)"},       {"No", "否(&N)"},         {"OK", "确定"},         {"Cancel", "取消"},
    {"Abort", "中断(&A)"},   {"Retry", "重试(&R)"},    {"Ignore", "忽略(&I)"}, {"All", "全部(&A)"},
    {"NoToAll", "全否(&o)"}, {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},
};

std::string ToSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

std::string PadRight(std::string_view text, const std::vector<int>& widthAndPadChar) {
  std::string out(text);
  if (widthAndPadChar.empty()) return out;
  const int width = widthAndPadChar[0];
  const char pad = widthAndPadChar.size() > 1 ? static_cast<char>(widthAndPadChar[1]) : ' ';
  // The size is compared as int64_t, so a negative width never pads; a width of 5 on "ab" appends
  // three pad characters.
  if (static_cast<int64_t>(out.size()) < width) out.append(width - out.size(), pad);
  return out;
}

std::string GetField(std::string_view text, std::string_view separator, int index) {
  int counter = 1;
  std::string_view field;
  for (;;) {
    const size_t at = Find(text, separator);
    if (at == std::string_view::npos) {
      field = text;
      break;
    }
    field = text.substr(0, at);
    // field holds the part before the current separator; for "a,b,c" with ",", index 2 stops on
    // the second pass with "b".
    if (counter == index) break;
    text.remove_prefix(at + separator.size());
    ++counter;
  }
  // If the last field is reached before index, counter stays below index and the result is empty;
  // an index below 1 never matches either.
  return counter == index ? std::string(field) : std::string();
}

int CountFields(std::string_view text, std::string_view separator) {
  if (text.empty()) return 0;
  // Overlapping occurrences count: "aaa" with separator "aa" matches at 0 and at 1, giving 3.
  int count = 1;
  for (size_t at = Find(text, separator); at != std::string_view::npos;
       at = Find(text, separator, at + 1)) {
    ++count;
  }
  return count;
}

void SplitFirst(std::string& text, std::string_view separator, std::string& head) {
  const size_t at = Find(text, separator);
  if (at == std::string::npos) {
    // text is cleared next because a moved-from string has unspecified contents.
    head = std::move(text);
    text.clear();
    return;
  }
  head = text.substr(0, at);
  text.erase(0, at + separator.size());
}

std::string DateToDisplay(int kind, std::string_view separator, DateTime date) {
  // Value 0 stands for no date and is shown as an empty text without decoding.
  if (date.Value == 0) return {};
  const auto ymd = Decode(date);
  if (!ymd) return {};
  const std::string sep = FirstChar(separator);
  // For year 1990 the Minguo year is 79, shown as "79" by kind 4 and as "079" by kind 5; "%.2d"
  // only sets a minimum width, so a three-digit year keeps all its digits.
  const int minguo = ymd->Year - 1911;
  switch (kind) {
    case 1:
      return platform::Format("%.4d%s%.2d%s%.2d", {ymd->Year, sep, ymd->Month, sep, ymd->Day});
    case 2:
      return platform::Format("%.2d%s%.2d%s%.4d", {ymd->Month, sep, ymd->Day, sep, ymd->Year});
    case 3:
      return platform::Format("%.2d%s%.2d%s%.4d", {ymd->Day, sep, ymd->Month, sep, ymd->Year});
    case 4:
      return platform::Format("%.2d%s%.2d%s%.2d", {minguo, sep, ymd->Month, sep, ymd->Day});
    case 5:
      return platform::Format("%.3d%s%.2d%s%.2d", {minguo, sep, ymd->Month, sep, ymd->Day});
    default:
      return {};
  }
}

std::string MonthToDisplay(int kind, std::string_view separator, DateTime date) {
  if (date.Value == 0) return {};
  const auto ymd = Decode(date);
  if (!ymd) return {};
  const std::string sep = FirstChar(separator);
  const int minguo = ymd->Year - 1911;
  switch (kind) {
    case 1:
      return platform::Format("%.4d%s%.2d", {ymd->Year, sep, ymd->Month});
    case 2:
    case 3:
      return platform::Format("%.2d%s%.4d", {ymd->Month, sep, ymd->Year});
    case 4:
      return platform::Format("%.2d%s%.2d", {minguo, sep, ymd->Month});
    case 5:
      return platform::Format("%.3d%s%.2d", {minguo, sep, ymd->Month});
    default:
      return {};
  }
}

DateTime DisplayToDate(std::string_view text, int kind, std::string_view separator) {
  if (platform::Trim(text).empty()) return {};
  std::string rest(text);
  int parts[3];
  for (int& part : parts) {
    std::string head;
    SplitFirst(rest, separator, head);
    // Each part is trimmed and parsed; a part that is missing because there are too few
    // separators, or that is not a number, becomes -1, which the check below rejects.
    part = platform::StrToIntDef(platform::Trim(head), -1);
  }
  // Zero parts are rejected here too, so a month or day of 0 never reaches the encoding.
  if (parts[0] <= 0 || parts[1] <= 0 || parts[2] <= 0) return {};
  int64_t year, month, day;
  switch (kind) {
    case 1:
      year = parts[0], month = parts[1], day = parts[2];
      break;
    case 2:
      year = parts[2], month = parts[0], day = parts[1];
      break;
    case 3:
      year = parts[2], month = parts[1], day = parts[0];
      break;
    case 4:
    case 5:
      // int64_t keeps a very large Minguo year from overflowing before the 9999 check.
      year = int64_t{parts[0]} + 1911, month = parts[1], day = parts[2];
      break;
    default:
      return {};
  }
  DateTime first;
  // Only the first of the month is encoded, which validates year and month; the day is then added
  // as a day count. Month 2 with day 30 is the first of February plus 29 days, which lands in
  // March.
  if (year > 9999 ||
      !platform::TryEncodeDate(static_cast<int>(year), static_cast<int>(month), 1, first)) {
    return {};
  }
  // A day past the month's end runs on into the following months.
  const double value = first.Value + static_cast<double>(day - 1);
  // The run-on can pass the last supported day even when the first of the month was valid.
  if (value > kLastDate) return {};
  return DateTime{value};
}

DateTime YmdToDate(std::string_view text) {
  // Non-digit characters make StrToIntDef give 0, which the check below rejects along with any
  // zero part.
  if (text.size() != 8) return {};
  const int year = platform::StrToIntDef(text.substr(0, 4), 0);
  const int month = platform::StrToIntDef(text.substr(4, 2), 0);
  const int day = platform::StrToIntDef(text.substr(6, 2), 0);
  DateTime result;
  if (year == 0 || month == 0 || day == 0) return {};
  if (!platform::TryEncodeDate(year, month, day, result)) return {};
  return result;
}

bool IsValidYmd(std::string_view text) {
  if (text.empty()) return true;
  // Copy is 1-based, so these are characters 1-4, 5-6 and 7-8; a short text gives short or empty
  // parts, and an empty part reads as 0.
  const int year = platform::StrToIntDef(platform::Copy(text, 1, 4), 0);
  const int month = platform::StrToIntDef(platform::Copy(text, 5, 2), 0);
  const int day = platform::StrToIntDef(platform::Copy(text, 7, 2), 0);
  DateTime ignored;
  if (!platform::TryEncodeDate(year, month, day, ignored)) return false;
#if VK_COMPAT_BUILD
  return true;
#else
  // The bounds are compared as texts, which orders eight-digit yyyymmdd texts the same way as
  // their dates.
  return text >= "17530101" && text <= "99991231";
#endif
}

Variant Iif(bool condition, const Variant& a, const Variant& b) { return condition ? a : b; }

bool IsEmptyOrNull(const Variant& value) { return value.IsEmpty() || value.IsNull(); }

std::string DateAdd(const Variant& value, std::string_view unit, int n) {
  return VkMsg::Fallback<VkMsg::AnyException>(
      "moving a date",
      [&]() -> std::string {
        DateTime date;
        if (value.IsString()) {
          date = YmdToDate(value.AsString());
        } else if (value.Type() == VarType::Date) {
          date = value.AsDate();
        } else {
          return {};
        }
        // A zero date, including one that YmdToDate rejected, gives an empty text.
        if (date.Value == 0) return {};
        if (platform::SameText(unit, "D")) {
          // A day move is plain addition to the day count, so month and year ends need no special
          // handling.
          const auto moved = Decode(DateTime{date.Value + n});
          if (!moved) return {};
          return Ymd8(moved->Year, moved->Month, moved->Day);
        }
        if (!platform::SameText(unit, "M")) return {};
        const auto ymd = Decode(date);
        if (!ymd) return {};
        // Months are counted from year 0 so that division and remainder split them back: for month
        // 11 and n = 3, total = 12Y + 14 gives year Y+1, month 2.
        const int64_t total = int64_t{n} + 12 * int64_t{ymd->Year} + ymd->Month;
        int64_t year = total / 12;
        int64_t month = total % 12;
        // A remainder of 0 means December of the previous year: month 12 with n = 0 gives 12Y +
        // 12, read back as month 12 of year Y.
        if (month == 0) {
          month = 12;
          --year;
        }
        // A negative total leaves a negative remainder, which the month < 1 test catches.
        if (year < 1 || year > 9999 || month < 1) return {};
        int day = ymd->Day;
        const int last = DaysInMonth(static_cast<int>(year), static_cast<int>(month));
        // The day is clamped to the month's end, so day 31 moved into April becomes 30.
        if (day > last) day = last;
        return Ymd8(static_cast<int>(year), static_cast<int>(month), day);
      },
      std::string());
}

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText,
                       bool trimResult) {
  std::string out(text);
  // Skipped when oldText is empty or newText equals it ignoring case; the searches below match
  // case exactly.
  if (!oldText.empty() && !platform::SameText(oldText, newText)) {
    if (newText.find(oldText) != std::string_view::npos) {
      // Searching again from the start would find the new text forever.
      for (size_t at = out.find(oldText); at != std::string::npos;
           at = out.find(oldText, at + newText.size())) {
        // The search resumes after the inserted text: with old "a" and new "aa", "aXa" becomes
        // "aaXaa" after two replacements.
        out.replace(at, oldText.size(), newText);
      }
    } else {
      // A new occurrence can only begin within the replaced part or just
      // before it: everything further left was searched already.
      for (size_t at = out.find(oldText); at != std::string::npos;) {
        out.replace(at, oldText.size(), newText);
        // Resuming oldText.size() - 1 characters before the replacement catches a match that
        // straddles its left edge: "aabb" with old "ab" and new "" becomes "ab", and the search
        // from 0 then removes that as well.
        const size_t back = oldText.size() - 1;
        at = out.find(oldText, at > back ? at - back : 0);
      }
    }
  }
  return trimResult ? platform::Trim(out) : out;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Leap years come from the platform's IsLeapYear; a bad month gives 0.
  return month == 2 && platform::IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::string GetTempDir() { return platform::TempDir(); }

bool IsLocalHostAddress(std::string_view text) { return text == "127.0.0.1"; }

std::string WideToCodePage(std::u16string_view text, int codePage) {
  // Everything from the first zero character on is dropped; without one, substr keeps the whole
  // text.
  text = text.substr(0, text.find(u'\0'));
  if (!platform::IsSupportedCodePage(codePage)) return platform::WideToAnsi(text);
  return platform::WideToBytes(text, codePage);
}

std::u16string CodePageToWide(std::string_view bytes, int codePage) {
  // The ASCII shortcut below widens each byte to one UTF-16 unit unchanged.
  bytes = bytes.substr(0, bytes.find('\0'));
  // ASCII reads the same in GB and Big5; most texts of a job request are
  // codes, numbers and dates, which need no converter.
  if ((codePage == 936 || codePage == 950) &&
      std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }))
    return std::u16string(bytes.begin(), bytes.end());
  // An unsupported code page reads the bytes in the system code page instead.
  if (!platform::IsSupportedCodePage(codePage)) return platform::AnsiToWide(bytes);
  return platform::BytesToWide(bytes, codePage);
}

Variant VarWideToCodePage(const Variant& value, int codePage) {
  // The tag is used only as the prefix of the log line written on failure.
  return ConvertOrLog(value, codePage, WideToCodePageValue, "LINE[2735]");
}

Variant VarCodePageToWide(const Variant& value, int codePage) {
  return ConvertOrLog(value, codePage, CodePageToWideValue, "LINE[115]");
}

std::string JoinCounted(std::string_view prefix, const Variant& counted) {
  // Element 0 holds the item count and is also written as the first field after prefix; items 1..N
  // follow it.
  const Variant& head = counted[0];
  std::string out(prefix);
  out += kFieldSeparator;
  out += platform::VarToStr(head);
  out += kFieldSeparator;
  // For prefix "P" and counted {2, "x", "y"} the result is P, code 3, 2, code 3, x, code 3, y,
  // code 3; a count of 0 or less writes no items.
  const int32_t n = head.AsInteger();
  for (int32_t i = 1; i <= n; ++i) {
    out += platform::VarToStr(counted[i]);
    out += kFieldSeparator;
  }
  return out;
}

std::string StripMask(std::string_view value, std::string_view mask) {
  if (mask.empty()) return std::string(value);
  const ParsedMask parsed = ParseMask(mask);
  const std::string edit = EnterUnderMask(value, parsed);
  std::string out;
  for (size_t k = 0; k < parsed.Slots.size(); ++k) {
    if (!parsed.Slots[k].Input) continue;
    // A value character equal to the blank character also comes out as a space, since the edit
    // text cannot tell the two apart.
    out += edit[k] == parsed.Blank ? ' ' : edit[k];
  }
  return out;
}

std::string MsgButtonCaption(std::string_view name) {
  for (const ButtonCaption& entry : kButtonCaptions) {
    if (name == entry.Name) return entry.Caption;
  }
  return std::string(name);
}

double TextToFloatDef(std::string_view text, double defaultValue) {
  // Leading blanks are skipped; trailing ones are left over and spoil the number.
  if (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') return defaultValue;
  const auto number = platform::TryStrToFloat(text);
  return number ? *number : defaultValue;
}

std::string GetInstallPath() {
  return VkMsg::Fallback<VkMsg::AnyException>(
      "reading the installation folder from the registry",
      [] {
        platform::Registry registry(platform::RegRoot::LocalMachine);
        // A missing key gives an empty path, which WriteLog replaces with the program's folder.
        if (!registry.OpenKeyReadOnly(kBrantorKey)) return std::string();
        std::string path = registry.ReadString("ClientPath");
        // ServerPath is read only when ClientPath is absent or empty.
        if (path.empty()) path = registry.ReadString("ServerPath");
        return ToSlashes(std::move(path));
      },
      std::string());
}

bool WriteLog(std::string_view name, std::string_view text, std::string_view period) {
  std::string base;
  try {
    base = GetInstallPath();
    if (base.empty()) base = platform::ProgramFolder();
  } catch (...) {
    return false;
  }
  return WriteLogIn(base, name, text, period);
}

bool WriteLogIn(std::string_view baseFolder, std::string_view name, std::string_view text,
                std::string_view period) {
  try {
    const DateTime now = platform::Now();
    // Any period other than "M" or "Y", an empty one included, gives a daily file.
    const char* stamp = period == "M" ? "yyyymm" : period == "Y" ? "yyyy" : "yyyymmdd";
    std::string fileName =
        "Alert_" + std::string(name) + "_" + platform::FormatDateTime(stamp, now);
    // The stamp still follows name, so a name "x.txt" gives "Alert_x.txt_" plus the stamp, with no
    // extension added.
    if (name.find('.') == std::string_view::npos) fileName += ".log";
    const std::string line =
        "[" + platform::FormatDateTime("YYYY/MM/DD hh:nn:ss:zzz", now) + "] " + std::string(text);
    return AppendLogLine(baseFolder, fileName, line);
  } catch (...) {
    return false;
  }
}

bool AppendLogLine(std::string_view baseFolder, std::string_view fileName, std::string_view line) {
  try {
    const std::string folder =
        platform::ExcludeTrailingPathDelimiter(baseFolder) + platform::PathDelim + "Log";
    if (!platform::ForceDirectories(folder)) return false;
    const std::string path = folder + platform::PathDelim + std::string(fileName);
    // Binary append mode writes the CR LF pair exactly as given and keeps earlier lines.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return false;
    const std::string bytes = std::string(line) + "\r\n";
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close result is checked too, because buffered bytes reach the file only when they are
    // flushed on close.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
  } catch (...) {
    return false;
  }
}

}  // namespace LibStrs

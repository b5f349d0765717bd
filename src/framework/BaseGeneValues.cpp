// Condition values and texts of the generic option window: the request, the
// company date format and its checks, the values of date ranges and select
// panels, and the scheme value text with its restoring.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "controls/DBLabel.h"
#include "controls/SelectPnl.h"
#include "framework/BaseGene.h"
#include "platform/core/DateTime.h"
#include "platform/core/NumText.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "runtime/JobRequest.h"
#include "runtime/LibRTTI.h"
#include "runtime/LibStrs.h"
#include "runtime/PeriodDates.h"
#include "runtime/VkMsg.h"

namespace BaseGene {

using platform::Variant;
using SelectPnl::TSelectPanel;

namespace {

constexpr char kEtx = '\x03';     // fields of a scheme line
constexpr char kRowEnd = '\x04';  // end of a row in a list text
constexpr char kColumn = '\x01';  // between a row's columns in a list text
constexpr char kLineEnd[] = "\r\n";

// A panel counts as a range when its style is sp_Range, or when it is sp_UserChoice and its
// UserChoice flag is set; otherwise its list rows are the value.
bool InRangeMode(const TSelectPanel* panel) {
  return panel->Style() == SelectPnl::sp_Range ||
         (panel->Style() == SelectPnl::sp_UserChoice && panel->UserChoice());
}

// The rows of a list as [#5, [caption, sub-items...], ...] (bounds 0..N),
// each caption passed through Clean.
template <class Clean>
Variant ListValue(const vcl::TListItems* items, Clean&& clean) {
  // Element 0 holds the list mark and elements 1..Count hold the rows, so an empty list is a
  // one-element array holding only the mark.
  Variant list = platform::VarArrayCreate({{0, items->Count()}});
  list[0] = Variant(JobRequest::kListMark);
  for (int i = 0; i < items->Count(); ++i) {
    const vcl::TListItem* item = items->Item(i);
    const vcl::TStrings* subItems = item->SubItems();
    // Each row has bounds 0..number of sub-items: the cleaned caption at 0 and sub-item s at s +
    // 1.
    Variant row = platform::VarArrayCreate({{0, subItems->Count()}});
    row[0] = Variant(clean(item->Caption()));
    for (int s = 0; s < subItems->Count(); ++s) row[s + 1] = Variant(subItems->Get(s));
    list[i + 1] = std::move(row);
  }
  return list;
}

// The list text of a panel: every row followed by #4; a row is its caption,
// then #1 and the sub-items joined by #1 when it has any.
std::string ListText(const TSelectPanel* panel) {
  std::string text;
  const vcl::TListItems* items = panel->Items();
  // For example, a row "A" with sub-items "x" and "y" gives "A", #1, "x", #1, "y", #4;
  // FillListFromText reads this form back.
  for (int i = 0; i < items->Count(); ++i) {
    const vcl::TListItem* item = items->Item(i);
    text += item->Caption();
    const vcl::TStrings* subItems = item->SubItems();
    for (int s = 0; s < subItems->Count(); ++s) text += kColumn + subItems->Get(s);
    text += kRowEnd;
  }
  return text;
}

// Refills a panel's list from a list text; raises when a row cannot be
// added.
void FillListFromText(TSelectPanel* panel, const std::string& text) {
  // The old rows are cleared first, so the restored list holds only the rows of the text.
  panel->Items()->Clear();
  std::string rest = text;
  while (!rest.empty()) {
    std::string piece;
    LibStrs::SplitFirst(rest, std::string(1, kRowEnd), piece);
    // Empty pieces, such as two #4 in a row, add no row.
    if (piece.empty()) continue;
    std::vector<std::string> columns;
    std::string row = piece;
    while (true) {
      std::string column;
      // Whether #1 remains is checked before the cut, so the piece after the last #1 is still
      // pushed as the final column, and a row without #1 becomes a single column.
      const bool last = row.find(kColumn) == std::string::npos;
      LibStrs::SplitFirst(row, std::string(1, kColumn), column);
      columns.push_back(column);
      if (last) break;
    }
    panel->ListBox()->AddRow(columns);
  }
}

// Floating-point properties travel in the platform's general form with the
// platform's decimal separator; where fifteen digits would not give the same
// number back, the shortest exact form is written instead, so that a value
// always reads back as it was written.
std::string FloatText(double value) {
  std::string text = platform::FloatToStr(value);
  // For example 0.1 + 0.2 is 0.30000000000000004; its fifteen-digit form "0.3" reads back as a
  // different double, so the shortest form from std::to_chars is used instead.
  if (const auto back = platform::TryStrToFloat(text); !back || *back != value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.assign(buffer, ec == std::errc() ? end : buffer);
  }
  const char separator = platform::GlobalFormatSettings().DecimalSeparator;
  // The dot is swapped for the platform separator last, so both the general form and the to_chars
  // form leave with the same separator that ReadFloatText expects.
  std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

double ReadFloatText(const std::string& line) {
  std::string text = line;
  const char separator = platform::GlobalFormatSettings().DecimalSeparator;
  // With a separator other than '.', any dot in the text is refused outright, so "1.5" raises
  // while "1,5" becomes "1.5" before it is parsed.
  if (separator != '.') {
    if (text.find('.') != std::string::npos)
      throw platform::EConvertError("'" + line + "' is not a valid floating point value");
    std::replace(text.begin(), text.end(), separator, '.');
  }
  const auto value = platform::TryStrToFloat(text);
  if (!value) throw platform::EConvertError("'" + line + "' is not a valid floating point value");
  return *value;
}

int64_t ReadInteger(const std::string& line) {
  // Surrounding blanks are trimmed, and text that is still not an integer raises EConvertError,
  // which ends RestoreScheme's loop.
  const auto value = platform::TryStrToInt(platform::Trim(line));
  if (!value) throw platform::EConvertError("'" + line + "' is not a valid integer value");
  return *value;
}

using PeriodDates::ShiftDate;

// ShiftDate is skipped when a rule's three amount fields are all "0", since nothing would move.
bool AllZero(const std::string& a, const std::string& b, const std::string& c) {
  return a == "0" && b == "0" && c == "0";
}

std::string Field(const std::string& text, int index) {
  return LibStrs::GetField(text, LibStrs::kFieldSeparator, index);
}

// Cuts the next item off a property list and splits it into component and
// property name; false (names empty) when the item is not "Name.Property".
bool NextItem(std::string& properties, std::string& component, std::string& property) {
  std::string item;
  // The item is cut off even when it proves invalid, so the caller's loop always advances and
  // ends.
  LibStrs::SplitFirst(properties, ";", item);
  item = platform::Trim(item);
  component.clear();
  property.clear();
  // For example " pnlDept . Style " gives component "pnlDept" and property "Style"; an item with
  // no dot or with an empty side returns false.
  const size_t dot = item.find('.');
  if (dot == std::string::npos) return false;
  component = platform::Trim(item.substr(0, dot));
  property = platform::Trim(item.substr(dot + 1));
  return !component.empty() && !property.empty();
}

}  // namespace

// ---------------------------------------------------------------------------
// The request.

bool TfrmBaseGene::BuildRequest() {
  // With no environment fields, or no conditions and no preset applied, message I;000003 is shown
  // and nothing is built.
  if (EnvCount <= 0 || (ConditionCount <= 0 && !PresetApplied)) {
    ShowMessage("I", "000003", 0, {""});
    return false;
  }
  Variant env = platform::VarArrayCreate({{1, EnvCount}});
  Variant captions = platform::VarArrayCreate({{1, std::max(ConditionCount, 0)}});
  Variant values = platform::VarArrayCreate({{1, std::max(ConditionCount, 0)}});
  // The conditions past the form's own ones are the reserved ones, and the print date always goes
  // to the last position, ConditionCount.
  const int own = ConditionCount - ReservedConditions;

  // A filled array must end at Count and hold something at every position.
  // The part's name only appears in the warnings, so its language text is
  // read (afresh, as always) only when one is shown.
  auto complete = [this](const Variant& array, int count, const char* key, const char* fallback) {
    auto warn = [&](const char* number, int found) {
      std::string name;
      GetLangMessage("TfrmBaseGene", key, name, true, fallback);
      ShowMessage("W", number, 0, {name, std::to_string(count), std::to_string(found)});
      return false;
    };
    // A value that is not an array counts as high bound -1, so it always fails the count check;
    // warning W;000002 reports the expected count and the high bound found.
    const int high = array.IsArray() ? array.HighBound() : -1;
    if (high != count) return warn("000002", high);
    // The first empty or null position stops the check with W;000003 and that position's index.
    for (int i = 1; i <= count; ++i)
      if (array[i].IsEmpty() || array[i].IsNull()) return warn("000003", i);
    return true;
  };

  // Captions, values and environment are filled and checked in that order, and the first failure
  // stops the build, leaving Request as it was.
  if (!FillConditionCaptions(captions, own)) return false;
  if (!complete(captions, ConditionCount, "sOption", "选择条件文字")) return false;
  if (!FillConditionValues(values, own)) return false;
  if (!complete(values, ConditionCount, "sOptionInf", "选择条件信息")) return false;
  if (!FillEnvironment(env, EnvCount)) return false;
  if (!complete(env, EnvCount, "sEnvSetting", "环境设置")) return false;

  // Only captions and values pass through the converter's UIToData; the environment array goes
  // into the request as filled.
  Request = platform::VarArrayOf(
      {env, VkConverter()->UIToData(captions), VkConverter()->UIToData(values)});
  return true;
}

bool TfrmBaseGene::FillEnvironment(Variant& env, int) {
  // Program code and program kind are stored in upper case.
  env[JobRequest::kProgramCode] = Variant(platform::UpperCase(ProgramCode));
  env[JobRequest::kFieldCount] = Variant(int32_t{EnvCount});
  env[JobRequest::kConditionCount] = Variant(int32_t{ConditionCount});
  env[JobRequest::kCompanyId] = Variant(CompanyID);
  env[JobRequest::kUserId] = Variant(UserID);
  env[JobRequest::kDbName] = Variant(DbName);
  env[JobRequest::kMadeAt] = Variant(platform::Now());
  env[JobRequest::kServerClass] = Variant(ServerClass);
  env[JobRequest::kProgramKind] = Variant(platform::UpperCase(ProgramKind));
  return true;
}

bool TfrmBaseGene::FillConditionCaptions(Variant& captions, int own) {
  try {
    // GenerateData is set before the caption is written, and stays set even when the step fails.
    GenerateData = true;
    // The caption entry pairs the visible caption with the name of the edit it describes.
    captions[own + ReservedConditions] =
        platform::VarArrayOf({Variant(lblToday->Caption()), Variant("edPrintDate")});
    return true;
  } catch (const std::exception& e) {
    // A failure is reported with E;000030, extended by the text of message I;000011, and the build
    // stops.
    ShowStepFailure(e, "E;000030;" + GetMessageText("I", "000011"));
    return false;
  }
}

bool TfrmBaseGene::FillConditionValues(Variant& values, int own) {
  try {
    const std::string text = platform::Trim(edPrintDate->Text());
    const std::string separator = DateSeparator();
    // Only part of the date typed leaves a separator at one end.
    const bool partial = !separator.empty() && (text.starts_with(separator.substr(0, 1)) ||
                                                text.ends_with(separator.substr(0, 1)));
    values[ReservedConditions + own] =
        Variant(text.empty() || partial ? std::string() : ToStorageDate(text));
    return true;
  } catch (const std::exception& e) {
    ShowStepFailure(e, "E;000030");
    return false;
  }
}

// ---------------------------------------------------------------------------
// The company date format.

std::string TfrmBaseGene::DateMask() {
  const int kind = DateFormatKind();
  const std::string separator = DateSeparator();
  // Kinds 1 to 3 use a four-digit year, kind 4 two digits and kind 5 three digits; any other kind
  // leaves the year part empty.
  const std::string year = kind >= 1 && kind <= 3 ? "9999"
                           : kind == 4            ? "99"
                           : kind == 5            ? "999"
                                                  : "";
  // Kinds 2 and 3 put the year last: with "/" kind 2 gives "99/99/9999;1; ", while kind 1 gives
  // "9999/99/99;1; ".
  if (kind == 2 || kind == 3) return "99" + separator + "99" + separator + year + ";1; ";
  return year + separator + "99" + separator + "99" + ";1; ";
}

std::string TfrmBaseGene::BlankDate() {
  const int kind = DateFormatKind();
  const std::string separator = DateSeparator();
  // The blanks match the mask's digit positions, so ToStorageDate can recognise an untouched edit
  // by comparing with this text.
  const std::string year = kind >= 1 && kind <= 3 ? "    "
                           : kind == 4            ? "  "
                           : kind == 5            ? "   "
                                                  : "";
  if (kind == 2 || kind == 3) return "  " + separator + "  " + separator + year;
  return year + separator + "  " + separator + "  ";
}

std::string TfrmBaseGene::ToStorageDate(const std::string& text) {
  const std::string trimmed = platform::Trim(text);
  // An empty text or an untouched blank date gives "", which the callers treat as no date.
  if (trimmed.empty() || trimmed == platform::Trim(BlankDate())) return "";

  std::string rest = trimmed, first, second;
  const std::string separator = DateSeparator();
  LibStrs::SplitFirst(rest, separator, first);
  LibStrs::SplitFirst(rest, separator, second);
  auto number = [](const std::string& part) {
    return platform::TryStrToInt(platform::Trim(part)).value_or(-1);
  };
  const int a = number(first), b = number(second), c = number(rest);
  // Any part that is not a number makes the trimmed text come back unchanged, and IsValidYmd then
  // decides whether it is a date.
  if (a == -1 || b == -1 || c == -1) return trimmed;

  int year, month, day;
  switch (DateFormatKind()) {
    case 1:
      year = a, month = b, day = c;
      break;
    case 2:
      year = c, month = a, day = b;
      break;
    case 3:
      year = c, month = b, day = a;
      break;
    case 4:
    case 5:
      // Kinds 4 and 5 count years from 1911: with kind 5, "112/05/06" gives year 2023 and
      // "20230506".
      year = a + 1911, month = b, day = c;
      break;
    default:
      return "";
  }
  char buffer[40];
  // Month and day are padded to two digits: kind 2 with "/" turns "1/5/2023" into "20230105".
  std::snprintf(buffer, sizeof buffer, "%d%.2d%.2d", year, month, day);
  return buffer;
}

bool TfrmBaseGene::CheckDateField(vcl::TObject* control, bool entering) {
  std::vector<vcl::TCustomEdit*> edits;
  auto* panel = dynamic_cast<TSelectPanel*>(control);
  auto* masked = dynamic_cast<vcl::TCustomMaskEdit*>(control);
  auto* edit = dynamic_cast<vcl::TCustomEdit*>(control);
  if (panel) {
    // On entering, only the mask or the blank text is set up; the check happens when leaving.
    if (entering) {
      panel->SetEditMask(DateMask());
      return true;
    }
    edits = {panel->edBegin(), panel->edFinal()};
  } else if (masked || edit) {
    if (entering) {
      if (masked) {
        masked->SetEditMask(DateMask());
      } else {
        edit->SetText(BlankDate());
      }
      return true;
    }
    edits = {edit};
  } else {
    std::string text;
    GetLangMessage("TfrmBaseGene", "sDatePramError", text, true,
                   "判断日期的函数第一个参数错误, 只能传下列三种物件:");
    MessageBox(text + "\r" + "TSelectPanel, TMaskedit, TEdit", vcl::mtCustom,
               vcl::MsgDlgButtons({vcl::mbOK}));
    return false;
  }

  for (vcl::TCustomEdit* e : edits) {
    const std::string value = ToStorageDate(e->Text());
    // Empty dates pass; the first invalid one takes the focus, when it can, and raises E;000005.
    if (value.empty() || LibStrs::IsValidYmd(value)) continue;
    if (e->CanFocus()) e->SetFocus();
    ShowMessageCode("E;000005");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Values of date ranges and select panels.

void TfrmBaseGene::DateRangeValue(const std::string& fromText, const std::string& toText,
                                  Variant& values, int index) {
  std::string from = ToStorageDate(fromText), to = ToStorageDate(toText);
  // Both sides are eight-digit texts here, so a text comparison orders them as dates; a reversed
  // range is swapped, and a range with one side empty is kept as typed.
  if (!from.empty() && !to.empty() && platform::CompareText(from, to) > 0) std::swap(from, to);
  values[index] =
      platform::VarArrayOf({Variant(JobRequest::kRangeMark), Variant(from), Variant(to)});
}

void TfrmBaseGene::PanelValue(TSelectPanel* panel, Variant& values, int index) {
  if (InRangeMode(panel)) {
    values[index] =
        platform::VarArrayOf({Variant(JobRequest::kRangeMark), Variant(panel->edBegin()->Text()),
                              Variant(panel->edFinal()->Text())});
    return;
  }
  values[index] = ListValue(panel->Items(), [](const std::string& caption) { return caption; });
}

void TfrmBaseGene::PanelValueStripped(TSelectPanel* panel, Variant& values,
                                      const std::string& strip, int index) {
  // The panel's own mask takes precedence over the mask of the edit.
  auto maskOf = [panel](const vcl::TCustomMaskEdit* edit) {
    if (!panel->EditMask().empty()) return panel->EditMask();
    return edit->IsMasked() ? edit->EditMask() : std::string();
  };
  auto cleaner = [&strip](const std::string& mask) {
    return [mask, &strip](const std::string& text) {
      // Without a mask, every occurrence of strip is removed; with a mask, StripMask removes its
      // literal characters.
      return mask.empty() ? LibStrs::ReplaceAll(text, strip, "", true)
                          : LibStrs::StripMask(text, mask);
    };
  };
  if (InRangeMode(panel)) {
    const std::string begin = cleaner(maskOf(panel->edBegin()))(panel->edBegin()->Text());
    const std::string end = cleaner(maskOf(panel->edFinal()))(panel->edFinal()->Text());
    values[index] =
        platform::VarArrayOf({Variant(JobRequest::kRangeMark), Variant(begin), Variant(end)});
    return;
  }
  // List captions are cleaned with the begin edit's mask made to keep its
  // literals, as a list row is shown.
  std::string mask = maskOf(panel->edBegin());
  // Only the first ";0;" is changed to ";1;".
  if (const size_t at = mask.find(";0;"); at != std::string::npos) mask.replace(at, 3, ";1;");
  values[index] = ListValue(panel->Items(), cleaner(mask));
}

// ---------------------------------------------------------------------------
// The scheme value text.

bool TfrmBaseGene::IsDateField(const std::string& name) const {
  std::string rest = DateFields;
  while (!rest.empty()) {
    std::string item;
    // DateFields is a comma list compared trimmed and without regard to case, so " pnlDate ,
    // edDay" matches "PNLDATE".
    LibStrs::SplitFirst(rest, ",", item);
    if (platform::SameText(platform::Trim(item), name)) return true;
  }
  return false;
}

std::string TfrmBaseGene::SchemeDateValue(vcl::TComponent* component, const std::string& text) {
  const std::string* rule = nullptr;
  std::string found;
  // The first rule whose field 2 names the component is used; without one the value is empty.
  for (int i = 0; i < SchemeDateRules->Count() && !rule; ++i) {
    found = SchemeDateRules->Get(i);
    if (platform::SameText(Field(found, 2), component->Name())) rule = &found;
  }
  if (!rule) return "";

  // A field 1 other than "0" marks a single date; field 3 "Y" turns on its shift, with fields 4,
  // 5, 7 and 6 passed to ShiftDate in that order.
  if (Field(*rule, 1) != "0") {
    std::string value = ToStorageDate(text);
    if (Field(*rule, 3) == "Y" && !AllZero(Field(*rule, 4), Field(*rule, 6), Field(*rule, 7)))
      value = ShiftDate(value, Field(*rule, 4), Field(*rule, 5), Field(*rule, 7), Field(*rule, 6));
    return value;
  }
  auto* panel = dynamic_cast<TSelectPanel*>(component);
  // A component that is not a panel gives two empty sides, so the result is #3 alone.
  std::string from = panel ? ToStorageDate(panel->edBegin()->Text()) : "";
  std::string to = panel ? ToStorageDate(panel->edFinal()->Text()) : "";
  if (Field(*rule, 3) == "Y" && !from.empty() &&
      !AllZero(Field(*rule, 4), Field(*rule, 6), Field(*rule, 7)))
    from = ShiftDate(from, Field(*rule, 4), Field(*rule, 5), Field(*rule, 7), Field(*rule, 6));
  // The end side of a range has its own switch in field 8 and amounts in fields 9 to 12.
  if (Field(*rule, 8) == "Y" && !to.empty() &&
      !AllZero(Field(*rule, 9), Field(*rule, 11), Field(*rule, 12)))
    to = ShiftDate(to, Field(*rule, 9), Field(*rule, 10), Field(*rule, 12), Field(*rule, 11));
  return from + kEtx + to;
}

std::string TfrmBaseGene::SchemeValueText(const std::string& properties) {
  std::string text;
  std::string rest = properties;
  while (!rest.empty()) {
    std::string name, property;
    std::string line;
    // An item that cannot be parsed, names no component or no supported kind still adds an empty
    // line, so that the lines stay in step with the property list that RestoreScheme walks.
    vcl::TComponent* c = NextItem(rest, name, property) ? FindComponent(name) : nullptr;
    if (auto* panel = dynamic_cast<TSelectPanel*>(c)) {
      // The panel line starts with the named property's value, and RestoreScheme reads that first
      // field as the style name, sp_Range, sp_Discrete or sp_UserChoice.
      line = LibRTTI::HasProperty(panel, property)
                 ? platform::VarToStr(vcl::GetPropValue(panel, property))
                 : std::string();
      switch (panel->Style()) {
        case SelectPnl::sp_Range:
          line += kEtx;
          // Date panels store both ends as storage dates, shifted by their rule, in place of the
          // texts typed.
          line += IsDateField(panel->Name())
                      ? SchemeDateValue(panel, "")
                      : panel->edBegin()->Text() + kEtx + panel->edFinal()->Text();
          break;
        case SelectPnl::sp_Discrete:
          line += kEtx + ListText(panel);
          break;
        case SelectPnl::sp_UserChoice:
          // A user-choice line holds the flag as "True" or "False", then either the two range ends
          // or the list text.
          line += kEtx + std::string(panel->UserChoice() ? "True" : "False") + kEtx;
          line += panel->UserChoice() ? panel->edBegin()->Text() + kEtx + panel->edFinal()->Text()
                                      : ListText(panel);
          break;
      }
    } else if (c && LibRTTI::HasProperty(c, property)) {
      switch (vcl::PropType(c, property)) {
        case vcl::TTypeKind::tkString: {
          const std::string value = vcl::GetStrProp(c, property);
          line = IsDateField(c->Name()) ? SchemeDateValue(c, value) : value;
          break;
        }
        case vcl::TTypeKind::tkInteger:
        case vcl::TTypeKind::tkChar:
          line = std::to_string(vcl::GetOrdProp(c, property));
          break;
        case vcl::TTypeKind::tkEnumeration:
          line = vcl::GetEnumProp(c, property);
          break;
        case vcl::TTypeKind::tkFloat:
          line = FloatText(vcl::GetFloatProp(c, property));
          break;
        default:
          break;
      }
    } else if (auto* combo = dynamic_cast<vcl::TCustomComboBox*>(c)) {
      line = std::to_string(combo->ItemIndex());
    }
    text += line + kLineEnd;
  }
  return text;
}

bool TfrmBaseGene::RestoreScheme(const std::string& properties, const std::string& values) {
  std::string rest = properties;
  std::string lines = values;
  // The restoring runs under VkMsg::Fallback, given false as its result when the work fails.
  return VkMsg::Fallback(
      "restoring a condition scheme",
      [&] {
        while (!rest.empty()) {
          std::string name, property, line;
          const bool valid = NextItem(rest, name, property);
          // A value line is cut for every item, valid or not, so each value stays paired with its
          // own property.
          LibStrs::SplitFirst(lines, kLineEnd, line);
          vcl::TComponent* c = valid ? FindComponent(name) : nullptr;
          if (!c) continue;
          // BeforeRestoreValue runs for every component found, but panels continue before
          // AfterRestoreValue, so that hook runs only for other components.
          BeforeRestoreValue(c, line);

          if (auto* panel = dynamic_cast<TSelectPanel*>(c)) {
            const std::string kind = Field(line, 1);
            if (kind == "sp_Range") {
              std::string from = Field(line, 2), to = Field(line, 3);
              if (IsDateField(panel->Name())) {
                panel->SetEditMask(DateMask());
                // Stored dates are shown again in the current company format, after the panel's
                // mask is set to match.
                from = LibStrs::DateToDisplay(DateFormatKind(), DateSeparator(),
                                              LibStrs::YmdToDate(from));
                to = LibStrs::DateToDisplay(DateFormatKind(), DateSeparator(),
                                            LibStrs::YmdToDate(to));
              }
              panel->edBegin()->SetText(from);
              panel->edFinal()->SetText(to);
            } else if (kind == "sp_Discrete") {
              FillListFromText(panel, Field(line, 2));
            } else if (kind == "sp_UserChoice") {
              const int choice = vcl::BooleanInfo.ValueOf(Field(line, 2));
              // An unknown flag text raises, ending the restore; only "True" selects the range
              // texts, any other accepted value refills the list.
              if (choice < 0) throw platform::EConvertError("Invalid choice " + Field(line, 2));
              panel->SetUserChoice(choice == 1);
              if (Field(line, 2) != "True") {
                FillListFromText(panel, Field(line, 3));
              } else {
                panel->edBegin()->SetText(Field(line, 3));
                panel->edFinal()->SetText(Field(line, 4));
              }
            }
            continue;
          }

          if (LibRTTI::HasProperty(c, property)) {
            switch (vcl::PropType(c, property)) {
              case vcl::TTypeKind::tkInteger:
              case vcl::TTypeKind::tkChar:
                vcl::SetOrdProp(c, property, ReadInteger(line));
                break;
              case vcl::TTypeKind::tkEnumeration:
                vcl::SetEnumProp(c, property, line);
                break;
              case vcl::TTypeKind::tkFloat:
                vcl::SetFloatProp(c, property, ReadFloatText(line));
                break;
              case vcl::TTypeKind::tkString:
                if (IsDateField(c->Name())) {
                  // For a date edit the mask is set before the text, so the shown date fits the
                  // mask.
                  if (LibRTTI::HasProperty(c, "EditMask"))
                    vcl::SetStrProp(c, "EditMask", DateMask());
                  vcl::SetStrProp(c, property,
                                  LibStrs::DateToDisplay(DateFormatKind(), DateSeparator(),
                                                         LibStrs::YmdToDate(line)));
                } else {
                  vcl::SetStrProp(c, property, line);
                }
                break;
              default:
                // A property without a text form ends the restore.
                return true;
            }
          } else if (auto* combo = dynamic_cast<vcl::TCustomComboBox*>(c)) {
            // Index text that is not an integer raises, which ends the restore.
            combo->SetItemIndex(static_cast<int>(ReadInteger(line)));
          }
          AfterRestoreValue(c, line);
        }
        return true;
      },
      false);
}

}  // namespace BaseGene

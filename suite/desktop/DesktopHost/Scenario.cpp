/*
 * Runs a text script of commands against the desktop host and its program window, printing a log
 * and returning an exit code. Parse splits the text into numbered lines and checks each against
 * the command table that the kRegistered initializer fills; Run executes them through RunLines
 * while a modal hook is installed. Every modal form shown during a command re-enters RunLines
 * through OnModal, so the following lines act on that form until it closes, while message dialogs
 * are answered at once from the queue that answer fills. Commands find their targets from
 * CurrentForm through dotted component paths. A Failure stops the run with exit code at least 1,
 * any other error with 2; the run ends by freeing the controller and printing the outcome.
 */
#include "suite/desktop/DesktopHost/Scenario.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "platform/core/CodePage.h"
#include "platform/core/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"
#include "suite/desktop/DesktopHost/MainWindow.h"
#include "suite/desktop/DesktopHost/Screenshot.h"

namespace DesktopHost {

using platform::Variant;

namespace {

// A line that cannot be carried out; the text is UTF-8.
struct LineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Indexed by the dialog's type value in AnswerMessage; values outside 0..4 also print as Custom.
const char* const kDialogTypeNames[] = {"Warning", "Error", "Information", "Confirmation",
                                        "Custom"};

const char* const kButtonNames[] = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                                    "Ignore", "All", "NoToAll", "YesToAll", "Help"};

// Compared without regard to case, so "yes" is accepted; the name is later looked up as a
// component of the dialog.
bool IsButtonName(const std::string& name) {
  return std::any_of(std::begin(kButtonNames), std::end(kButtonNames),
                     [&](const char* b) { return platform::SameText(b, name); });
}

// Splits a line into arguments; false for an unclosed quote.
bool Tokenize(const std::string& line, std::vector<std::string>& out) {
  // Spaces, tabs and CR separate tokens, and a # outside quotes ends the line, so a # b gives only
  // a. Inside quotes \n, \r and \t become control characters and any other escaped character
  // stands for itself, so "a\"b" gives a"b.
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    std::string token;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < line.size()) {
          const char e = line[i++];
          d = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        }
        token += d;
      }
      // An unclosed quote fails the whole line rather than taking the rest as one token.
      if (!closed) return false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        token += line[i++];
    }
    out.push_back(std::move(token));
  }
  return true;
}

std::string MessageUtf8(const std::exception& e) { return ToUtf8(ErrorText(e)); }

vcl::TComponent* FindPart(vcl::TObject* object, const std::string& name) {
  // Search order: components owned by the object, then its child controls depth first, then a
  // published property holding an object.
  if (auto* component = dynamic_cast<vcl::TComponent*>(object)) {
    if (vcl::TComponent* owned = component->FindComponent(name)) return owned;
  }
  if (auto* control = dynamic_cast<vcl::TWinControl*>(object)) {
    for (int i = 0; i < control->ControlCount(); ++i) {
      vcl::TControl* child = control->Controls(i);
      if (platform::SameText(child->Name(), name)) return child;
      if (vcl::TComponent* inner = FindPart(child, name)) return inner;
    }
  }
  // The property route lets a path continue through objects that are neither owned components nor
  // child controls.
  if (object && vcl::IsPublishedProp(object, name) &&
      vcl::PropType(object, name) == vcl::TTypeKind::tkClass)
    return dynamic_cast<vcl::TComponent*>(vcl::GetObjectProp(object, name));
  return nullptr;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    // Splits on every dot: "panel.edit.Text" gives panel, edit and Text.
    parts.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // An empty part, from "", "a..b" or a trailing dot, is rejected instead of searching for an
  // empty name.
  for (const std::string& part : parts)
    if (part.empty()) throw LineError("bad path \"" + path + "\"");
  return parts;
}

int ParamCountOption(const std::string& arg) {
  // substr(7) drops the "params=" prefix; "params=3" gives 3, while "params=6" or "params=x" is a
  // line error.
  const auto n = platform::TryStrToInt(arg.substr(7));
  if (!n || *n < 0 || *n > 5) throw LineError("params= takes 0 to 5");
  return *n;
}

}  // namespace

// --- Keys and paths ------------------------------------------------------------

bool ParseKey(const std::string& text, vcl::Word& key, vcl::TShiftState& shift) {
  struct Named {
    const char* name;
    vcl::Word key;
  };
  static const Named kNames[] = {
      {"Enter", vcl::VK_RETURN},   {"Return", vcl::VK_RETURN}, {"Esc", vcl::VK_ESCAPE},
      {"Escape", vcl::VK_ESCAPE},  {"Tab", vcl::VK_TAB},       {"Space", vcl::VK_SPACE},
      {"Backspace", vcl::VK_BACK}, {"Delete", vcl::VK_DELETE}, {"Del", vcl::VK_DELETE},
      {"Insert", vcl::VK_INSERT},  {"Home", vcl::VK_HOME},     {"End", vcl::VK_END},
      {"PageUp", vcl::VK_PRIOR},   {"PgUp", vcl::VK_PRIOR},    {"PageDown", vcl::VK_NEXT},
      {"PgDn", vcl::VK_NEXT},      {"Up", vcl::VK_UP},         {"Down", vcl::VK_DOWN},
      {"Left", vcl::VK_LEFT},      {"Right", vcl::VK_RIGHT},   {"Menu", vcl::VK_APPS},
  };
  shift = 0;
  key = 0;
  std::string rest = text;
  while (true) {
    // Searching from position 1 keeps a leading '+' from being taken as a separator.
    // "Ctrl+Shift+F5" splits off Ctrl at 4, then Shift at 5, leaving F5, which becomes VK_F1 + 4.
    const size_t plus = rest.find('+', 1);
    if (plus == std::string::npos) break;
    const std::string modifier = rest.substr(0, plus);
    if (platform::SameText(modifier, "Ctrl") || platform::SameText(modifier, "Control"))
      shift |= vcl::ssCtrl;
    else if (platform::SameText(modifier, "Shift"))
      shift |= vcl::ssShift;
    else if (platform::SameText(modifier, "Alt"))
      shift |= vcl::ssAlt;
    else
      return false;
    rest = rest.substr(plus + 1);
  }
  // Single characters are handled before F-keys, so "F" alone is the letter key F.
  if (rest.size() == 1) {
    const char c = rest[0];
    // Lower-case letters become upper-case, since letter key codes use the upper-case character;
    // digits map to themselves.
    if (c >= 'a' && c <= 'z') key = static_cast<vcl::Word>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key = static_cast<vcl::Word>(c);
    return key != 0;
  }
  // Only F1 to F12; "F13" or "Fx" falls through to the names table and fails there.
  if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f')) {
    const auto n = platform::TryStrToInt(rest.substr(1));
    if (n && *n >= 1 && *n <= 12) {
      key = static_cast<vcl::Word>(vcl::VK_F1 + *n - 1);
      return true;
    }
  }
  for (const Named& named : kNames) {
    if (platform::SameText(named.name, rest)) {
      key = named.key;
      return true;
    }
  }
  return false;
}

vcl::TObject* ResolvePath(vcl::TComponent* form, const std::string& path, std::string& last) {
  std::vector<std::string> parts = SplitPath(path);
  // The last part names the property or component to act on and only the parts before it are
  // walked, so "edtName.Text" returns edtName with last set to "Text".
  last = parts.back();
  parts.pop_back();
  vcl::TObject* object = form;
  for (const std::string& part : parts) {
    vcl::TComponent* next = FindPart(object, part);
    if (!next) throw LineError("no component \"" + ToUtf8(part) + "\" in \"" + ToUtf8(path) + "\"");
    object = next;
  }
  return object;
}

vcl::TComponent* ResolveComponent(vcl::TComponent* form, const std::string& path) {
  std::string last;
  vcl::TObject* owner = ResolvePath(form, path, last);
  // The final part must itself be a component, unlike ResolvePath's last part, which may be a
  // property.
  vcl::TComponent* component = FindPart(owner, last);
  if (!component) throw LineError("no component \"" + ToUtf8(path) + "\"");
  return component;
}

// --- The runner ----------------------------------------------------------------

TScenario::TScenario(TDesktop& desktop, TfrmDesktop* mainWindow, bool modalByDefault)
    : desktop_(desktop), mainWindow_(mainWindow), modalByDefault_(modalByDefault) {}

TScenario::~TScenario() = default;

bool TScenario::Parse(const std::string& text, std::vector<TLine>& lines, std::string& error) {
  lines.clear();
  int number = 0;
  size_t start = 0;
  // The <= lets a last line without a trailing newline be read; after a final newline the empty
  // rest is read once as a blank line and skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(start, end - start);
    start = end + 1;
    // Blank and comment lines still count, so line numbers in errors match the script file.
    ++number;
    std::vector<std::string> tokens;
    if (!Tokenize(raw, tokens)) {
      error = "line " + std::to_string(number) + ": unclosed quote";
      return false;
    }
    if (tokens.empty()) continue;
    const auto found = Commands().find(tokens[0]);
    if (found == Commands().end()) {
      error = "line " + std::to_string(number) + ": unknown command \"" + tokens[0] + "\"";
      return false;
    }
    const int count = static_cast<int>(tokens.size()) - 1;
    // Argument counts exclude the command name; the message reads "takes 1 to 4 arguments", or
    // "takes 2 arguments" when both bounds are equal.
    if (count < found->second.MinArgs || count > found->second.MaxArgs) {
      error = "line " + std::to_string(number) + ": \"" + tokens[0] + "\" takes " +
              std::to_string(found->second.MinArgs) +
              (found->second.MaxArgs == found->second.MinArgs
                   ? ""
                   : " to " + std::to_string(found->second.MaxArgs)) +
              " arguments";
      return false;
    }
    TLine line;
    line.Number = number;
    line.Command = tokens[0];
    line.Args.assign(tokens.begin() + 1, tokens.end());
    lines.push_back(std::move(line));
  }
  return true;
}

vcl::TCustomForm* TScenario::CurrentForm() {
  // The innermost modal form pushed by OnModal comes first, then the main window's front window,
  // then the program window found through its handle.
  if (!modal_.empty()) return modal_.back();
  if (mainWindow_)
    if (vcl::TCustomForm* front = mainWindow_->FrontWindow()) return front;
  auto* controller = desktop_.Host().Controller();
  if (!controller || controller->NoWindow()) throw LineError("no program window");
  // The controller gives a native handle; QWidget::find maps it to the widget, and FindControl
  // maps that widget to its form object.
  QWidget* widget = QWidget::find(static_cast<WId>(controller->GetWindowHandle()));
  auto* form = dynamic_cast<vcl::TCustomForm*>(vcl::FindControl(widget));
  if (!form) throw LineError("the program window cannot be found from its handle");
  return form;
}

int TScenario::Run(const std::vector<TLine>& lines) {
  lines_ = &lines;
  next_ = 0;
  const auto savedHook = vcl::Application->ModalHook();
  // While installed, every modal form shown during a command calls OnModal before that command
  // returns; the previous hook is put back at the end.
  vcl::Application->SetModalHook([this](vcl::TCustomForm& form) { OnModal(form); });
  // The top level has no end condition of its own: it stops after the last line or when a line
  // stops the run.
  RunLines([] { return false; });
  Print("end");
  stopped_ = true;  // dialogs from here on take their default answers
  if (desktop_.Host().Controller()) {
    desktop_.Host().FreeController();
    // Processes what freeing the controller posted before the outcome line is printed.
    vcl::Application->ProcessMessages();
  }
  Print("outcome ResultCode=" + std::to_string(desktop_.LastResultCode()) +
        " ResultValue=" + VariantText(desktop_.LastResultValue()) +
        " notices=" + std::to_string(desktop_.Host().Notices().size()) +
        " messages=" + std::to_string(messages_.size()) + " failures=" + std::to_string(failures_));
  vcl::Application->SetModalHook(savedHook);
  lines_ = nullptr;
  return exitCode_;
}

void TScenario::RunLines(const std::function<bool()>& done) {
  // Lines are consumed through the shared next_ index, so nested calls from OnModal continue where
  // the outer loop was, and the outer loop later skips what they ran.
  while (!stopped_ && next_ < lines_->size() && !done()) {
    const TLine& line = (*lines_)[next_++];
    try {
      Commands().at(line.Command).Run(*this, line.Args);
      // Lets messages posted by the command be handled before the next line runs.
      vcl::Application->ProcessMessages();
    } catch (const Failure& failure) {
      Print("FAIL line " + std::to_string(line.Number) + ": " + failure.what());
      ++failures_;
      // max keeps a 2 set earlier; a Failure never lowers the exit code.
      exitCode_ = std::max(exitCode_, 1);
      stopped_ = true;
    } catch (const LineError& error) {
      Print("error line " + std::to_string(line.Number) + ": " + error.what());
      exitCode_ = 2;
      stopped_ = true;
    } catch (const std::exception& e) {
      Print("error line " + std::to_string(line.Number) + ": " + MessageUtf8(e));
      exitCode_ = 2;
      stopped_ = true;
    }
  }
}

void TScenario::OnModal(vcl::TCustomForm& form) {
  // Message dialogs are answered without running script lines, so a script queues its answers
  // before the command that shows them.
  if (dynamic_cast<vcl::TMessageForm*>(&form)) {
    AnswerMessage(form);
    return;
  }
  Print("modal " + form.ClassName() + " " + Quoted(form.Caption()));
  modal_.push_back(&form);
  // Lines run while this form is modal; the wait ends once the form is freed, gets a modal result
  // or is hidden.
  RunLines([&form] {
    return !vcl::IsLiveComponent(&form) || form.ModalResult() != vcl::mrNone || !form.Visible();
  });
  modal_.pop_back();
  // A line may have freed the form, so it is checked before its class name is read.
  if (vcl::IsLiveComponent(&form))
    Print("modal end " + form.ClassName() + " -> " + std::to_string(form.ModalResult()));
  else
    Print("modal end (freed)");
}

void TScenario::AnswerMessage(vcl::TCustomForm& form) {
  auto& dialog = static_cast<vcl::TMessageForm&>(form);
  TShownMessage shown;
  const int type = static_cast<int>(dialog.DialogType());
  shown.Type = type >= 0 && type < 5 ? kDialogTypeNames[type] : "Custom";
  shown.Caption = ToUtf8(dialog.Caption());
  shown.Text = ToUtf8(dialog.Message() ? dialog.Message()->Caption() : std::string());
  messages_.push_back(shown);
  // One-shot: the flag is cleared here, so only the next message is checked.
  if (checkMessageOnScreen_) {
    checkMessageOnScreen_ = false;
    bool checked = false;
    std::string why;
    if (!ShownAsDrawn(dialog.Handle(), checked, why)) {
      Print("FAIL message not shown on the screen as drawn: " + why);
      ++failures_;
      exitCode_ = std::max(exitCode_, 1);
    } else {
      Print(checked ? "on screen as drawn" : "on screen: not checked without a display");
    }
  }

  vcl::TButton* button = nullptr;
  std::string how;
  // Once the run has stopped, queued answers are left alone and every dialog takes its default.
  if (!stopped_ && !answers_.empty()) {
    const std::string wanted = answers_.front();
    answers_.pop_front();
    // The queued name is looked up as a component name of the dialog.
    button = dynamic_cast<vcl::TButton*>(dialog.FindComponent(wanted));
    if (!button) how = " (no button " + wanted + ", default taken)";
  }
  if (!button) {
    // Fallback order: the default button, then the cancel button, then mrCancel when the dialog
    // has neither.
    button = dialog.DefaultButton() ? dialog.DefaultButton() : dialog.CancelButton();
    // Keeps the "no button" note when a wanted name was not found; a dialog with nothing queued
    // gets "(default)".
    if (how.empty()) how = " (default)";
  } else {
    how.clear();
  }
  std::string answer = button ? button->Name() : "none";
  Print("message " + shown.Type + " " + Quoted(dialog.Caption()) + " " +
        Quoted(dialog.Message() ? dialog.Message()->Caption() : std::string()) + " -> " + answer +
        how);
  // Setting the modal result ends the dialog's modal loop with that answer.
  form.SetModalResult(button ? button->ModalResult() : vcl::mrCancel);
}

void TScenario::RegisterCommand(const std::string& name, int minArgs, int maxArgs, Action action) {
  // A later registration of the same name replaces the earlier one.
  Commands()[name] = Command{minArgs, maxArgs, std::move(action)};
}

// --- Commands ------------------------------------------------------------------

namespace {

using Args = std::vector<std::string>;

DLLBaseCtrller::TDLLBaseController& NeedController(TScenario& s) {
  auto* controller = s.Desktop().Host().Controller();
  // A line error rather than a Failure: without a controller the script cannot go on, which is
  // different from a failed check.
  if (!controller) throw LineError("no controller");
  return *controller;
}

void PrintResult(TScenario& s, const std::string& what, int32_t result) {
  const std::string& error = s.Desktop().Host().LastError();
  // The host's LastError is appended only when set, so a clean call prints just "execute -> 0".
  s.Print(what + " -> " + std::to_string(result) +
          (error.empty() ? "" : " error " + Quoted(error)));
}

void Open(TScenario& s, const Args& args) {
  TOpenOptions options;
  options.Modal = s.ModalByDefault();
  // Options start after the program argument at 0; later ones override earlier ones, so "modal
  // modeless" ends modeless.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "modal")
      options.Modal = true;
    else if (args[i] == "modeless")
      options.Modal = false;
    else if (args[i] == "nonotify")
      options.Notify = false;
    else if (args[i].rfind("params=", 0) == 0)
      options.ParamCount = ParamCountOption(args[i]);
    else
      throw LineError("unknown option \"" + args[i] + "\"");
  }
  if (s.MainWindow()) s.MainWindow()->ForgetFrontWindow();
  s.Desktop().Open(args[0], options);
}

void Execute(TScenario& s, const Args& args) {
  int count = 5;
  if (!args.empty()) {
    // The single optional argument must be a params= option.
    if (args[0].rfind("params=", 0) != 0) throw LineError("unknown option \"" + args[0] + "\"");
    count = ParamCountOption(args[0]);
  }
  // Called only for its check; the host's Execute then uses the same controller.
  NeedController(s);
  PrintResult(s, "execute", s.Desktop().Host().Execute(count));
}

void SetProperty(TScenario& s, const Args& args) {
  std::string name;
  // Script text is UTF-8 while the forms use the system code page, so path and value are converted
  // first; set therefore carries non-ASCII text that type refuses.
  vcl::TObject* object = ResolvePath(s.CurrentForm(), FromUtf8(args[0]), name);
  vcl::SetPropValue(object, name, Variant(FromUtf8(args[1])));
}

std::string PropertyText(TScenario& s, const std::string& path) {
  std::string name;
  vcl::TObject* object = ResolvePath(s.CurrentForm(), FromUtf8(path), name);
  return platform::VarToStr(vcl::GetPropValue(object, name));
}

void GetProperty(TScenario& s, const Args& args) {
  s.Print(args[0] + " = " + Quoted(PropertyText(s, args[0])));
}

// The captions of a list view's items, or a combo box's items, in their
// order; the rows of a string grid below its fixed ones, cells joined by
// "|".
std::vector<std::string> ItemCaptions(TScenario& s, const std::string& path) {
  vcl::TComponent* component = ResolveComponent(s.CurrentForm(), FromUtf8(path));
  std::vector<std::string> captions;
  if (auto* list = dynamic_cast<vcl::TCustomListView*>(component)) {
    for (int i = 0; i < list->Items()->Count(); ++i)
      captions.push_back(list->Items()->Item(i)->Caption());
  } else if (auto* combo = dynamic_cast<vcl::TCustomComboBox*>(component)) {
    for (int i = 0; i < combo->Items()->Count(); ++i) captions.push_back(combo->Items()->Get(i));
  } else if (auto* grid = dynamic_cast<vcl::TStringGrid*>(component)) {
    // Fixed rows are skipped; a grid with one fixed row, four rows and two columns gives three
    // lines such as "a|b".
    for (int row = grid->FixedRows(); row < grid->RowCount(); ++row) {
      std::string line;
      for (int col = 0; col < grid->ColCount(); ++col)
        line += (col ? "|" : "") + grid->Cells(col, row);
      captions.push_back(line);
    }
  } else {
    throw LineError("\"" + path + "\" is not a list");
  }
  return captions;
}

std::string QuotedList(const std::vector<std::string>& texts) {
  std::string line;
  // Each text is quoted and separated from the next by a single space.
  for (const std::string& t : texts) line += (line.empty() ? "" : " ") + Quoted(t);
  return line;
}

void ExpectItems(TScenario& s, const Args& args) {
  const std::vector<std::string> found = ItemCaptions(s, args[0]);
  std::vector<std::string> expected;
  // Expected texts are converted to the forms' code page, while the captions are compared as the
  // controls hold them.
  for (size_t i = 1; i < args.size(); ++i) expected.push_back(FromUtf8(args[i]));
  // Order and count must match exactly.
  if (found != expected)
    throw TScenario::Failure("expected the items of " + args[0] + " to be [" +
                             QuotedList(expected) + "], found [" + QuotedList(found) + "]");
}

void ExpectProperty(TScenario& s, const Args& args) {
  // Here the found value is converted to UTF-8 instead and compared byte for byte with the script
  // text.
  const std::string found = ToUtf8(PropertyText(s, args[0]));
  if (found != args[1])
    throw TScenario::Failure("expected " + args[0] + " = \"" + args[1] + "\", found \"" + found +
                             "\"");
}

vcl::TWinControl* FocusTarget(TScenario& s) {
  vcl::TCustomForm* form = s.CurrentForm();
  // Keys and text go to the form's active control, or to the form itself when no control is
  // active.
  return form->ActiveControl() ? form->ActiveControl() : form;
}

void Focus(TScenario& s, const Args& args) {
  auto* control =
      dynamic_cast<vcl::TWinControl*>(ResolveComponent(s.CurrentForm(), FromUtf8(args[0])));
  if (!control) throw LineError("\"" + args[0] + "\" cannot take the focus");
  // CanFocus turns away hidden or disabled controls before SetFocus is tried.
  if (!control->CanFocus()) throw LineError("\"" + args[0] + "\" cannot take the focus now");
  control->SetFocus();
}

void Key(TScenario& s, const Args& args) {
  vcl::Word key = 0;
  vcl::TShiftState shift = 0;
  if (!ParseKey(args[0], key, shift)) throw LineError("unknown key \"" + args[0] + "\"");
  vcl::SimulateKey(FocusTarget(s), key, shift);
}

void Type(TScenario& s, const Args& args) {
  // Any byte of 0x80 or above means a non-ASCII character in the UTF-8 script text, which this
  // command rejects.
  for (const char c : args[0])
    if (static_cast<unsigned char>(c) >= 0x80)
      throw LineError("type takes ASCII text; use set for other text");
  vcl::SimulateText(FocusTarget(s), args[0]);
}

void Click(TScenario& s, const Args& args) {
  vcl::TComponent* component = ResolveComponent(s.CurrentForm(), FromUtf8(args[0]));
  // Menu items are not controls, so they are clicked through their own Click rather than a
  // simulated mouse click.
  if (auto* item = dynamic_cast<vcl::TMenuItem*>(component)) {
    item->Click();
    return;
  }
  auto* control = dynamic_cast<vcl::TControl*>(component);
  if (!control) throw LineError("\"" + args[0] + "\" cannot be clicked");
  // A control that is not showing, itself or through a hidden parent, is refused instead of
  // clicked.
  if (!control->Showing()) throw LineError("\"" + args[0] + "\" is not showing");
  vcl::SimulateClick(control);
}

void Answer(TScenario& s, const Args& args) {
  if (!IsButtonName(args[0])) throw LineError("unknown button \"" + args[0] + "\"");
  // Only queued here; AnswerMessage takes one per message dialog, in order.
  s.Answers().push_back(args[0]);
}

// A caption without its accelerator in brackets: "我的报表(&M)" is
// "我的报表".
std::string WithoutAccelerator(const std::string& caption) {
  const size_t at = caption.rfind("(&");
  // Only a bracket of exactly four characters at the very end is dropped: "File(&F)" gives "File",
  // while "File(&F) x" stays as it is.
  if (at != std::string::npos && at + 4 == caption.size() && caption.back() == ')')
    return caption.substr(0, at);
  return caption;
}

vcl::TMenuItem* FindMenuItem(vcl::TMenuItem* parent, const std::string& wanted) {
  for (int i = 0; i < parent->Count(); ++i) {
    vcl::TMenuItem* item = parent->Items(i);
    const std::string caption = ToUtf8(item->Caption());
    // Matches by component name, exact caption, caption without its hotkey, or caption without a
    // trailing accelerator bracket; the first match in a depth-first walk wins.
    if (platform::SameText(item->Name(), wanted) || caption == wanted ||
        ToUtf8(vcl::StripHotkey(item->Caption())) == wanted ||
        WithoutAccelerator(caption) == wanted)
      return item;
    if (vcl::TMenuItem* inner = FindMenuItem(item, wanted)) return inner;
  }
  return nullptr;
}

void Menu(TScenario& s, const Args& args) {
  if (!s.MainWindow()) throw LineError("no main window");
  vcl::TMenuItem* item = FindMenuItem(s.MainWindow()->mnMain->Items(), args[0]);
  if (!item) throw LineError("no menu item \"" + args[0] + "\"");
  // A disabled item is a line error rather than a click that does nothing.
  if (!item->Enabled()) throw LineError("menu item \"" + args[0] + "\" is disabled");
  item->Click();
}

void Wait(TScenario& /*s*/, const Args& args) {
  // Without an argument only pending messages are processed.
  vcl::Application->ProcessMessages();
  if (args.empty()) return;
  const auto ms = platform::TryStrToInt(args[0]);
  if (!ms || *ms < 0) throw LineError("wait takes milliseconds");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*ms);
  while (std::chrono::steady_clock::now() < deadline) {
    // Pumps Qt events in slices of at most 10 ms until the deadline, so timers and posted events
    // still run while waiting.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    vcl::Application->ProcessMessages();
  }
}

void Info(TScenario& s, const Args& /*args*/) {
  auto& controller = NeedController(s);
  Variant info;
  // The result code with the info Variant, the version text and the visibility are printed as
  // three separate lines.
  const int32_t result = controller.GetProgramInfo(info);
  s.Print("info -> " + std::to_string(result) + " " + VariantText(info));
  s.Print("version " + Quoted(platform::WideToAnsi(controller.GetVersionText())));
  s.Print(std::string("visible ") + (controller.GetVisible() ? "true" : "false"));
}

void Expectations(TScenario& s, const Args& args, bool messages) {
  if (messages) {
    auto& list = s.Messages();
    // Searches from the mark and moves it past the match, so each message satisfies at most one
    // expect-message; a substring of the text or the caption is enough.
    for (size_t i = s.MessageMark(); i < list.size(); ++i) {
      if (list[i].Text.find(args[0]) != std::string::npos ||
          list[i].Caption.find(args[0]) != std::string::npos) {
        s.MessageMark() = i + 1;
        return;
      }
    }
    throw TScenario::Failure("no message with \"" + args[0] + "\"");
  }
  const auto& notices = s.Desktop().Host().Notices();
  size_t at = s.NoticeMark();
  // Codes must appear in the given order, with other notices allowed between them. With notices 1,
  // 2, 3, 2 and mark 0, "2 2" matches positions 1 and 3 and leaves the mark at 4.
  for (const std::string& code : args) {
    const auto wanted = platform::TryStrToInt(code);
    if (!wanted) throw LineError("bad notice code \"" + code + "\"");
    while (at < notices.size() && notices[at].Code != *wanted) ++at;
    if (at == notices.size()) throw TScenario::Failure("no notice " + code + " in order");
    ++at;
  }
  // The mark moves only when all codes were found; a failure throws first and leaves it where it
  // was.
  s.NoticeMark() = at;
}

void ExpectResult(TScenario& s, const Args& args) {
  const auto wanted = platform::TryStrToInt(args[0]);
  if (!wanted) throw LineError("bad result code \"" + args[0] + "\"");
  const int32_t found = s.Desktop().LastResultCode();
  if (found != *wanted)
    throw TScenario::Failure("expected ResultCode " + args[0] + ", found " + std::to_string(found));
  if (args.size() > 1) {
    // The second argument, when given, is compared with the UTF-8 text of the value's string form.
    const std::string value = ToUtf8(platform::VarToStr(s.Desktop().LastResultValue()));
    if (value != args[1])
      throw TScenario::Failure("expected ResultValue \"" + args[1] + "\", found \"" + value + "\"");
  }
}

// The built-in commands, registered once.
const bool kRegistered = [] {
  TScenario::RegisterCommand("open", 1, 4, Open);
  TScenario::RegisterCommand("execute", 0, 1, Execute);
  TScenario::RegisterCommand("show", 0, 0, [](TScenario& s, const Args&) {
    NeedController(s).SetVisible(DLLBaseCtrller::kWordTrue);
  });
  TScenario::RegisterCommand("hide", 0, 0, [](TScenario& s, const Args&) {
    NeedController(s).SetVisible(DLLBaseCtrller::kWordFalse);
  });
  TScenario::RegisterCommand("set", 2, 2, SetProperty);
  TScenario::RegisterCommand("get", 1, 1, GetProperty);
  TScenario::RegisterCommand("expect", 2, 2, ExpectProperty);
  TScenario::RegisterCommand("items", 1, 1, [](TScenario& s, const Args& args) {
    s.Print("items " + args[0] + " = [" + QuotedList(ItemCaptions(s, args[0])) + "]");
  });
  // The path plus at most 32 expected items.
  TScenario::RegisterCommand("expect-items", 1, 33, ExpectItems);
  TScenario::RegisterCommand("focus", 1, 1, Focus);
  TScenario::RegisterCommand("key", 1, 1, Key);
  TScenario::RegisterCommand("type", 1, 1, Type);
  TScenario::RegisterCommand("click", 1, 1, Click);
  TScenario::RegisterCommand("answer", 1, 1, Answer);
  TScenario::RegisterCommand("menu", 1, 1, Menu);
  TScenario::RegisterCommand("wait", 0, 1, Wait);
  TScenario::RegisterCommand("close", 0, 0,
                             [](TScenario& s, const Args&) { s.CurrentForm()->Close(); });
  TScenario::RegisterCommand("free", 0, 0, [](TScenario& s, const Args&) {
    NeedController(s);
    s.Desktop().Host().FreeWindow();
    s.Print("window freed");
  });
  TScenario::RegisterCommand("free-controller", 0, 0, [](TScenario& s, const Args&) {
    NeedController(s);
    s.Desktop().Host().FreeController();
    s.Print("controller freed");
  });
  TScenario::RegisterCommand("info", 0, 0, Info);
  TScenario::RegisterCommand("host-message", 2, 2, [](TScenario& s, const Args& args) {
    const auto type = platform::TryStrToInt(args[0]);
    if (!type) throw LineError("bad message type \"" + args[0] + "\"");
    PrintResult(s, "host-message",
                NeedController(s).HostMessage(*type, 0, Variant(FromUtf8(args[1]))));
  });
  TScenario::RegisterCommand("condition", 1, 1, [](TScenario& s, const Args& args) {
    // "null" and "empty" give a null or unassigned Variant; any other text is sent as the array
    // [0, text].
    Variant params = args[0] == "null"    ? Variant::Null()
                     : args[0] == "empty" ? Variant()
                                          : platform::VarArrayOf({int32_t{0}, FromUtf8(args[0])});
    PrintResult(s, "condition", NeedController(s).SetCondition(params));
  });
  TScenario::RegisterCommand("screenshot", 1, 1, [](TScenario& s, const Args& args) {
    std::string error;
    if (!SaveScreenshot(args[0], error)) throw LineError(error);
    s.Print("screenshot " + args[0]);
  });
  TScenario::RegisterCommand("expect-message-on-screen", 0, 0,
                             [](TScenario& s, const Args&) { s.CheckNextMessageOnScreen(); });
  // Arguments are joined with single spaces; quoting in the script keeps inner spaces.
  TScenario::RegisterCommand("echo", 0, 16, [](TScenario& s, const Args& args) {
    std::string text;
    for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
    s.Print(text);
  });
  TScenario::RegisterCommand("expect-message", 1, 1,
                             [](TScenario& s, const Args& args) { Expectations(s, args, true); });
  TScenario::RegisterCommand("expect-notice", 1, 16,
                             [](TScenario& s, const Args& args) { Expectations(s, args, false); });
  TScenario::RegisterCommand("expect-result", 1, 2, ExpectResult);
  return true;
}();

}  // namespace

std::map<std::string, TScenario::Command>& TScenario::Commands() {
  // A function-local static is built on its first call, so registration from another static
  // initializer never meets an unconstructed map.
  static std::map<std::string, Command> commands;
  return commands;
}

}  // namespace DesktopHost

// Windows described as tables: a row made as a resource loads it.
#include "platform/vcl/WindowTable.h"

#include <gtest/gtest.h>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace {

// A panel that records whether it was being loaded when its Mark was set,
// and what it had when Loaded ran.
class TProbe : public vcl::TPanel {
  VCL_CLASS_INFO()
 public:
  explicit TProbe(vcl::TComponent* owner) : vcl::TPanel(owner) {}
  int Mark() const { return mark_; }
  void SetMark(int mark) {
    // Loading() is read at the moment the setting arrives, so a row set up between BeginLoad and
    // EndLoad records true.
    mark_ = mark;
    markedWhileLoading = Loading();
  }
  bool markedWhileLoading = false;
  int loadedCalls = 0;
  int markAtLoaded = 0;
  bool clickBoundAtLoaded = false;

 protected:
  // Runs from EndLoad. It records the mark and whether the click handler was already bound, which
  // shows that Build assigns handlers before EndLoad.
  void Loaded() override {
    vcl::TPanel::Loaded();
    ++loadedCalls;
    markAtLoaded = mark_;
    clickBoundAtLoaded = OnClick.Assigned();
  }

 private:
  int mark_ = 0;
};

// Publishes Mark as an integer property, so the rows' "Mark=1" and "Mark=2" settings resolve by
// name.
const vcl::TClassInfo* TProbe::StaticClassInfo() {
  using P = vcl::PropBuilder<TProbe>;
  static const vcl::TClassInfo info("TProbe", vcl::TPanel::StaticClassInfo(),
                                    {P::Integer<&TProbe::Mark, &TProbe::SetMark>("Mark")});
  return &info;
}

class TProbeForm : public vcl::TForm {
  VCL_CLASS_INFO()
 public:
  explicit TProbeForm(vcl::TComponent* owner) : vcl::TForm(owner) {}
  void Clicked(vcl::TObject*) {}
  TProbe* plain = nullptr;
  TProbe* loaded = nullptr;
};

const vcl::TClassInfo* TProbeForm::StaticClassInfo() {
  using P = vcl::PropBuilder<TProbeForm>;
  static const vcl::TClassInfo info("TProbeForm", vcl::TForm::StaticClassInfo(), {},
                                    {P::PublishedMethod<&TProbeForm::Clicked>("Clicked")});
  return &info;
}

using F = TProbeForm;
using WindowTable::Builds;

// clang-format off
const WindowTable::Part<F> kParts[] = {
    {VK_PART(F, plain), "", nullptr, {1, 2, 30, 40}, nullptr, {"Mark=1"},
     {VK_ON(F, OnClick, Clicked)}},
    {VK_PART(F, loaded), "", nullptr, {5, 6, 30, 40}, nullptr, {"Mark=2"},
     {VK_ON(F, OnClick, Clicked)}, -1, Builds::Both, Builds::Both, {WindowTable::kSame}, true},
};
// clang-format on

TEST(WindowTable, ARowMadeAsLoadedIsSetUpBetweenBeginLoadAndEndLoad) {
  auto* form = vcl::Create<TProbeForm>(nullptr);
  // The plain row is set up outside loading; the loaded row is set up between BeginLoad and
  // EndLoad.
  WindowTable::Build(*form, kParts);
  // Expected results per row. The plain row never loads, so its Loaded never runs. The loaded row
  // gets Loaded once, while Mark is already 2 and OnClick is already bound.
  struct Case {
    TProbe* Part;
    bool MarkedWhileLoading;
    int LoadedCalls;
    int MarkAtLoaded;
    bool ClickBoundAtLoaded;
  } cases[] = {
      {form->plain, false, 0, 0, false},
      {form->loaded, true, 1, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Part->Name());
    EXPECT_EQ(c.Part->markedWhileLoading, c.MarkedWhileLoading);
    EXPECT_EQ(c.Part->loadedCalls, c.LoadedCalls);
    EXPECT_EQ(c.Part->markAtLoaded, c.MarkAtLoaded);
    EXPECT_EQ(c.Part->clickBoundAtLoaded, c.ClickBoundAtLoaded);
    EXPECT_FALSE(c.Part->Loading());
    EXPECT_EQ(c.Part->Parent(), form);
    EXPECT_TRUE(c.Part->OnClick.Assigned());
  }
  // The loaded row still takes its place: left 5 and height 40, from {5, 6, 30, 40}.
  EXPECT_EQ(form->loaded->Left(), 5);
  EXPECT_EQ(form->loaded->Height(), 40);
  form->Free();
}

}  // namespace

#pragma once
// The one modal dialog behind the program's small questions: a name, a
// password, a number, a choice from a list of texts, a login. The skin may
// describe its look with the template "CommonDialog", whose controls bind by
// name to the values "title", "type" (0 none, 2 text input, 4 password
// input), "prompt" and "userinput"; without one each prompt lays out its own
// controls. Callers use the static prompts and never keep a dialog.
//
// Tests play the user through the modal dialogs' runner, or answer the text
// and login prompts at once through the runners below.

#include "base/controller/icontroller.h"
#include "base/strings/vstring.h"
#include "gui/dialogs/umodaldialog.h"

#include <functional>
#include <vector>

class UValueContainer;

class UCommonDialog : public UModalDialog, public IController
{
    CM_DECLARE_CLASS_IDENTITY(UCommonDialog, UModalDialog)

public:
    // The values' tags.
    static constexpr int32 kTitleTag = 2000;
    static constexpr int32 kTypeTag = 2001;
    static constexpr int32 kPromptTag = 2002;
    static constexpr int32 kUserInputTag = 2003;
    // Prompt kinds ("type").
    static constexpr int32 kNoInput = 0;
    static constexpr int32 kTextInput = 2;
    static constexpr int32 kPasswordInput = 4;

    UCommonDialog(const Veltraxon::Rect& frame, const char16* title, int32 style, int32 type,
                  const char16* prompt);
    UCommonDialog(const UCommonDialog&) = delete;
    UCommonDialog& operator=(const UCommonDialog&) = delete;
    ~UCommonDialog() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return UModalDialog::addRef(); }
    uint32 release() override { return UModalDialog::release(); }

    // OK (tag 1) confirms and ends the loop, Cancel (-1) ends it.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // IController: the values by name; the template's "title" and
    // "userinput" views are remembered as they are built.
    tresult handleMessage(FMessage* message) override;
    UValue* getValue(const char8* path) override;
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode* node) override;
    void reservedControllerSlot() override {}

    // The title view fits its text; a wider one widens the dialog by half
    // the difference on each side.
    void fitTitle();

    bool isConfirmed() const { return confirmed; }
    bool hasTemplateContent() const { return templateContent != nullptr; }
    UView* getInputView() const { return inputView; }
    UView* getTitleView() const { return titleView; }
    UValueContainer* getValues() const { return values; }

    // ---- The prompts; each answers after its modal loop.
    // Cancel leaves the result as it was.
    static bool askText(const char16* title, const char16* prompt, const char16* initial,
                        Veltraxon::String& result, bool password);
    // The older form: the result's text is the initial text.
    static bool askText(const char16* title, const char16* prompt, Veltraxon::String& text);
    // 0 when cancelled, whatever the range.
    static int32 askInteger(const char16* title, const char16* label, int32 initial, int32 minimum,
                            int32 maximum);
    // The form for ranges that hold 0: false when cancelled, `result` then
    // left as it was.
    static bool askInteger(const char16* title, const char16* label, int32 initial, int32 minimum,
                           int32 maximum, int32& result);
    static float askNumber(const char16* title, const char16* label, float initial, float minimum,
                           float maximum);
    static bool askTextFromList(const char16* title, const char16* label, const char16* initial,
                                Veltraxon::String& result, const std::vector<Veltraxon::String>& texts);
    static bool askLogin(const char16* title, const char16* message, const char16* initialName,
                         const char16* initialPassword, Veltraxon::String& name, Veltraxon::String& password);

    // What answers the text and login prompts instead of a dialog while
    // installed (empty removes it); each answers the one installed before.
    using LoginRunner = std::function<bool(const char16* title, const char16* message, const char16* user,
                                           const char16* password, Veltraxon::String& userOut,
                                           Veltraxon::String& passwordOut)>;
    using TextRunner = std::function<bool(const char16* title, const char16* prompt, const char16* initial,
                                          Veltraxon::String& out)>;
    static LoginRunner setLoginRunner(LoginRunner runner);
    static TextRunner setTextRunner(TextRunner runner);

    // The dialog a prompt shows, as it is about to run (tests, references).
    using ShowHook = std::function<void(UCommonDialog& dialog)>;
    static ShowHook setShowHook(ShowHook hook);

private:
    // Adds OK and Cancel, fits the title and runs the modal loop.
    void run(UView* focus);
    // The frame of the prompt's own controls: the dialog less the button
    // row and a margin, inset by a margin.
    URect contentFrame() const;

    bool confirmed = false;
    UValueContainer* values;
    UView* templateContent = nullptr;
    UView* inputView = nullptr;
    UView* titleView = nullptr;
};

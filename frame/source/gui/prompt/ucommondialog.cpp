#include "gui/prompt/ucommondialog.h"

#include "base/notify/floginprompt.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/ucombobox.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextedit.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/windows/uframe.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

const UTranslatedString promptStrName(u"Name");
const UTranslatedString promptStrPassword(u"Password");

constexpr const char* kPromptTemplate = "CommonDialog";
constexpr int32 kPromptLabelWidth = 150;
// Fields: the label at the left, the field framed.
constexpr int32 kPromptFieldStyle = UTextDisplay::kTitleLeft | UTextDisplay::kFramed;

UCommonDialog::LoginRunner& promptLoginRunner()
{
    static UCommonDialog::LoginRunner runner;
    return runner;
}

UCommonDialog::TextRunner& promptTextRunner()
{
    static UCommonDialog::TextRunner runner;
    return runner;
}

UCommonDialog::ShowHook& promptShowHook()
{
    static UCommonDialog::ShowHook hook;
    return hook;
}

FTemplateNode* promptTemplate()
{
    UIDescription* description = UIWizard::instance()->peekDescription();
    return description ? description->findTemplate(kPromptTemplate) : nullptr;
}

int32 promptMetric(int32 index)
{
    UScheme* scheme = UModalDialog::getScheme();
    return scheme ? scheme->getMetric(index) : 0;
}

Veltraxon::String promptTextOf(UView* field)
{
    Veltraxon::String text;
    if (field && field->isA("UTextEdit")) static_cast<UTextEdit*>(field)->getText(text);
    return text;
}

// A prompt's field: Escape cancels the prompt at once, where a field of its
// own would only leave the edit.
template <class Field>
class PromptDialogField : public Field
{
public:
    using Field::Field;
    bool onKeyDown(const UKeyCode& key) override
    {
        const bool escape =
            key.virtualKey == UKeyCode::kEscape || (key.virtualKey == 0 && key.character == 0x1B);
        if (escape)
            if (UWindow* window = this->getWindow()) return window->onKeyDown(key);
        return Field::onKeyDown(key);
    }
};

using PromptTextField = PromptDialogField<UTextEdit>;
using PromptPasswordField = PromptDialogField<UPasswordDisplay>;

// The storage layer's login prompt is this dialog's.
void promptInstallLogin()
{
    FLoginPrompt::setPrompt(
        [](const char16* title, const char16* message, const char16* user, const char16* password,
           Veltraxon::String& userOut, Veltraxon::String& passwordOut)
        { return UCommonDialog::askLogin(title, message, user, password, userOut, passwordOut); });
}

const FInitializer promptLoginInitializer(&promptInstallLogin, "UCommonDialog");

} // namespace

UCommonDialog::UCommonDialog(const Veltraxon::Rect& frame, const char16* title, int32 style, int32 type,
                             const char16* prompt)
    : UModalDialog(
          frame,
          promptTemplate()
              ? static_cast<int32>(static_cast<uint32>(promptTemplate()->getWindowStyle()) | 0x80000000u)
              : static_cast<int32>(static_cast<uint32>(style) | 0x800420F2u),
          title),
      values(new UValueContainer)
{
    static_cast<UStringValue*>(values->addStringValue(nullptr, kTitleTag, "title"))->setString(title);
    values->addIntValue(0, 6, nullptr, kTypeTag, "type")->setValue(type);
    static_cast<UStringValue*>(values->addStringValue(nullptr, kPromptTag, "prompt"))->setString(prompt);
    values->addValueProxy(nullptr, kUserInputTag, "userinput");

    templateContent = UIWizard::instance()->createView(kPromptTemplate, this);
    if (!templateContent) return;
    addView(templateContent);
    sizeToFit(0, 0);
    placeOnScreen();
}

UCommonDialog::~UCommonDialog()
{
    values->release();
}

tresult UCommonDialog::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, IController::iid))
    {
        addRef();
        *obj = static_cast<IController*>(this);
        return Veltraxon::kResultOk;
    }
    return UModalDialog::queryInterface(iid, obj);
}

void UCommonDialog::update(CmObject* sender, int32 message)
{
    if (!sender || !sender->isA("UValue")) return;
    const int32 tag = static_cast<UValue*>(sender)->getTag();
    if (tag == kOkTag)
    {
        confirmed = true;
        setModalAnswer(kOkTag);
        close();
    }
    else if (tag == kCancelTag)
    {
        setModalAnswer(kCancelTag);
        close();
    }
    (void)message;
}

tresult UCommonDialog::handleMessage(FMessage*)
{
    return 0;
}

UValue* UCommonDialog::getValue(const char8* path)
{
    return path ? values->findValue(path) : nullptr;
}

UView* UCommonDialog::verifyView(UView* view, FViewNode* node)
{
    if (node && view)
    {
        if (node->getName() == "title") titleView = view;
        if (node->getName() == "userinput") inputView = view;
    }
    return view;
}

void UCommonDialog::fitTitle()
{
    if (!titleView) return;
    const int32 before = titleView->getFrameRect().getWidth();
    if (titleView->isA("ULabel"))
    {
        // A label fits its width to the text, whatever fitting it was given.
        auto* label = static_cast<ULabel*>(titleView);
        if (!label->getText().isEmpty())
        {
            Veltraxon::Rect measured;
            UFont font(label->getFont());
            font.getStringRect(label->getText().text16(), measured);
            URect fitted = label->getFrameRect();
            fitted.right = fitted.left + measured.getWidth() + 2;
            label->setFrameRect(fitted, false);
        }
    }
    else
        titleView->sizeToFit(0, 0);
    const int32 grown = titleView->getFrameRect().getWidth() - before;
    if (grown <= 0) return;
    URect frameRect = getFrameRect();
    frameRect.left -= grown / 2;
    frameRect.right += grown / 2;
    setFrameRect(frameRect, false);
}

URect UCommonDialog::contentFrame() const
{
    const int32 margin = promptMetric(0);
    URect area(0, 0, getWidth(), getHeight() - promptMetric(1) - margin);
    area.inset(margin, margin);
    return area;
}

void UCommonDialog::run(UView* focus)
{
    addButtons(kOkTag, kCancelTag, nullptr);
    fitTitle();
    // The field takes the keys once the dialog is up: showing activates the
    // window, which would leave the focus where the window had it.
    placeOnScreen();
    show();
    if (focus) setFocus(focus);
    if (const ShowHook& hook = promptShowHook()) hook(*this);
    runModal();
    if (!isDisposed()) dispose();
}

bool UCommonDialog::askText(const char16* title, const char16* prompt, const char16* initial,
                            Veltraxon::String& result, bool password)
{
    if (const TextRunner& runner = promptTextRunner())
    {
        Veltraxon::String entered;
        if (!runner(title, prompt, initial, entered)) return false;
        result = entered;
        return true;
    }
    auto* dialog =
        new UCommonDialog(URect(0, 0, 350, 90), title, 0, password ? kPasswordInput : kTextInput, prompt);
    dialog->setSizeLimits(URect(300, dialog->getHeight(), 1000, dialog->getHeight()));
    if (dialog->templateContent)
    {
        dialog->templateContent->setAttachment(static_cast<uint16>(kAttachAll));
        Veltraxon::String current(result);
        current.toWideString();
        auto* text = new UStringValue(current.text16());
        auto* proxy = static_cast<UValueProxy*>(dialog->values->findValue("userinput"));
        proxy->setTarget(text);
        dialog->run(dialog->inputView);
        if (dialog->confirmed) text->toString(result);
        proxy->setTarget(nullptr);
        text->release();
    }
    else
    {
        const int32 margin = promptMetric(0);
        const int32 height = promptMetric(3);
        const URect area = dialog->contentFrame();
        auto* group = new UFrame(area, 0, nullptr);
        group->setAttachment(static_cast<uint16>(kAttachAll));
        dialog->addView(group);
        const int32 width = area.getWidth() - 2 * margin;
        const int32 top = (area.getHeight() - height) / 2;
        const URect place(margin, top, margin + width, top + height);
        const Veltraxon::String start(initial ? initial : u"");
        const int32 fieldWidth = width - kPromptLabelWidth;
        UTextEdit* field = nullptr;
        if (password)
            field = new PromptPasswordField(place, kPromptFieldStyle, start, prompt, fieldWidth);
        else
            field = new PromptTextField(place, kPromptFieldStyle, start, prompt, fieldWidth);
        field->setAttachment(static_cast<uint16>(kAttachAll));
        group->addView(field);
        dialog->inputView = field;
        dialog->run(field);
        if (dialog->confirmed) result = promptTextOf(field);
    }
    const bool confirmed = dialog->confirmed;
    dialog->release();
    return confirmed;
}

bool UCommonDialog::askText(const char16* title, const char16* prompt, Veltraxon::String& text)
{
    Veltraxon::String initial(text);
    initial.toWideString();
    return askText(title, prompt, initial.text16(), text, false);
}

int32 UCommonDialog::askInteger(const char16* title, const char16* label, int32 initial, int32 minimum,
                                int32 maximum)
{
    int32 answer = 0;
    return askInteger(title, label, initial, minimum, maximum, answer) ? answer : 0;
}

bool UCommonDialog::askInteger(const char16* title, const char16* label, int32 initial, int32 minimum,
                               int32 maximum, int32& result)
{
    auto* dialog = new UCommonDialog(URect(150, 150, 400, 250), title, 0, kNoInput, nullptr);
    const int32 margin = promptMetric(0);
    const int32 height = promptMetric(3);
    const URect area = dialog->contentFrame();
    auto* number = new UIntValue(minimum, maximum);
    number->setValue(initial);
    const int32 top = area.top + (area.getHeight() - height) / 2;
    dialog->addView(new ULabel(URect(area.left + margin, top, area.left + margin + 45, top + height), label));
    auto* box = new UValueBox(URect(area.left + margin + 45, top, area.right - margin, top + height), number);
    dialog->addView(box);
    dialog->run(box);
    const bool confirmed = dialog->confirmed;
    if (confirmed) result = number->getValue();
    number->release();
    dialog->release();
    return confirmed;
}

float UCommonDialog::askNumber(const char16* title, const char16* label, float initial, float minimum,
                               float maximum)
{
    auto* dialog = new UCommonDialog(URect(150, 150, 400, 250), title, 0, kNoInput, nullptr);
    const int32 margin = promptMetric(0);
    const int32 height = promptMetric(3);
    const URect area = dialog->contentFrame();
    auto* number = new UFloatValue(minimum, maximum);
    number->setPrecision(3);
    number->setFloat(initial);
    const int32 top = area.top + (area.getHeight() - height) / 2;
    const int32 left = area.left + margin;
    dialog->addView(new ULabel(URect(left, top, left + 60, top + height), label));
    auto* box = new UValueBox(URect(left + 60, top, left + 120, top + height), number);
    dialog->addView(box);
    dialog->run(box);
    const float answer = dialog->confirmed ? number->getFloat() : 0.0f;
    number->release();
    dialog->release();
    return answer;
}

bool UCommonDialog::askTextFromList(const char16* title, const char16* label, const char16* initial,
                                    Veltraxon::String& result, const std::vector<Veltraxon::String>& texts)
{
    auto* dialog = new UCommonDialog(URect(150, 150, 500, 240), title, 0, kNoInput, nullptr);
    const int32 margin = promptMetric(0);
    const int32 height = promptMetric(3);
    const URect area = dialog->contentFrame();
    auto* text = new UStringValue(initial);
    auto* list = new UStringListValue;
    for (const Veltraxon::String& each : texts)
    {
        Veltraxon::String wide(each);
        wide.toWideString();
        list->appendString(wide.text16());
    }
    const int32 top = area.top + (area.getHeight() - height) / 2;
    const URect place(area.left + margin, top, area.right - margin, top + height);
    auto* combo =
        new UComboBox(place, kPromptFieldStyle, text, list, label, place.getWidth() - kPromptLabelWidth);
    dialog->addView(combo);
    dialog->run(combo);
    const bool confirmed = dialog->confirmed;
    if (confirmed) text->toString(result);
    list->release();
    text->release();
    dialog->release();
    return confirmed;
}

bool UCommonDialog::askLogin(const char16* title, const char16* message, const char16* initialName,
                             const char16* initialPassword, Veltraxon::String& name,
                             Veltraxon::String& password)
{
    if (const LoginRunner& runner = promptLoginRunner())
    {
        Veltraxon::String enteredName;
        Veltraxon::String enteredPassword;
        if (!runner(title, message, initialName, initialPassword, enteredName, enteredPassword)) return false;
        name = enteredName;
        password = enteredPassword;
        return true;
    }
    auto* dialog = new UCommonDialog(URect(150, 150, 500, 330), title, 0, kNoInput, nullptr);
    const int32 margin = promptMetric(0);
    const int32 height = promptMetric(3);
    dialog->setSizeLimits(URect(350, 3 * height + 7 * margin + promptMetric(1), 0, 0));
    const URect area = dialog->contentFrame();
    auto* group = new UFrame(area, 0, nullptr);
    group->setAttachment(static_cast<uint16>(kAttachAll));
    dialog->addView(group);
    const int32 width = area.getWidth() - 2 * margin;
    int32 top = margin;
    if (message && *message)
    {
        group->addView(new ULabel(URect(margin, top, margin + width, top + height), message));
        top += height + margin;
    }
    auto* nameField = new PromptTextField(URect(margin, top, margin + width, top + height), kPromptFieldStyle,
                                          Veltraxon::String(initialName ? initialName : u""),
                                          promptStrName.getText(), width - kPromptLabelWidth);
    group->addView(nameField);
    top += height + margin;
    auto* passwordField =
        new PromptPasswordField(URect(margin, top, margin + width, top + height), kPromptFieldStyle,
                                Veltraxon::String(initialPassword ? initialPassword : u""),
                                promptStrPassword.getText(), width - kPromptLabelWidth);
    group->addView(passwordField);
    dialog->inputView = nameField;
    dialog->run(nameField);
    const bool confirmed = dialog->confirmed;
    if (confirmed)
    {
        name = promptTextOf(nameField);
        password = promptTextOf(passwordField);
    }
    dialog->release();
    return confirmed;
}

QUIVRA_OPTIONAL_SEAM(uCommonDialogSetLoginRunnerSeam, "UCommonDialog::setLoginRunner", "frame_gui");

UCommonDialog::LoginRunner UCommonDialog::setLoginRunner(LoginRunner runner)
{
    uCommonDialogSetLoginRunnerSeam.setInstalled(runner != nullptr);
    return std::exchange(promptLoginRunner(), std::move(runner));
}

QUIVRA_OPTIONAL_SEAM(uCommonDialogSetTextRunnerSeam, "UCommonDialog::setTextRunner", "frame_gui");

UCommonDialog::TextRunner UCommonDialog::setTextRunner(TextRunner runner)
{
    uCommonDialogSetTextRunnerSeam.setInstalled(runner != nullptr);
    return std::exchange(promptTextRunner(), std::move(runner));
}

QUIVRA_OPTIONAL_SEAM(uCommonDialogSetShowHookSeam, "UCommonDialog::setShowHook", "frame_gui");

UCommonDialog::ShowHook UCommonDialog::setShowHook(ShowHook hook)
{
    uCommonDialogSetShowHookSeam.setInstalled(hook != nullptr);
    return std::exchange(promptShowHook(), std::move(hook));
}

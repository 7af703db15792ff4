#include "gui/dialogs/uprogressdialog.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/unativeprogressbar.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextview.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace
{

const UTranslatedString kProgressDialogAbort(u"Abort");
const UTranslatedString kProgressDialogTitle(u"Progress");
const UTranslatedString kProgressDialogEstimate(u"Estimated Time Remaining:");
const UTranslatedString kProgressDialogHour(u"hour");
const UTranslatedString kProgressDialogMinutes(u"minutes");
const UTranslatedString kProgressDialogSeconds(u"sec");

constexpr const char* kProgressDialogTemplate = "UProgressDialog";
constexpr const char* kMultiStepDialogTemplate = "UMultiStepProgressDialog";

uint32 progressDialogLastFull = 0;
uint32 progressDialogLastPartial = 0;
UProgressDialog::GuiPass progressDialogPassHook = nullptr;
bool progressDialogInPass = false;

uint32 progressDialogNow()
{
    return UController::getSystemTime32();
}

void progressDialogAppendNumber(std::u16string& text, uint32 number, bool twoDigits)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, twoDigits ? "%02u" : "%u", number);
    for (const char* c = digits; *c; ++c)
        text.push_back(static_cast<char16_t>(*c));
}

void progressDialogAppend(std::u16string& text, const char16* part)
{
    if (part) text.append(reinterpret_cast<const char16_t*>(part));
}

UIDescription* progressDialogDescription()
{
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    return wizard ? wizard->peekDescription() : nullptr;
}

// Events and due timers that wait, without waiting for more; then the
// deferred work, as the main loop's pass does it.
void progressDialogFullPass()
{
    if (Platform::EventLoop* loop = UCarbonEventHandler::instance().getEventLoop())
        loop->runOnce(0, [](const Platform::DisplayEvent& event) { UCarbonEventHandler::dispatch(event); });
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    UController::instance().updateMenuBars();
}

void progressDialogLightPass()
{
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    UController& controller = UController::instance();
    controller.updateModifiers();
    controller.onIdle();
}

} // namespace

// ----- UProgressIntValue ------------------------------------------------------

void UProgressIntValue::setValue(int32 number)
{
    UIntValue::setValue(number);
    UProgressDialog::updateGui();
}

// ----- UProcessDialogController -----------------------------------------------

UProcessDialogController::UProcessDialogController()
{
    addStringValue(nullptr, kTitleTag, "title");
    addStringValue(nullptr, kInfoTag, "info");
    addStringValue(nullptr, kTimeTag, "time");
    addBoolValue(nullptr, kAbortTag, "abort");
    addValue(new UProgressIntValue(0, 1), nullptr, kProgressTag, "progress");
    addStringValue(nullptr, kStepTag, "step");
    addValue(new UProgressIntValue(0, 1), nullptr, kStepProgressTag, "stepprogress");
}

bool UProcessDialogController::notify(FMessage& message)
{
    return dialog ? dialog->notify(message) : false;
}

bool UProcessDialogController::hasProperty(const char8* name)
{
    return name && std::string_view(name) == "canCancel" && dialog && dialog->getCancelFlag();
}

UView* UProcessDialogController::verifyView(UView* view, FViewNode* node)
{
    if (!view || !node || !dialog) return view;
    const std::string& name = node->getName();
    if (name == "progress")
    {
        if (view->isA("UProgressBar")) dialog->setProgressBar(static_cast<UNativeProgressBar*>(view));
    }
    else if (name == "stepprogress")
    {
        dialog->setStepProgressBar(view->isA("UProgressBar") ? static_cast<UNativeProgressBar*>(view) : nullptr);
    }
    else if (name == "abort")
    {
        if (auto* control = dynamic_cast<UControl*>(view)) dialog->setAbortControl(control);
    }
    return view;
}

// ----- UProgressDialog --------------------------------------------------------

UProgressDialog::UProgressDialog(const Veltraxon::Rect& frame, const char16* title, bool* flag, int32 flags)
    : UModalDialog(frame, getTemplateStyle(), title), controller(new UProcessDialogController),
      startTime(progressDialogNow()), cancelFlag(flag), styleFlags(flags)
{
    controller->setDialog(this);
    for (int32 i = 0; i < kValueCount; ++i)
        values[i] = controller->findValueByTag(UProcessDialogController::kTitleTag + i);
    if (UValue* titleValue = valueOf(UProcessDialogController::kTitleTag))
        titleValue->fromString(getTitle().text16());
    if (UValue* abort = valueOf(UProcessDialogController::kAbortTag)) abort->setFormatter(this, 206, false);
    if (cancelFlag) *cancelFlag = false;
}

UProgressDialog::UProgressDialog(const char16* title, bool* flag, int32 flags)
    : UProgressDialog(Veltraxon::Rect(0, 0, 400, 140), title ? title : u"Progress", flag, flags)
{
    if (!buildFromTemplate(kProgressDialogTemplate))
    {
        UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
        const int32 m = scheme->getMetric(UScheme::kMargin);
        const int32 r = getWidth() - m;
        addTextLine(Veltraxon::Rect(m, 30, r, 50), 0x2001, UProcessDialogController::kInfoTag);
        // Remembered as built: the bar keeps its 0x1.
        rememberProgressBar(addBuiltInBar(Veltraxon::Rect(m, 50, r, 75), UProcessDialogController::kProgressTag));
        if (styleFlags & kTimeLine)
            addTextLine(Veltraxon::Rect(m, 85, r, 105), 1, UProcessDialogController::kTimeTag);
        if (cancelFlag) addAbortButton();
    }
    placeOnScreen();
}

UProgressDialog::~UProgressDialog()
{
    // The views go with the window after this; they must not reach a
    // dialog that is gone.
    if (UValue* abort = valueOf(UProcessDialogController::kAbortTag)) abort->setFormatter(nullptr, 206, false);
    controller->setDialog(nullptr);
    controller->release();
}

int32 UProgressDialog::getTemplateStyle()
{
    UIDescription* description = progressDialogDescription();
    if (FTemplateNode* node = description ? description->findTemplate(kProgressDialogTemplate) : nullptr)
        return node->getWindowStyle();
    return kBareStyle;
}

UValue* UProgressDialog::valueOf(int32 tag) const
{
    // The controller's values stay for the dialog's life: looked up once.
    const int32 index = tag - UProcessDialogController::kTitleTag;
    if (index >= 0 && index < kValueCount) return values[index];
    return controller ? controller->findValueByTag(tag) : nullptr;
}

bool UProgressDialog::buildFromTemplate(const char* templateName)
{
    UIDescription* description = progressDialogDescription();
    if (!description || !description->findTemplate(templateName)) return false;
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    UView* view = wizard->createView(templateName, controller);
    if (!view) return false;
    setNoChildLayout(true);
    addView(view);
    sizeToFit(0, 0);
    setNoChildLayout(false);
    return true;
}

void UProgressDialog::addTextLine(const Veltraxon::Rect& rect, int32 style, int32 tag)
{
    addView(new UTextView(rect, u"", style, valueOf(tag)));
}

UNativeProgressBar* UProgressDialog::addBuiltInBar(const Veltraxon::Rect& rect, int32 tag)
{
    UValue* value = valueOf(tag);
    if (value) value->setMax(100);
    auto* bar = new UProgressBar(rect, value, styleFlags | kBuiltInBarBits);
    addView(bar);
    return bar;
}

void UProgressDialog::addAbortButton()
{
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 m = scheme->getMetric(UScheme::kMargin);
    const int32 b = scheme->getMetric(UScheme::kButtonHeight);
    const int32 r = getWidth() - m;
    const int32 h = getHeight();
    UView* button = scheme->createControl(UScheme::kTextButton, URect(r - 100, h - m - b, r, h - m),
                                          kProgressDialogAbort.getText(), 0,
                                          valueOf(UProcessDialogController::kAbortTag));
    if (!button) return;
    addView(button);
    abortControl = dynamic_cast<UControl*>(button);
}

void UProgressDialog::setAbortControl(UControl* control)
{
    abortControl = control;
    if (abortControl) abortControl->hide();
}

void UProgressDialog::setProgressBar(UNativeProgressBar* bar)
{
    progressBar = bar;
    applyBarStyle(styleFlags);
}

void UProgressDialog::applyBarStyle(int32 flags)
{
    if (progressBar) progressBar->setStyle(flags);
}

void UProgressDialog::setStepProgressBar(UNativeProgressBar* /*bar*/) {}

void UProgressDialog::setCancelFlag(bool* flag)
{
    if (!cancelFlag && flag)
    {
        if (abortControl)
            abortControl->show();
        else
            addAbortButton();
    }
    cancelFlag = flag;
}

void UProgressDialog::setProgress(int32 value)
{
    UValue* progress = valueOf(UProcessDialogController::kProgressTag);
    if (!progress) return;
    progress->setValue(value);
    updateTimeEstimate();
}

int32 UProgressDialog::getProgress() const
{
    UValue* progress = valueOf(UProcessDialogController::kProgressTag);
    return progress ? progress->getValue() : 0;
}

void UProgressDialog::setMinimum(int32 value)
{
    if (UValue* progress = valueOf(UProcessDialogController::kProgressTag)) progress->setMin(value);
}

void UProgressDialog::setMaximum(int32 value)
{
    if (UValue* progress = valueOf(UProcessDialogController::kProgressTag)) progress->setMax(value);
}

void UProgressDialog::setText(const char16* text)
{
    UValue* info = valueOf(UProcessDialogController::kInfoTag);
    if (!info) return;
    info->fromString(text ? text : u"");
    updateGui();
}

void UProgressDialog::setStep(int32 value)
{
    UValue* step = valueOf(UProcessDialogController::kStepProgressTag);
    if (!step) return;
    step->setValue(value);
    updateTimeEstimate();
}

int32 UProgressDialog::getStep() const
{
    UValue* step = valueOf(UProcessDialogController::kStepProgressTag);
    return step ? step->getValue() : 0;
}

void UProgressDialog::setStepMinimum(int32 value)
{
    if (UValue* step = valueOf(UProcessDialogController::kStepProgressTag)) step->setMin(value);
}

void UProgressDialog::setStepMaximum(int32 value)
{
    if (UValue* step = valueOf(UProcessDialogController::kStepProgressTag)) step->setMax(value);
}

void UProgressDialog::setStepText(const char16* text)
{
    UValue* step = valueOf(UProcessDialogController::kStepTag);
    if (!step) return;
    step->fromString(text ? text : u"");
    updateGui();
}

float UProgressDialog::fractionOf(UValue* value)
{
    if (!value) return 0.0f;
    const int64 minimum = value->getMin();
    const int64 span = int64(value->getMax()) - minimum;
    const int64 at = int64(value->getValue()) - minimum;
    if (span <= 0) return at >= span ? 1.0f : 0.0f;
    const float f = static_cast<float>(double(at) / double(span));
    if (!std::isfinite(f)) return 0.0f;
    return std::clamp(f, 0.0f, 1.0f);
}

void UProgressDialog::updateTimeEstimate()
{
    showTimeEstimate(fractionOf(valueOf(UProcessDialogController::kProgressTag)));
}

void UProgressDialog::showTimeEstimate(float fraction)
{
    const uint32 now = progressDialogNow();
    if (fraction == 0.0f)
    {
        startTime = now;
        return;
    }
    // Anything not finite or outside 0..1 would make the division below
    // meaningless (and its conversion undefined).
    float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    if (f <= 0.0f) return;
    const float elapsed = static_cast<float>(now - startTime) / 1000.0f;
    if (elapsed < 0.5f) return;
    const float raw = std::max(0.0f, elapsed / f + 0.5f - elapsed);
    uint32 remaining = raw >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32>(raw);
    if (remaining > 60)
    {
        if (f < 0.01f)
            remaining -= remaining % 10;
        else if (f < 0.03f)
            remaining -= remaining % 5;
    }
    // Smaller is shown at once; larger only past the jitter threshold.
    if (remaining == lastShown) return;
    if (remaining > lastShown && remaining - lastShown <= std::max<uint32>(5, remaining / 100)) return;
    lastShown = remaining;
    const uint32 hours = remaining / 3600;
    const uint32 minutes = (remaining % 3600) / 60;
    const uint32 seconds = remaining % 60;
    std::u16string text;
    progressDialogAppend(text, kProgressDialogEstimate.getText());
    text.push_back(u' ');
    if (hours > 0)
    {
        progressDialogAppendNumber(text, hours, false);
        progressDialogAppend(text, kProgressDialogHour.getText());
        text.push_back(u' ');
        progressDialogAppendNumber(text, minutes, true);
        progressDialogAppend(text, kProgressDialogMinutes.getText());
    }
    else if (minutes > 0)
    {
        progressDialogAppendNumber(text, minutes, false);
        progressDialogAppend(text, kProgressDialogMinutes.getText());
        text.push_back(u' ');
        progressDialogAppendNumber(text, seconds, true);
        progressDialogAppend(text, kProgressDialogSeconds.getText());
    }
    else
    {
        progressDialogAppendNumber(text, seconds, false);
        progressDialogAppend(text, kProgressDialogSeconds.getText());
    }
    if (UValue* time = valueOf(UProcessDialogController::kTimeTag))
        time->fromString(reinterpret_cast<const char16*>(text.c_str()));
}

QUIVRA_OPTIONAL_SEAM(uProgressDialogSetGuiPassSeam, "UProgressDialog::setGuiPass", "frame_gui");

UProgressDialog::GuiPass UProgressDialog::setGuiPass(GuiPass pass)
{
    uProgressDialogSetGuiPassSeam.setInstalled(pass != nullptr);
    return std::exchange(progressDialogPassHook, pass);
}

void UProgressDialog::updateGui()
{
    // A value written by what a pass handles comes back here: the pass
    // that runs already serves it.
    if (progressDialogInPass) return;
    progressDialogInPass = true;
    UController& controller = UController::instance();
    const uint32 now = progressDialogNow();
    // The passes below must not run the idle pass a second time inside one.
    const bool wasBusy = controller.setIdleBusy(true);
    // A full pass hands out input, so only while a shown dialog holds it:
    // before that (the dialog is filled in before it is shown, or never
    // shown), a key or click for another window would run its command
    // inside the operation that is starting.
    const bool inputHeld = controller.getExclusiveWindow() != nullptr;
    if (inputHeld && (now - progressDialogLastFull > kFullPassInterval || controller.getMouseButtons() != 0))
    {
        if (progressDialogPassHook)
            progressDialogPassHook(true);
        else
            progressDialogFullPass();
        progressDialogLastFull = progressDialogNow();
    }
    else if (now - progressDialogLastPartial > kLightPassInterval)
    {
        if (progressDialogPassHook)
            progressDialogPassHook(false);
        else
            progressDialogLightPass();
        progressDialogLastPartial = progressDialogNow();
    }
    controller.setIdleBusy(wasBusy);
    progressDialogInPass = false;
}

void UProgressDialog::update(CmObject* sender, int32 /*message*/)
{
    // Any change of the abort value cancels, whatever it says.
    auto* value = dynamic_cast<UValue*>(sender);
    if (!value || value->getTag() != UProcessDialogController::kAbortTag || !cancelFlag) return;
    *cancelFlag = true;
    canceled = true;
}

bool UProgressDialog::show()
{
    if (isVisible() || onDesktop) return true;
    UWindow::show();
    // The desktop's reference, given back when the window goes.
    retain();
    onDesktop = true;
    UInputRouting::enterExclusiveWindow(this);
    updateGui();
    return true;
}

bool UProgressDialog::onMouseDown(const Veltraxon::Point& where)
{
    return UView::onMouseDown(where);
}

bool UProgressDialog::onMouseUp(const Veltraxon::Point& where)
{
    return UView::onMouseUp(where);
}

bool UProgressDialog::onKeyDown(const UKeyCode& key)
{
    const bool escape = key.virtualKey == UKeyCode::kEscape || (key.virtualKey == 0 && key.character == 0x1B);
    const bool commandPeriod = key.character == u'.' && key.modifiers == UKeyCode::kCommand;
    if (cancelFlag && (escape || commandPeriod))
    {
        *cancelFlag = true;
        canceled = true;
    }
    // Consumed in every case: no key reaches another window meanwhile.
    return true;
}

bool UProgressDialog::notify(FMessage& message)
{
    // The close box's request: refused.
    if (message.isMessage("closeWindow") && !closing) return true;
    return UModalDialog::notify(message);
}

bool UProgressDialog::close()
{
    if (closing || isDisposed()) return false;
    closing = true;
    if (onDesktop) UInputRouting::leaveExclusiveWindow(this);
    // Going, the window gives back the desktop's reference of show.
    UModalDialog::close();
    // The creator's reference: the dialog ends here.
    release();
    return true;
}

// ----- UMultiStepProgressDialog -----------------------------------------------

UMultiStepProgressDialog::UMultiStepProgressDialog(const char16* title, bool* flag, int32 flags)
    : UProgressDialog(Veltraxon::Rect(0, 0, 400, 210), title ? title : kProgressDialogTitle.getText(), flag,
                      flags)
{
    if (!buildFromTemplate(kMultiStepDialogTemplate))
    {
        UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
        const int32 m = scheme->getMetric(UScheme::kMargin);
        const int32 r = getWidth() - m;
        addTextLine(Veltraxon::Rect(m, 30, r, 50), 0x2001, UProcessDialogController::kInfoTag);
        // Remembered as built: the bar keeps its 0x1.
        rememberProgressBar(addBuiltInBar(Veltraxon::Rect(m, 50, r, 75), UProcessDialogController::kProgressTag));
        if (getStyleFlags() & kTimeLine)
            addTextLine(Veltraxon::Rect(m, 85, r, 105), 1, UProcessDialogController::kTimeTag);
        addTextLine(Veltraxon::Rect(m, 110, r, 130), 1, UProcessDialogController::kStepTag);
        stepBar = addBuiltInBar(Veltraxon::Rect(m, 130, r, 155), UProcessDialogController::kStepProgressTag);
        if (getCancelFlag()) addAbortButton();
    }
    placeOnScreen();
}

void UMultiStepProgressDialog::setStepProgressBar(UNativeProgressBar* bar)
{
    stepBar = bar;
    if (stepBar) stepBar->setStyle(getStyleFlags());
}

void UMultiStepProgressDialog::updateTimeEstimate()
{
    UValue* step = valueOf(UProcessDialogController::kStepProgressTag);
    if (!step) return;
    const int32 maximum = step->getMax() == 0 ? 1 : step->getMax();
    const float share = getProgressBar() ? fractionOf(getProgressBar()->getValue()) : 0.0f;
    showTimeEstimate((static_cast<float>(step->getValue()) + share) / static_cast<float>(maximum));
}

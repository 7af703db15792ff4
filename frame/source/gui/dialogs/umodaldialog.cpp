#include "gui/dialogs/umodaldialog.h"

#include "base/controller/icontroller.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/utextbutton.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/ualignview.h"
#include "gui/layout/urowcolumn.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"

#include <utility>
#include <vector>

namespace
{

UModalDialog::Runner& installedRunner()
{
    static UModalDialog::Runner runner;
    return runner;
}

void collectControls(UView* view, std::vector<UControl*>& out)
{
    for (UView* child : view->subViews())
    {
        if (auto* control = dynamic_cast<UControl*>(child)) out.push_back(control);
        if (child->countSubViews() > 0) collectControls(child, out);
    }
}

UControl* findTagged(UView* view, int32 tag)
{
    for (UView* child : view->subViews())
    {
        if (auto* control = dynamic_cast<UControl*>(child); control && control->getTag() == tag)
            return control;
        if (child->countSubViews() > 0)
            if (UControl* found = findTagged(child, tag)) return found;
    }
    return nullptr;
}

} // namespace

uint32 UModalDialog::dialogFlags(int32 style)
{
    if (style == kBareStyle) return kBareDialogFlags;
    uint32 flags = static_cast<uint32>(style) | kDialogStyleBits;
    if (style & (1 << 28)) flags &= ~0xF0u;
    if (style & (1 << 20)) flags &= ~(1u << 18);
    return flags;
}

UModalDialog::UModalDialog(const Veltraxon::Rect& frame, int32 style, const char16* title)
    : UWindow(frame, static_cast<int32>(dialogFlags(style)), title)
{
    // The base constructor made the window before this class was complete:
    // now the platform window takes the modal kind and hints.
    createNativeWindow();
    // Not held: a current scheme that is the application scheme is restored
    // as "none", so that a later application scheme is not pinned.
    savedScheme = UScheme::getDefault();
    savedSchemeWasRole = savedScheme != UScheme::getApplicationScheme();
    if (UScheme* dialog = UScheme::getDialogScheme()) UScheme::setCurrent(dialog);
    placeOnScreen();
}

UModalDialog::UModalDialog(const UModalDialog& other) : UWindow(other), restoresScheme(false)
{
    createNativeWindow();
}

UModalDialog::~UModalDialog()
{
    setDefaultButton(nullptr);
    setInitialFocus(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    if (restoresScheme) UScheme::setCurrent(savedSchemeWasRole ? savedScheme : nullptr);
}

UScheme* UModalDialog::getScheme()
{
    return UScheme::getDialogScheme();
}

void UModalDialog::setDefaultButton(UControl* button)
{
    if (button == defaultButton) return;
    // The mark is what makes a text button draw and pulse as the default.
    if (defaultButton)
    {
        defaultButton->setDefaultButton(false);
        defaultButton->release();
    }
    defaultButton = button;
    if (defaultButton)
    {
        defaultButton->retain();
        defaultButton->setDefaultButton(true);
    }
}

void UModalDialog::setInitialFocus(UView* view)
{
    if (view == initialFocus) return;
    if (view) view->retain();
    if (initialFocus) initialFocus->release();
    initialFocus = view;
}

void UModalDialog::placeOnScreen()
{
    URect placed = getFrameRect();
    UDesktop::centerOnMainScreen(placed);
    setPosition(Veltraxon::Point(placed.left, placed.top));
}

void UModalDialog::addButtons(int32 okTag, int32 cancelTag, UPoint* rowPosition)
{
    if (IController* controller = getControllerInterface();
        controller && controller->hasProperty("hasOwnButtons"))
        return;
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 margin = scheme->getMetric(UScheme::kMargin);
    const int32 buttonHeight = scheme->getMetric(UScheme::kButtonHeight);
    const int32 buttonWidth = scheme->getMetric(2);
    const int32 width = getWidth();
    const int32 height = getHeight();

    URect strip(2 * margin, height - buttonHeight - 2 * margin, width - 2 * margin, height);
    if (getStyle() & kResizableMark) strip.right -= scheme->getMetric(6);
    if (getStyle() & kFramelessFlags)
        strip.offset(0, 2);
    else
        strip.offset(margin, margin);

    auto* row = new URowColumn(URect(0, 0, 0, buttonHeight), UViewLayouter::kHorizontal);
    row->setMargins(0, 0, margin, 0);

    auto makeButton = [&](const char16* text, const char8* name, int32 tag)
    {
        CmObject* named = findControllerValue(name);
        UValue* value = named ? static_cast<UValue*>(named) : new UValue;
        // A press reaches the dialog at once, not at the next idle pass.
        if (!named) value->setImmediateNotify(true);
        auto* button = static_cast<UControl*>(scheme->createControl(
            UScheme::kTextButton, URect(0, 0, buttonWidth, buttonHeight), text, 1, value));
        if (!named)
        {
            value->setFormatter(this, tag, false);
            value->releaseRef();
        }
        return button;
    };

    // A tag of -2 makes no button of its kind: a dialog may offer Cancel alone.
    UControl* ok = okTag == kNoCancel ? nullptr : makeButton(strOK.getText(), "ok", okTag);
    if (ok) setDefaultButton(ok);
    if (cancelTag != kNoCancel) row->addView(makeButton(strCancel.getText(), "cancel", cancelTag));
    if (ok) row->addView(ok);
    row->sizeToFit(0, 0);

    auto* align = new UAlignView(strip, UAlignView::kRight);
    align->setAttachment(kAttachLeft | kAttachRight | kAttachBottom);
    align->addView(row);
    addView(align);
    buttonRow = row;

    const int32 needed = row->getFrameRect().getWidth() + 4 * margin;
    if (getWidth() < needed)
    {
        URect grown = getFrameRect();
        grown.right = grown.left + needed;
        setFrameRect(grown, true);
    }
    if (rowPosition)
    {
        Veltraxon::Point where(0, 0);
        row->frameToWindow(where);
        *rowPosition = UPoint(where.x, where.y);
    }
}

void UModalDialog::addHelpButton(const char16* topic)
{
    if (!UController::hasHelp()) return;
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    const int32 margin = scheme->getMetric(UScheme::kMargin);
    const int32 bottom = getHeight() - margin;
    const URect rect(margin, bottom - scheme->getMetric(UScheme::kButtonHeight),
                     margin + scheme->getMetric(2), bottom);
    UView* button = scheme->createControl(UScheme::kHelpButton, rect, topic, 0, nullptr);
    if (!button) return;
    button->setAttachment(kAttachBottom);
    addView(button);
    setHelpTopic(topic);
}

UControl* UModalDialog::findControlByTag(int32 tag)
{
    return findTagged(this, tag);
}

void UModalDialog::pressControl(UControl* control, bool returnToMinimum)
{
    UValue* value = control ? control->getValue() : nullptr;
    if (!value) return;
    control->retain();
    value->retain();
    value->editValue(value->getMax());
    if (returnToMinimum) value->setValue(value->getMin());
    value->releaseRef();
    control->release();
}

bool UModalDialog::onKeyDown(const UKeyCode& key)
{
    // A key comes with its virtual key when the display knows the key's
    // place, else with its character alone.
    const auto is = [&key](uint8 virtualKey, char16 character)
    { return key.virtualKey == virtualKey || (key.virtualKey == 0 && key.character == character); };
    if (defaultButton && (is(UKeyCode::kReturn, u'\r') || is(UKeyCode::kEnter, 0x03)))
    {
        pressControl(defaultButton, false);
        return true;
    }
    // Control turns a typed "w" into its control character.
    const bool commandKey = key.modifiers == UKeyCode::kCommand &&
                            (key.character == u'.' || key.character == u'w' || key.character == u'W' ||
                             key.character == 0x17 || key.virtualKey == UKeyCode::kLetterOffset + 'W');
    if (is(UKeyCode::kEscape, 0x1B) || commandKey)
    {
        retain();
        close();
        release();
        return true;
    }
    std::vector<UControl*> controls;
    collectControls(this, controls);
    for (UControl* control : controls)
    {
        UKeyCode shortcut;
        if (!control->getShortcut(shortcut) || shortcut.isEmpty()) continue;
        if (!(shortcut.normalized() == key.normalized())) continue;
        pressControl(control, true);
        return true;
    }
    return UWindow::onKeyDown(key);
}

void UModalDialog::update(CmObject* sender, int32 message)
{
    if (IController* controller = getControllerInterface())
    {
        CmObject* object = nullptr;
        // The object face comes without a reference.
        if (controller->queryInterface(CmObject::iid, reinterpret_cast<void**>(&object)) ==
                Veltraxon::kResultOk &&
            object && object != this)
            object->update(sender, message);
    }
}

bool UModalDialog::close()
{
    retain();
    const bool closed = UWindow::close();
    // The window's dispose ends its loop already, without an answer.
    if (closed)
    {
        closedByClose = true;
        UController::instance().endModal(this, modalAnswer);
    }
    release();
    return closed;
}

bool UModalDialog::runLoopPass()
{
    UController& controller = UController::instance();
    // A termination signal ends the dialog as cancelled, as a quit request does.
    UPlatformController::pollTerminationSignals();
    if (isDisposed() || controller.isQuitRequested()) return false;
    // Headless nothing more can come once the queue is empty: give up
    // instead of spinning.
    const bool headless = UPlatformDisplay::get().getNativeWindow(getPlatformWindow()) == 0;
    if (UCarbonEventHandler::runModalPass(headless ? -1 : 50'000) == Platform::WaitResult::kNoInput)
        return false;
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    return true;
}

int32 UModalDialog::runModal()
{
    runs++;
    retain();
    UController& controller = UController::instance();
    if (!(getStyle() & kKeepsPosition)) placeOnScreen();
    CmObject* previousModal = controller.getModalWindow();
    const bool onDesktop = UDesktop::getPlane(this) >= 0;
    if (!onDesktop)
    {
        retain(); // the desktop's, given back by dispose or below
        UDesktop::addWindow(this, UDesktop::kModalPlane);
    }
    controller.setModalWindow(this);
    // Given the keys back when the dialog ends, if it is still shown.
    UWindow* previousActive = UDesktop::getActiveWindow();
    if (previousActive == this) previousActive = nullptr;
    if (previousActive) previousActive->retain();
    show();
    // Keys go to the dialog the user has to answer, also without a window
    // manager to hand it the focus.
    bringToFront();
    // A pop-up that holds pointer and keys (a menu open when a timer's action
    // opened the dialog) lets them go: the dialog could take no input else.
    Platform::Display& display = UPlatformDisplay::get();
    if (display.getGrabbedWindow() != 0 && display.getGrabbedWindow() != getPlatformWindow())
        display.releaseInput();
    // Its field takes them: a view of another window keeps the focus
    // otherwise, and the keys typed into the dialog reach none of its views.
    auto* previousFocus = static_cast<UView*>(controller.getFocusView());
    if (previousFocus && previousFocus->getWindow() == this) previousFocus = nullptr;
    if (previousFocus) previousFocus->retain();
    if (initialFocus && initialFocus->getWindow() == this) setFocus(initialFocus);
    // A dialog opened from inside a click would otherwise take no clicks:
    // presses on other windows are ignored while a window handles one.
    const bool wasInactive = controller.setInactive(false);
    int32 answer = 0;
    if (const Runner& runner = installedRunner())
    {
        // The runner plays the user inside the modal level.
        controller.runModal([&] { return answer = runner(*this); });
    }
    else
    {
        closedByClose = false;
        answer = controller.runModalLoop(this, [this] { return runLoopPass(); });
        if (closedByClose) answer = modalAnswer;
    }
    if (wasInactive) controller.setInactive(true);
    // The view that had the keys before gets them back, unless the dialog
    // left the focus elsewhere.
    if (previousFocus)
    {
        auto* focus = static_cast<UView*>(controller.getFocusView());
        UWindow* home = previousFocus->getWindow();
        if ((!focus || focus->getWindow() == this || focus->getWindow() == nullptr) && home && home != this &&
            !home->isDisposed() && previousFocus->isVisible())
            home->setFocus(previousFocus);
        previousFocus->release();
    }
    if (!isDisposed()) hide();
    if (!onDesktop) UDesktop::removeWindow(this);
    controller.setModalWindow(previousModal);
    if (previousActive)
    {
        if (UDesktop::getPlane(previousActive) >= 0 && previousActive->isVisible())
            previousActive->bringToFront();
        previousActive->release();
    }
    release();
    return answer;
}

QUIVRA_OPTIONAL_SEAM(uModalDialogSetRunnerSeam, "UModalDialog::setRunner", "frame_gui");

UModalDialog::Runner UModalDialog::setRunner(Runner runner)
{
    uModalDialogSetRunnerSeam.setInstalled(runner != nullptr);
    return std::exchange(installedRunner(), std::move(runner));
}

/*
 * Wraps a view in a modal dialog with a row of buttons, runs it and reports whether the user
 * confirmed. Both static runModal forms make the dialog on the heap, pass it to runDialog, read
 * the cancelled flag and only then release the object. That flag starts out true and is cleared on
 * confirmation, so a dialog closed some other way counts as cancelled. Button presses arrive in
 * update as value changes. The template form also switches the current scheme for the length of
 * the run.
 */
#include "gui/dialogs/ustandarddialog.h"

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/uidescription.h"
#include "gui/layout/urowcolumn.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"

#include <algorithm>

namespace
{

// Null stands for both a missing view and an empty title, so the base class gets one kind of "no
// title".
const char16* contentTitle(UView* content)
{
    return content && !content->getTitle().isEmpty() ? content->getTitle().text16() : nullptr;
}

} // namespace

UStandardDialog::UStandardDialog(UView* view, int32 style, bool canCancel, const char16* title,
                                 const char16* helpTopic, IController* controller)
    : UModalDialog(view ? view->getFrameRect() : URect(0, 0, 200, 100), style,
                   title && *title ? title : contentTitle(view)),
      cancellable(canCancel), content(view), requestedStyle(style)
{
    if (controller) setController(controller);
    UScheme* scheme = getScheme() ? getScheme() : UScheme::getDefault();
    int32 m = scheme->getMetric(UScheme::kMargin);
    int32 b = scheme->getMetric(UScheme::kButtonHeight);
    const int32 w = scheme->getMetric(2);
    // A frameless dialog reserves neither margin nor button height, so its content starts right at
    // the corner.
    if (getStyle() & kFramelessFlags) m = b = 0;
    // The content keeps its size while the dialog grows around it.
    setNoChildLayout(true);
    if (content)
    {
        URect frame(0, 0, content->getFrameRect().getWidth(), content->getFrameRect().getHeight());
        frame.offset(m, m);
        content->setFrameRect(frame, false);
        content->setAttachment(kAttachAll);
        addView(content);
        // The content was moved in by one margin; this leaves one more beside it, and the button
        // height plus two margins below. With a margin of 10 and buttons 20 high that is 10 and
        // 40.
        sizeToFit(m, b + 2 * m);
    }
    const bool help = helpTopic && *helpTopic;
    const int32 buttons = 1 + (canCancel ? 1 : 0) + (help ? 1 : 0);
    // There is a gap before, between and after the buttons: three buttons 80 wide with margins of
    // 10 need 3 * 80 + 4 * 10 = 280.
    const int32 least = buttons * w + (buttons + 1) * m;
    if (getWidth() < least)
    {
        URect grown = getFrameRect();
        grown.right = grown.left + least;
        setFrameRect(grown, false);
    }
    setNoChildLayout(false);
    addButtons(kOkTag, canCancel ? kCancelTag : kNoCancel);
    if (help) addHelpButton(helpTopic);
    if (content) setWindowName(content->className());
    // Set last, because the size reached by now, after fitting and widening, becomes the minimum.
    setSizeLimits(URect(getWidth(), getHeight(), 0x7FFFFFFF, 0x7FFFFFFF));
}

bool UStandardDialog::notify(FMessage& message)
{
    if (message.isMessage("modal ok"))
    {
        cancelled = false;
        return true;
    }
    if (message.isMessage("modal cancel"))
    {
        cancelled = true;
        return true;
    }
    return UWindow::notify(message);
}

void UStandardDialog::pressOk()
{
    if (UControl* ok = findControlByTag(kOkTag)) pressControl(ok, false);
}

void UStandardDialog::update(CmObject* sender, int32 message)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    if (!value || value->getValue() <= 0)
    {
        UModalDialog::update(sender, message);
        return;
    }
    if (value->getTag() == kOkTag)
    {
        // Reset before the controller is asked, so that OK can be pressed again when the answer
        // keeps the dialog open. The zero itself takes the branch above.
        value->setValue(0);
        if (IController* controller = getControllerInterface())
        {
            auto* apply = new FMessage("modal apply");
            const tresult answer = controller->handleMessage(apply);
            apply->releaseRef();
            // Leaves cancelled as it was: a refused OK is not a confirmation.
            if (answer == -1) return;
        }
        cancelled = false;
        setModalAnswer(1);
        close();
    }
    else if (value->getTag() == kCancelTag)
    {
        value->setValue(0);
        // No flag is set here, since cancelled already holds true unless something confirmed
        // earlier.
        close();
    }
    else
        UModalDialog::update(sender, message);
}

bool UStandardDialog::attached(UView* parentView)
{
    const bool result = UModalDialog::attached(parentView);
    if (UControl* button = getDefaultButton())
        if (auto* row = dynamic_cast<URowColumn*>(button->getParent())) row->moveViewToBack(button);
    return result;
}

void UStandardDialog::runDialog(UStandardDialog& dialog)
{
    if (!(dialog.getStyle() & kKeepsPosition)) dialog.placeOnScreen();
    dialog.UModalDialog::runModal();
    // Disposed but not released: the caller still reads the answer from the object.
    if (!dialog.isDisposed()) dialog.dispose();
}

bool UStandardDialog::runModal(UView* content, int32 style, bool canCancel, const char16* title)
{
    auto* dialog = new UStandardDialog(content, style, canCancel, title, nullptr, nullptr);
    runDialog(*dialog);
    const bool answer = canCancel ? !dialog->isCancelled() : true;
    dialog->release();
    return answer;
}

bool UStandardDialog::runModal(const char8* name, IController* controller, int32 style, const char16* title,
                               UIWizard* wizard, const char8* windowName, UScheme* scheme)
{
    if (!wizard) wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    if (!scheme) scheme = UScheme::getDialogScheme();
    UScheme* remembered = UScheme::getDefault();
    // When the default is just the application scheme, restore clears the current scheme with null
    // instead of setting that scheme explicitly.
    const bool rememberedRole = remembered != UScheme::getApplicationScheme();
    UScheme::setCurrent(scheme);
    auto restore = [&] { UScheme::setCurrent(rememberedRole ? remembered : nullptr); };

    UView* view = name ? wizard->createView(name, controller) : nullptr;
    if (!view)
    {
        // The scheme was switched before the view was built, so this early exit has to put it back
        // too.
        restore();
        return false;
    }
    bool canCancel = false;
    Veltraxon::String helpTopic;
    // The caller's title wins, then the template's; if both are empty, the constructor falls back
    // to the content's own.
    Veltraxon::String shownTitle(title ? title : u"");
    URect sizeLimit;
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    if (FTemplateNode* node = description && name ? description->findTemplate(name) : nullptr)
    {
        canCancel = (node->getButtons() & FTemplateNode::kCancelButton) != 0;
        if (!node->getHelp().empty()) helpTopic.assign(node->getHelp().c_str());
        if (shownTitle.isEmpty()) shownTitle = node->getTitle();
        if (style == 0) style = node->getWindowStyle();
        sizeLimit = node->getSizeLimit();
    }
    auto* dialog =
        new UStandardDialog(view, style, canCancel, shownTitle.isEmpty() ? nullptr : shownTitle.text16(),
                            helpTopic.isEmpty() ? nullptr : helpTopic.text16(), controller);
    dialog->templateName = name ? name : "";
    dialog->setWindowName(windowName ? windowName : dialog->templateName.c_str());
    if (!dialog->getDefaultButton())
    {
        // A control of the template that declares itself the default.
        (void)0;
    }
    // Replaces the limits that the constructor derived from the dialog's size.
    if (!sizeLimit.isEmpty()) dialog->setSizeLimits(sizeLimit);
    runDialog(*dialog);
    const bool answer = canCancel ? !dialog->isCancelled() : true;
    // Detached before the release, so that the dialog goes without its controller.
    dialog->setController(static_cast<IController*>(nullptr));
    // The dialog puts back the scheme current at its construction (this
    // run's) when it goes: the caller's comes back after it.
    dialog->release();
    restore();
    return answer;
}

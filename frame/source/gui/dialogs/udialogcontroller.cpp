/*
 * Builds a modal dialog around a template's view, runs it and keeps the answer. runDialog creates
 * the window, sizes it to the view, adds the buttons the template asks for and blocks until the
 * dialog is closed; the window pointer is valid only during that time. Value changes arrive in
 * update, which ends the dialog for the standard buttons and passes the controller's own values to
 * valueChanged by index. The setQuietly methods change a value without that round trip.
 */
#include "gui/dialogs/udialogcontroller.h"

#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"

#include <algorithm>

namespace
{

FTemplateNode* templateOf(const std::string& name)
{
    if (name.empty()) return nullptr;
    // The current wizard comes first, then the global one. createView chooses in the same order,
    // so that a template found here is also the one built there.
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    return description ? description->findTemplate(name.c_str()) : nullptr;
}

} // namespace

UDialogController::UDialogController(const char8* name, CmObject* owner, UScheme* ownScheme)
    : templateName(name ? name : ""), parent(owner), scheme(ownScheme)
{
}

// The values and a running dialog are not carried over: a copy starts without them and has to add
// its own values.
UDialogController::UDialogController(const UDialogController& other)
    : FController(other), templateName(other.templateName), parent(other.parent), scheme(other.scheme)
{
}

UValue* UDialogController::findValue(const char8* name)
{
    return values.findValue(name);
}

bool UDialogController::hasTemplate() const
{
    return templateOf(templateName) != nullptr;
}

UView* UDialogController::createView()
{
    if (templateName.empty()) return nullptr;
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    return wizard ? wizard->createView(templateName.c_str(), this) : nullptr;
}

UControl* UDialogController::findControl(UView* view, int32 tag)
{
    if (!view) return nullptr;
    // Searches depth first, a child before its own children, and the first match wins. The view
    // passed in is not tested itself.
    for (UView* child : view->subViews())
    {
        if (child->isA("UControl") && static_cast<UControl*>(child)->getTag() == tag)
            return static_cast<UControl*>(child);
        if (UControl* below = findControl(child, tag)) return below;
    }
    return nullptr;
}

void UDialogController::runDialog(int32 style, const char16* givenTitle)
{
    title.assign(givenTitle && *givenTitle ? givenTitle : u"");
    closed = false;
    dialog = nullptr;
    lastAnswer = UModalDialog::kCancelTag;
    // A template the description does not know would give a dialog with no
    // way out: nothing runs, as without a name.
    FTemplateNode* node = templateOf(templateName);
    if (!node) return;

    // The dialog's scheme is made current only while the window is built. If the default was the
    // application's scheme, null is set afterwards instead of a fixed scheme; both the early
    // return and the normal path must restore it.
    UScheme* dialogScheme = UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
    UScheme* remembered = UScheme::getDefault();
    const bool rememberedRole = remembered != UScheme::getApplicationScheme();
    UScheme::setCurrent(dialogScheme);
    UView* view = createView();
    if (!view)
    {
        UScheme::setCurrent(rememberedRole ? remembered : nullptr);
        return;
    }
    if (scheme && view->isA("UBaseView")) static_cast<UBaseView*>(view)->setScheme(scheme);
    if (title.isEmpty()) title.assign(templateName.c_str());
    title.toWideString();

    auto* modal = new UModalDialog(URect(), style, title.text16());
    dialog = modal;
    modal->setWindowName(templateName.c_str());
    modal->setController(static_cast<IController*>(this));
    const int32 margin = dialogScheme->getMetric(UScheme::kMargin);

    // The dialog fits the view with the margin on every side.
    const int32 viewWidth = view->getFrameRect().getWidth();
    const int32 viewHeight = view->getFrameRect().getHeight();
    view->setFrameRect(URect(margin, margin, margin + viewWidth, margin + viewHeight), false);
    // Child layout stays off until the window has its final size. Otherwise the view, attached on
    // all sides, would be stretched by the resize that makes room for the button row.
    modal->setNoChildLayout(true);
    modal->addView(view);
    int32 width = viewWidth + 2 * margin;
    int32 height = viewHeight + 2 * margin;
    view->setAttachment(static_cast<uint16>(UView::kAttachAll));
    if (style & UWindow::kResizable) modal->setSizeLimits(URect(viewWidth, viewHeight, 0, 0));

    const bool ok = (node->getButtons() & FTemplateNode::kOkButton) != 0;
    const bool cancel = (node->getButtons() & FTemplateNode::kCancelButton) != 0;
    const bool help = !node->getHelp().empty();
    const int32 buttons = (ok ? 1 : 0) + (cancel ? 1 : 0) + (help ? 1 : 0);
    if (buttons > 0)
    {
        // Room for one button row below the view. With a margin of 10, a button width of 80 and
        // three buttons, the row needs 3 * 80 + 4 * 10 = 280, so a view 100 wide, which alone
        // gives 120, ends in a window 280 wide.
        height += dialogScheme->getMetric(UScheme::kButtonHeight) + 2 * margin;
        width = std::max(width, dialogScheme->getMetric(2) * buttons + (buttons + 1) * margin);
    }
    modal->setFrameRect(URect(0, 0, width, height), false);
    modal->setNoChildLayout(false);
    // Cancel alone still gets its button, so that the dialog can be left.
    if (ok || cancel)
        modal->addButtons(ok ? UModalDialog::kOkTag : UModalDialog::kNoCancel,
                          cancel ? UModalDialog::kCancelTag : UModalDialog::kNoCancel);
    if (help)
    {
        Veltraxon::String topic(node->getHelp().c_str());
        topic.toWideString();
        modal->addHelpButton(topic.text16());
    }
    const int32 tag = getDefaultControlTag();
    // Looks for another default button only when the tag is not that of the OK button just added;
    // a negative tag means none.
    if (!(ok && tag == UModalDialog::kOkTag) && tag >= 0)
        if (UControl* control = findControl(view, tag)) modal->setDefaultButton(control);

    modal->centerOnScreen();
    // Restored before the modal loop, so that whatever runs during the dialog sees the previous
    // scheme.
    UScheme::setCurrent(rememberedRole ? remembered : nullptr);
    modal->runModal();
    // The answer has to be read before the release. The controller is detached and the pointer
    // cleared first, so neither side refers to the other afterwards.
    lastAnswer = modal->getModalAnswer();
    modal->setController(static_cast<IController*>(nullptr));
    dialog = nullptr;
    modal->release();
}

tresult UDialogController::runModal(int32 style, const char16* givenTitle)
{
    lastAnswer = UModalDialog::kCancelTag;
    runDialog(style, givenTitle);
    // A dialog that never ran counts as cancelled and gives kResultFalse.
    return lastAnswer == UModalDialog::kOkTag ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

void UDialogController::closeDialog()
{
    // Does nothing unless a dialog is running, so it can be called at any time; runDialog itself
    // does the release after the loop ends.
    if (dialog && !dialog->isDisposed()) dialog->close();
}

void UDialogController::close()
{
    closed = true;
    closeDialog();
}

int32 UDialogController::addValue(UValue* value, const char8* name)
{
    // Taken before the value is added, so it is the position the value will get. It also serves as
    // its tag, which indexOf answers and update uses for the lookup.
    const int32 index = countValues();
    if (!value) return -1;
    // Names stay unique here: dialogs find their values by name.
    if (!name || findValue(name))
    {
        // The call takes over the caller's reference even when it fails, so the caller must not
        // release a refused value again.
        value->releaseRef();
        return -1;
    }
    values.addValue(value, nullptr, index, name);
    // The dialog hears every change of its values, not only edits.
    value->setFormatter(this, index, false);
    return index;
}

int32 UDialogController::indexOf(const char8* name) const
{
    UValue* value = const_cast<UValueContainer&>(values).findValue(name);
    return value ? value->getTag() : -1;
}

void UDialogController::update(CmObject* sender, int32 code)
{
    if (code != UValue::kChanged || !sender || !sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    // The standard buttons report to the dialog, which passes them on here.
    if (dialog && value->getOwner() == dialog)
    {
        // A button counts as pressed only at its maximum; the change back to a lower value is
        // ignored.
        if (value->getValue() < value->getMax()) return;
        // Only OK records an answer here. Cancel closes the dialog and leaves the answer it
        // already had.
        if (value->getTag() == UModalDialog::kOkTag) dialog->setModalAnswer(UModalDialog::kOkTag);
        if (value->getTag() == UModalDialog::kOkTag || value->getTag() == UModalDialog::kCancelTag)
            dialog->close();
        return;
    }
    // Accepts a value only if this controller owns it and it sits at the index its tag names, so
    // that valueChanged gets a matching pair.
    if (value->getOwner() != this || getValueAt(value->getTag()) != value) return;
    valueChanged(value->getTag(), value);
}

void UDialogController::setQuietly(UValue* value, int32 number)
{
    if (!value) return;
    // The earlier state is put back instead of simply switching notices on, so a value that was
    // already silent stays silent.
    const bool notify = value->isNotifyEnabled();
    value->enableNotify(false);
    value->setValue(number);
    value->enableNotify(notify);
}

void UDialogController::setQuietly(UValue* value, float number)
{
    // The type is checked before the cast; a value of another class is left unchanged.
    if (!value || !value->isA("UFloatValue")) return;
    const bool notify = value->isNotifyEnabled();
    value->enableNotify(false);
    static_cast<UFloatValue*>(value)->setFloat(number);
    value->enableNotify(notify);
}

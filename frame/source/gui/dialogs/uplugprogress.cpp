#include "gui/dialogs/uplugprogress.h"

#include "base/notify/fhostclasses.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/unativeprogressbar.h"
#include "gui/dialogs/uprogressdialog.h"

namespace
{

const bool plugProgressRegistered = (FHostClasses::addRegistrar(&UPlugProgress::registerHostClass), true);

} // namespace

UPlugProgress::~UPlugProgress()
{
    if (dialog) dialog->close();
}

Veltraxon::FUnknown* UPlugProgress::create()
{
    return static_cast<Veltraxon::IProgress*>(new UPlugProgress);
}

void UPlugProgress::registerHostClass()
{
    FHostClasses::registerClass(Veltraxon::IProgress::iid, &UPlugProgress::create);
}

tresult UPlugProgress::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IProgress::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IProgress*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

tresult UPlugProgress::check() const
{
    if (!UController::isMainThread()) return kRefused;
    return dialog ? kDone : kNoDialog;
}

tresult UPlugProgress::start(int32 kind, const char16* title, bool* cancelFlag)
{
    if (!UController::isMainThread()) return kRefused;
    if (UController::instance().isQuitRequested() || dialog) return kRefused;
    switch (kind)
    {
    case kWithTimeLine:
        dialog = new UProgressDialog(title, cancelFlag, UProgressDialog::kTimeLine);
        break;
    case kBusy:
        dialog = new UProgressDialog(title, cancelFlag, UProgressDialog::kIndeterminate);
        break;
    case kMultiStep:
        dialog = new UMultiStepProgressDialog(title, cancelFlag, 0);
        break;
    default:
        return kNotApplicable;
    }
    multiStep = kind == kMultiStep;
    return kDone;
}

tresult UPlugProgress::setMinimum(int32 value)
{
    if (const tresult state = check(); state != kDone) return state;
    if (multiStep)
        dialog->setStepMinimum(value);
    else
        dialog->setMinimum(value);
    return kDone;
}

tresult UPlugProgress::setMaximum(int32 value)
{
    if (const tresult state = check(); state != kDone) return state;
    if (multiStep)
        dialog->setStepMaximum(value);
    else
        dialog->setMaximum(value);
    return kDone;
}

tresult UPlugProgress::setValue(int32 value)
{
    if (const tresult state = check(); state != kDone) return state;
    // Both write the level's value, then the dialog's estimate.
    if (multiStep)
        dialog->setStep(value);
    else
        dialog->setProgress(value);
    return kDone;
}

tresult UPlugProgress::setText(const char16* text)
{
    if (const tresult state = check(); state != kDone) return state;
    if (multiStep)
        dialog->setStepText(text);
    else
        dialog->setText(text);
    return kDone;
}

tresult UPlugProgress::setSubMaximum(int32 value)
{
    if (const tresult state = check(); state != kDone) return state;
    if (!multiStep) return kNotApplicable;
    dialog->setMaximum(value);
    return kDone;
}

tresult UPlugProgress::advance(int32 delta)
{
    if (const tresult state = check(); state != kDone) return state;
    // Always the detail level, whatever the kind.
    UNativeProgressBar* bar = dialog->getProgressBar();
    const int32 current = bar && bar->getValue() ? bar->getValue()->getValue() : 0;
    dialog->setProgress(current + delta);
    return kDone;
}

tresult UPlugProgress::setSubText(const char16* text)
{
    if (const tresult state = check(); state != kDone) return state;
    if (!multiStep) return kNotApplicable;
    dialog->setText(text);
    return kDone;
}

tresult UPlugProgress::show()
{
    if (const tresult state = check(); state != kDone) return state;
    dialog->show();
    return kDone;
}

tresult UPlugProgress::finish()
{
    if (const tresult state = check(); state != kDone) return state;
    UProgressDialog* ending = dialog;
    dialog = nullptr;
    ending->close();
    return kDone;
}

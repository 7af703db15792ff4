/*
 * Binds named values to a dialog and turns their change notices into valueChanged calls by index.
 * A value's index is also its tag, which update uses to find it again, so the two must stay equal.
 * runModal returns once the dialog has ended, and close ends it from inside the run.
 */
#include "gui/guistubs/udialogcontroller.h"

#include "base/guistubs/ucontroller.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "gui/dialogs/ustandarddialog.h"

UDialogController::UDialogController(const char8* descriptionName, CmObject* parent)
    : descriptionName(descriptionName ? descriptionName : ""), parent(parent)
{
}

int32 UDialogController::addValue(UValue* value, const char8* name)
{
    // The count before adding is the new value's index: the third value gets 2.
    const int32 index = countValues();
    if (!value) return -1;
    // Names stay unique here: dialogs find their values by name.
    if (!name || findValue(name))
    {
        // The caller's reference was handed over, so a refused value is released here and must not
        // be used afterwards.
        value->releaseRef();
        return -1;
    }
    UValueContainer::addValue(value, nullptr, index, name);
    // The dialog hears every change of its values, not only edits.
    value->setFormatter(this, index, false);
    return index;
}

int32 UDialogController::indexOf(const char8* name) const
{
    UValue* value = const_cast<UDialogController*>(this)->findValue(name);
    return value ? value->getTag() : -1;
}

tresult UDialogController::runModal(int32 flags, const char16* newTitle)
{
    title.assign(newTitle ? newTitle : u"");
    // Clears the mark of an earlier close, so the same controller can run again.
    closed = false;
    running = true;
    const bool confirmed = UStandardDialog::runModal(getDescriptionName(), this, flags);
    running = false;
    return confirmed ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
}

void UDialogController::close()
{
    closed = true;
    // Outside a run only the mark is set, and the next runModal clears it.
    if (!running) return;
    // The run's window is the modal window this controller drives; one
    // shown over it (an alert) keeps it until that one is gone.
    auto* dialog = dynamic_cast<UModalDialog*>(UController::instance().getModalWindow());
    if (dialog && !dialog->isDisposed() && dialog->getControllerInterface() == static_cast<IController*>(this))
        dialog->close();
}

void UDialogController::update(CmObject* sender, int32 code)
{
    if (code != UValue::kChanged || !sender || !sender->isA("UValue")) return;
    auto* value = static_cast<UValue*>(sender);
    // The tag counts only when this controller owns the value and holds that same object at that
    // index; otherwise valueChanged could get the index of another value.
    if (value->getOwner() != this || getValueAt(value->getTag()) != value) return;
    valueChanged(value->getTag(), value);
}

void UDialogController::setQuietly(UValue* value, int32 number)
{
    if (!value) return;
    // The earlier state is put back rather than notices simply switched on, so a value that was
    // already quiet stays quiet.
    const bool notify = value->isNotifyEnabled();
    value->enableNotify(false);
    value->setValue(number);
    value->enableNotify(notify);
}

void UDialogController::setQuietly(UValue* value, float number)
{
    // A value that is null or not a float value is left unchanged, which also keeps the cast below
    // valid.
    if (!value || !value->isA("UFloatValue")) return;
    const bool notify = value->isNotifyEnabled();
    value->enableNotify(false);
    static_cast<UFloatValue*>(value)->setFloat(number);
    value->enableNotify(notify);
}

#pragma once
// The process dialog's test parts: an editor view that answers "ValueTest"
// and "CanClose" as told and counts them, and presses of the dialog's
// controls as the user makes them.

#include "audio/process/paudioprocessdialog.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace ProcessDialogTesting
{

class EditorView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(EditorView, UView)

    explicit EditorView(const char16* title = u"Gain") : UView(URect(0, 0, 220, 90)) { setTitle(title); }
    bool notify(FMessage& message) override
    {
        if (message.isMessage("ValueTest"))
        {
            if (!UController::isMainThread()) offGuiThread.store(true);
            valueTests.fetch_add(1);
            if (valueTestAnswer != 0) message.setInt("Answer", valueTestAnswer);
            return true;
        }
        if (message.isMessage("CanClose"))
        {
            canCloses.fetch_add(1);
            return true;
        }
        return UView::notify(message);
    }

    std::atomic<int32> valueTestAnswer{0};
    std::atomic<int32> valueTests{0};
    std::atomic<int32> canCloses{0};
    // A view is the GUI thread's: any other thread that reaches it is a fault.
    std::atomic<bool> offGuiThread{false};
};

// A button press: the value to its maximum, then back.
inline void press(PAudioProcessDialog& dialog, int32 tag)
{
    UControl* button = dialog.findControlByTag(tag);
    ASSERT_NE(button, nullptr) << tag;
    UValue* value = button->getValue();
    value->editValue(value->getMax());
    value->setValue(value->getMin());
}

inline std::u16string titleOf(PAudioProcessDialog& dialog, int32 tag)
{
    UControl* control = dialog.findControlByTag(tag);
    if (!control) return u"(none)";
    const char16* text = control->getTitle().text16();
    return text ? text : u"";
}

} // namespace ProcessDialogTesting

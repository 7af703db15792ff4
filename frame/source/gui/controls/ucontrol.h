#pragma once
// The base of every control: a view bound to one value. The control is a
// dependent of its value, follows the value's enabled state and redraws when
// it changes (message 1); when the value goes (message 2) the control falls
// back to a fresh 0..100 value. The base moves the value only for the mouse
// wheel ("Wheel") and the reset click; tracking a drag belongs to the derived
// controls.
//
// The scheme's control maker makes controls of a kind (`kCheckBox`); other
// controls have kind 0.

#include "base/strings/vstring.h"
#include "gui/views/uview.h"

class UValue;
class UKeyCode;

namespace Veltraxon
{

// What a formatter answers when it wants to hear that the user touched a
// value (a mixer channel starts an edit of the parameter behind it).
class IValueTouch : public FUnknown
{
public:
    // `value` is the value's value interface (no reference is passed);
    // `modifiers` the modifier keys held.
    virtual void valueTouched(FUnknown* value, int32 modifiers) = 0;

    static const FUID iid;

protected:
    ~IValueTouch() = default;
};

} // namespace Veltraxon

class UControl : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(UControl, UView)

    // Control kinds of the scheme's control maker.
    static constexpr int32 kCheckBox = 2;
    static constexpr int32 kRadioButton = 3;

    // A new integer value min..max set to `value`.
    UControl(const Veltraxon::Rect& frame, const char16* title, int32 value, int32 min, int32 max);
    // As above, with a default that the reset click restores.
    UControl(const Veltraxon::Rect& frame, const char16* title, int32 value, int32 min, int32 max,
             int32 defaultValue);
    // The given value with a reference added; null binds a new 0..100 value.
    UControl(const Veltraxon::Rect& frame, const char16* title, UValue* value);
    // As above, with a kind for the scheme's control maker.
    UControl(int32 kind, const URect& rect, UValue* value, const char16* title);
    // An empty view with a 0..100 value that it does not follow until
    // setValue binds one.
    UControl();
    // Shares the value.
    UControl(const UControl& other);
    UControl& operator=(const UControl&) = delete;
    ~UControl() override;

    // The value's change (1) and destruction (2).
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // "Wheel"; nothing else is handled.
    bool notify(FMessage& message) override;
    void getToolTip(Veltraxon::String& out, const Veltraxon::Point& where) override;
    // The value in words: the title, the formatter's "Get Value Name" or the
    // tool tip. False without a value, or with `onlyIfShown` for a control
    // that does not show its value in tool tips.
    bool getValueDescription(const Veltraxon::Point& where, bool onlyIfShown, UValue*& value,
                             Veltraxon::String& text) override;

    // Virtual operations, in slot order.
    virtual void setValue(UValue* value);
    virtual void setAutoRepeat(bool) {}
    virtual bool isAutoRepeat() { return false; }
    virtual void setIntValue(int32 number);
    virtual int32 getIntValue();
    virtual int32 getMin();
    virtual void setMin(int32 number);
    virtual int32 getMax();
    virtual void setMax(int32 number);
    virtual int32 bound(int32 number);
    virtual void setControlEnabled(bool state);
    virtual bool isControlEnabled();
    virtual void setFormatter(CmObject* formatter, int32 tag);
    virtual void setTag(int32 tag);
    virtual int32 getTag();
    virtual bool showsValueInToolTip() { return true; }
    virtual bool getShortcut(UKeyCode&) { return false; }
    // The dialog's default-button protocol; only push buttons take part.
    virtual void setDefaultButton(bool) {}
    virtual bool isDefaultButton() { return false; }

    // No reference added.
    UValue* getValue() const { return value; }
    int32 getKind() const { return kind; }
    // Resets the value to its default when the click being handled is made
    // with the primary button alone and exactly the modifiers assigned to
    // "Reset to Default Value" (group "Controls"); the result of the reset.
    // The edit-modifier group "Controls" ("Reset to Default Value" on
    // Command), registered once by the start-up record "UControl".
    static bool registerEditModifiers();
    bool handleResetClick();
    // Asks the nearest enclosing "UBaseView" that can to make its controller
    // the window's active one.
    bool activateController();
    // Tells the value's formatter, when it answers IValueTouch, that the user
    // touched the value (switches call it when pressed).
    void announceValueTouch();

protected:
    // The scheme's controls tell their kind.
    void setKind(int32 newKind) { kind = newKind; }

private:
    void bind(UValue* newValue);
    void unbind();

    UValue* value = nullptr;
    int32 kind = 0;
};

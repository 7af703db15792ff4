#pragma once
// The key command editor's key field: the next key stroke it gets becomes its
// key, shown in the display form ("Ctrl+Shift+A"); the keys the dialog
// itself needs (focus travel, paging, help) and modifier keys alone pass on.
// While it has the focus it shows inverted, text and background colours
// swapped, and it takes its keys before the menus do: a key that is some
// command's key equivalent is what the user wants to see or assign here.

#include "gui/commands/ukeycode.h"
#include "gui/controller/iinputhooks.h"
#include "gui/text/utextdisplay.h"

class UKeyCodeEdit : public UTextDisplay
{
    CM_DECLARE_CLASS_NO_RECORD(UKeyCodeEdit, UTextDisplay)

    UKeyCodeEdit(const Veltraxon::Rect& frame, int32 style);
    // The key; not the focus nor its keyboard hook.
    UKeyCodeEdit(const UKeyCodeEdit& other);
    UKeyCodeEdit& operator=(const UKeyCodeEdit&) = delete;
    ~UKeyCodeEdit() override;

    const UKeyCode& getKeyCode() const { return keyCode; }
    // False for a key the field leaves to the dialog.
    static bool isCapturable(const UKeyCode& key);

    bool onKeyDown(const UKeyCode& key) override;
    void onFocusIn() override;
    void onFocusOut() override;

    // Whether the field asks for keys ahead of the windows (while focused).
    bool isHookingKeys() const { return hooked; }

private:
    // Asked before the windows while the field has the focus.
    class KeyHook : public IKeyboardHook
    {
    public:
        explicit KeyHook(UKeyCodeEdit& field) : field(field) {}
        Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
        {
            *obj = nullptr;
            return Veltraxon::kNoInterface;
        }
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }
        bool onKeyDown(const UKeyCode& key) override { return field.onKeyDown(key); }
        bool onKeyUp(const UKeyCode&) override { return false; }

    private:
        UKeyCodeEdit& field;
    };

    void swapColors();
    void hookKeys(bool on);

    UKeyCode keyCode;
    KeyHook keyHook{*this};
    bool hooked = false;
};

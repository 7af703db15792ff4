#pragma once
// PEffectListValue, the choice of effect a channel's insert and send slots
// show: the names of the registered MIDI effect classes, "No Effect" first.
// All instances share one list, built from the component registry when it
// is first needed and again after `rebuild`. MidiEffectMenuControl is the
// option menu the GUI description makes for the element of that name.
//
// The list is built and read on the GUI thread.

#include "base/values/ustringlistvalue.h"
#include "gui/controls/uoptionmenu.h"

class FViewNode;
class IController;

class PEffectListValue : public UStringListValue
{
    CM_DECLARE_CLASS(PEffectListValue, UStringListValue)

    PEffectListValue();
    PEffectListValue(const PEffectListValue& other);
    ~PEffectListValue() override;

    // The entry at the index; empty outside the list.
    void toString(Veltraxon::String& out) const override;
    // The first entry of that name becomes the value (an edit); nothing when
    // there is none.
    void fromString(const char16* text) override;
    int32 count() const override;
    const char16* getString(int32 index) const override;

    // The index of the first entry of that name, without any notice.
    void selectByName(const char16* name);
    // Builds the shared list again (effects became available or went) and
    // sets every instance's range.
    static void rebuild();
    // The shared entries.
    static int32 countEntries();
    static const char16* entryAt(int32 index);

private:
    void takeRange();
};

class MidiEffectMenuControl : public UOptionMenu
{
public:
    MidiEffectMenuControl(const URect& rect, UValue* value, int32 style) : UOptionMenu(rect, value, style) {}

    const char* className() const override { return "MidiEffectMenuControl"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "MidiEffectMenuControl") == 0;
    }
    bool isA(const char* name) const override { return isTypeOf(name) || UOptionMenu::isA(name); }
    CmObject* clone() const override { return new MidiEffectMenuControl(*this); }

    // An empty slot (value 0) of a control with this style bit pops the
    // effects up over the control itself rather than below it.
    static constexpr int32 kPopUpOverEmptySlot = 0x2;
    bool onMouseDown(const Veltraxon::Point& where) override;

    // The value named by the node, from the controller; null without one.
    static UView* create(FViewNode* node, IController* controller);
};

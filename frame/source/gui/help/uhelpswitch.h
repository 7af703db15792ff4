#pragma once
// A switch that shows help: switched on, it opens the page of its help id
// through the online help (nothing while the registry does not exist, nothing
// for an empty id). Its id also becomes its window's help id.

#include "gui/controls/utextswitch.h"

class UHelpSwitch : public UTextSwitch
{
    CM_DECLARE_CLASS_NO_RECORD(UHelpSwitch, UTextSwitch)

public:
    // No title: the translated "Help". The switch hears its value's presses.
    UHelpSwitch(const Veltraxon::Rect& frame, const char16* title, const char16* helpId, UValue* value);

    void setHelpId(const char16* id);
    const Veltraxon::String& getHelpId() const { return helpId; }

    bool attached(UView* parent) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

private:
    Veltraxon::String helpId;
};

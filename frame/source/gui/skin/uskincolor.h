#pragma once
// A colour with a name whose value the skin decides: the default scheme's
// colour of that name while the skin defines one, else the built-in default.
// It takes its value again at every skin change. It has no class record of
// its own: to the object model it is a UColor.

#include "base/strings/vstring.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ucolor.h"

class USkinColor : public UColor, public ISkinDependent
{
public:
    USkinColor(const char* name, int standardIndex);
    USkinColor(const char* name, const UColor& defaultColor);
    USkinColor(const USkinColor& other) = default;
    USkinColor& operator=(const USkinColor&) = delete;
    CmObject* clone() const override { return new USkinColor(*this); }

    void skinChanged() override { resolve(); }

    const Veltraxon::String& getName() const { return name; }
    // The default as 0xRRGGBB.
    uint32 getDefault() const { return defaultColor; }

private:
    void resolve();

    Veltraxon::String name;
    uint32 defaultColor;
};

#pragma once
// A preference entry that shows a link: the entry's title, opening its
// address. Without a title or an address it shows nothing.

#include "gui/preferences/gpreferencevalue.h"

class GPrefLink : public GPreference
{
    CM_DECLARE_CLASS_NO_RECORD(GPrefLink, GPreference)

    GPrefLink(const char16* title = nullptr, const char16* address = nullptr)
        : GPreference(title), address(address ? address : u"")
    {
    }
    GPrefLink(const GPrefLink& other) = default;

    const Veltraxon::String& getAddress() const { return address; }
    void setAddress(const char16* text) { address = Veltraxon::String(text ? text : u""); }

    // A link view (the caller's reference) in `frame`, or null.
    UView* createView(const URect& frame) override;
    // A link stands as a section of its folder's page.
    bool isSection() const override { return true; }

private:
    Veltraxon::String address;
};

#pragma once
// The part of menus that the framework base builds before the view layer
// exists: a list of command items, each with a title, a tag, a target and an
// identifier text. The view layer's menu takes this name over.

#include "base/containers/cmarray.h"
#include "base/strings/vstring.h"

class UCommandMenuItem : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UCommandMenuItem, CmObject)

    UCommandMenuItem(const char16* title, int32 tag, CmObject* target)
        : title(title ? title : u""), tag(tag), target(target)
    {
    }

    const Veltraxon::String& getTitle() const { return title; }
    int32 getTag() const { return tag; }
    // Not owned: the target outlives the menu.
    CmObject* getTarget() const { return target; }
    void setIdentifier(const char* text) { identifier = Veltraxon::String(text ? text : ""); }
    const Veltraxon::String& getIdentifier() const { return identifier; }

private:
    Veltraxon::String title;
    int32 tag;
    CmObject* target;
    Veltraxon::String identifier;
};

class UMenu : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UMenu, CmObject)

    explicit UMenu(const char16* title = nullptr, int32 flags = 0);
    UMenu(const UMenu& other);

    // Appends a command item and answers it (owned by the menu).
    UCommandMenuItem* addCommandItem(const char16* title, int32 tag, CmObject* target, void* icon = nullptr,
                                     int32 flags = 0);
    int32 getItemCount() const { return items.count(); }
    // Null outside 0..count - 1.
    UCommandMenuItem* getItem(int32 index) const;
    const Veltraxon::String& getTitle() const { return title; }

private:
    Veltraxon::String title;
    int32 flags;
    CmArray items;
};

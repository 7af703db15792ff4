#pragma once
// Edit tools: what a mouse-down in an editor's view does (select, draw,
// erase ...). An editor offers its tools in a tool bar, a pop-up tool box and
// as commands of the category "Tool"; the edit controller keeps which one is
// selected. A tool may have options (variants of itself, each with a title,
// an icon and a cursor); the current option is kept by its tag, so that a
// stored index survives options being added.
//
// Tools are reference counted and copied for each viewer that follows its
// unit's tool, so a viewer may change its copy during a drag.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/graphics/urect.h"

#include <vector>

class CmContainer;
class UBitmap;
class UCursor;

// One variant of a tool. The icon and the cursor are shared resources owned
// elsewhere (skin bitmaps, the cursor cache): not held.
class GToolOption : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GToolOption, CmObject)

    GToolOption(const char16* title, int32 tag, UBitmap* icon, UCursor* cursor)
        : title(title ? title : u""), tag(tag), icon(icon), cursor(cursor)
    {
    }
    GToolOption(const GToolOption& other) = default;

    const Veltraxon::String& getTitle() const { return title; }
    int32 getTag() const { return tag; }
    UBitmap* getIcon() const { return icon; }
    UCursor* getCursor() const { return cursor; }

private:
    Veltraxon::String title;
    int32 tag;
    UBitmap* icon;
    UCursor* cursor;
};

class GTool : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(GTool, CmObject)

    // Flags.
    static constexpr uint32 kSelecting = 0x1;
    static constexpr uint32 kHidden = 0x2; // no menu item, a button of no size
    static constexpr uint32 kHover = 0x8;

    GTool() = default;
    // Copies of the options: each copy keeps its own current option.
    GTool(const GTool& other);
    GTool& operator=(const GTool&) = delete;
    ~GTool() override;

    // The cursor for a mouse position in the viewer, with one reference for
    // the caller. Mode 0 (and above 5) shows the current option's cursor, the
    // arrow without one; modes 1 to 5 are temporary cursors of the editors.
    virtual UCursor* getCursor(const Veltraxon::Point& where);
    // The current option's icon; null without one.
    virtual UBitmap* getIcon();
    // The translated title; null (none) in the base.
    virtual const char16* getTitle();
    // The command name: the "Tool" command that selects it, and the key of
    // its stored option. Null in the base.
    virtual const char8* getName() const { return nullptr; }
    // Makes the tag current and tells the dependents (1).
    virtual void setOption(int32 tag);

    // The first option added becomes current.
    void addOption(const char16* title, int32 tag, UBitmap* icon, UCursor* cursor);
    int32 countOptions() const { return static_cast<int32>(options.size()); }
    GToolOption* getOptionAt(int32 index) const;
    // The position of the first option with the current tag; -1 when none.
    int32 getOptionIndex() const;
    // Makes the option at the position current; nothing outside the list.
    void setOptionIndex(int32 index);
    int32 getOptionTag() const { return currentTag; }

    // True when the mode changed.
    bool setCursorMode(int32 mode);
    int32 getCursorMode() const { return cursorMode; }

    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags = bits; }
    bool isHidden() const { return (flags & kHidden) != 0; }
    void setHidden(bool state) { flags = state ? (flags | kHidden) : (flags & ~kHidden); }

protected:
    uint32 flags = 0;

private:
    std::vector<GToolOption*> options; // a reference each
    int32 currentTag = 0;
    int32 cursorMode = 0;
};

// The tool that selects objects. After the edit controller showed its cursor
// it is put back to its idle state (cursor mode 0).
class GSelectTool : public GTool
{
    CM_DECLARE_CLASS_NO_RECORD(GSelectTool, GTool)

    explicit GSelectTool(bool hover = false);
    GSelectTool(const GSelectTool& other) = default;

    const char16* getTitle() override;
    const char8* getName() const override { return "Select Tool"; }

    void resetToIdle() { setCursorMode(0); }
};

// What a tool bar and the tool box ask of the editor whose tools they show:
// its tools, in the order of its full list (hidden ones counted), and the
// object that hears "Select Tool" and the tools' changes.
class GToolSetOwner
{
public:
    // Adds the tools to `list` (ownership 0 is the caller's); true when the
    // list holds a tool afterwards.
    virtual bool collectTools(CmContainer& list, bool includeHidden) = 0;
    virtual CmObject* getToolSetObject() = 0;

protected:
    ~GToolSetOwner() = default;
};

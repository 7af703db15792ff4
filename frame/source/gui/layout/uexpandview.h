#pragma once
// Sections that show more or less on demand.
//
// A `UExpandView` is a header of fixed height with a content view hanging
// below it while expanded. The content comes from a template of the GUI
// description the first time the section opens, or is handed in. Expand
// views inside one expand-aware container (a container that answers
// "UExpandViewAware" with 1) act as an accordion: opening one closes the
// others, unless option (all) or command (only this one) is held.
//
// A `UExpansionBox` is the 9-pixel plus/minus box that opens and closes a
// section: a two-state switch bound to a value, usually the one the section
// listens to.

#include "base/strings/vstring.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/ucolor.h"
#include "gui/views/uview.h"

#include <string>
#include <vector>

class IController;
class UDrawPort;
class UValue;
class FViewNode;

class UExpandView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UExpandView, UView)

    static constexpr int32 kTitle = 0x1;
    static constexpr int32 kExchange = 0x2;
    static constexpr int32 kStartExpanded = 0x4;
    static constexpr int32 kKeepContent = 0x8;
    static constexpr int32 kHeaderToggles = 0x10;

    // The frame's height is the header's. With a value, the view follows it
    // and keeps it at 0 (collapsed) or 1 (expanded).
    UExpandView(const Veltraxon::Rect& frame, int32 style, const char16* title, UValue* value);
    UExpandView(const UExpandView& other);
    ~UExpandView() override;
    CmObject* clone() const override { return new UExpandView(*this); }

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool isAncestorOf(UView* view) override;
    bool setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw) override;

    // Only while neither a template nor a controller is set.
    void setTemplate(const char8* name, IController* controller);
    // Only while no content is held; takes over the caller's reference.
    void setExpandedView(UView* view);
    // True when the view is in the asked state afterwards.
    bool setExpanded(bool expand);
    bool isExpanded() const { return expanded; }
    void expandExclusive();
    void setAllExpanded(bool expand);
    void expandWithModifiers(bool expand);
    UView* findExpandAwareParent() const;
    // Every expand view under the aware parent; true when more than one.
    bool collectExpandViews(std::vector<UExpandView*>& out) const;
    int32 getHeaderHeight() const { return headerHeight; }
    UView* getContentView() const { return contentView; }
    const Veltraxon::String& getStateName() const { return stateName; }
    void setStateName(const char16* name) { stateName.assign(name ? name : u""); }

private:
    void applyOwnFrame(const URect& r);
    void forgetValue();

    int32 style = 0;
    bool expanded = false;
    int32 headerHeight = 0;
    UView* contentView = nullptr;
    IController* controller = nullptr;
    std::string templateName;
    Veltraxon::String stateName;
    UValue* value = nullptr;
};

class UExpansionBox : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(UExpansionBox, UControl)

    static constexpr int32 kFilled = 0x1;
    static constexpr int32 kTransparent = 0x4;
    static constexpr int32 kAlwaysMinus = 0x8;
    static constexpr int32 kAlwaysPlus = 0x10;
    // Switch mode 1: a click toggles the value between its ends.
    static constexpr int32 kToggles = 0x1;

    UExpansionBox(const Veltraxon::Rect& frame, UValue* value, int32 style, int32 switchFlags);
    UExpansionBox(const UExpansionBox& other) = default;
    CmObject* clone() const override { return new UExpansionBox(*this); }

    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;

    static int32 getBoxSize() { return 9; }
    void setBackColor(const UColor& color) { backColor = color; }
    void setPenColor(const UColor& color) { penColor = color; }
    int32 getStyle() const { return style; }
    int32 getSwitchFlags() const { return switchFlags; }
    // The 9 by 9 box centred in the local rectangle.
    URect getBoxRect() const;
    // Whether the box shows a minus now.
    bool showsMinus();
    // One box: the rectangle framed and filled (filled) or in the scheme's
    // look, a minus, and for a plus the vertical stroke too. An even side is
    // drawn one pixel shorter, so the strokes sit in the middle.
    static void drawBox(UDrawPort* port, const URect& rect, bool minus, bool filled, const UColor& back,
                        const UColor& pen);
    // The creator named "ExpansionBox".
    static UView* createFromDescription(FViewNode* node, IController* controller);

private:
    int32 style = 0;
    int32 switchFlags = 0;
    UColor backColor{1};
    UColor penColor{0};
};

#pragma once
// The menu bar drawn inside a window: one title per shown top menu, left to
// right, in the scheme's menu colours and label font. A click on a title
// updates that menu's enabled states and pops it up below the title. The
// bar's platform menu redraws every view of its bar when the bar changes.

#include "base/strings/vstring.h"
#include "gui/views/uview.h"

#include <vector>

class UMenu;
class UMenuBar;

class UMenuBarView : public UView
{
public:
    // Holds a reference to the bar.
    UMenuBarView(const Veltraxon::Rect& frame, UMenuBar* bar);
    ~UMenuBarView() override;
    CmObject* clone() const override { return nullptr; }

    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point& where) override;

    // The title rectangles of the shown top menus, left to right.
    struct Title
    {
        UMenu* menu = nullptr;
        URect rect;
    };
    std::vector<Title> layout() const;
    // The height the bar needs: the label font's height plus 6.
    static int32 preferredHeight();
    // A top menu's title as the bars show it (16-bit).
    static Veltraxon::String titleOf(const UMenu* menu);

    static void redrawViewsOf(UMenuBar* bar);
    // The draw record's line of a title, in the window's coordinates.
    void noteTitle(const Title& title);
    // Whether the view still exists.
    static bool isLive(const UMenuBarView* view);

private:
    UMenuBar* bar;
};

#pragma once
// A view that holds several panes and shows one of them, with a row of tabs
// (one per pane, titled with the pane's title) above or below a pane frame.
// A click on a tab, command-Tab (with shift: backwards) or a bound value
// switches the pane on show.
//
// `USeparator` draws the scheme's separator line across its rectangle.

#include "gui/views/uview.h"

#include <vector>

class UValue;
class UKeyCode;

// The tab titles, bold in the scheme's tab font, shortened to fit a tab.
namespace UTabTitles
{
int32 measure(const char16* title, bool bold);
// The title cut (with an ellipsis) to fit `width`; the title itself when it fits.
Veltraxon::String fit(const char16* title, int32 width, bool bold);
} // namespace UTabTitles

class UMultiPane : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UMultiPane, UView)

    static constexpr int32 kTabsTop = 1;
    static constexpr int32 kTabsBottom = 2;
    static constexpr int32 kHideTabs = 4;
    static constexpr int32 kHideFrame = 8;
    static constexpr int32 kSkipResize = 16;
    static constexpr int32 kRespectValue = 32;

    UMultiPane(const Veltraxon::Rect& frame, int32 style);
    UMultiPane();
    UMultiPane(const UMultiPane& other);
    ~UMultiPane() override;
    CmObject* clone() const override { return new UMultiPane(*this); }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool windowActivated(bool active) override;
    UBrush* getBackgroundBrush() override;
    bool onKeyDown(const UKeyCode& key) override;
    // Takes over the caller's reference.
    bool addView(UView* pane) override;
    // Hands the reference back; answers false.
    bool removeView(UView* pane) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;
    URect& updateSizeRect(URect& out) override;
    // Tabs take the clicks the panes leave.
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool attached(UView* parent) override;
    virtual void setActivePane(int32 index);

    void setValue(UValue* value);
    void setTabWidth(int32 width) { fixedTabWidth = width; }
    int32 getTabWidth() const { return tabWidth; }
    int32 getActivePane() const { return activePane; }
    int32 countPanes() const { return int32(panes.size()); }
    UView* getPane(int32 index) const;
    const URect& getTabArea() const { return tabArea; }
    void updateTabs();

private:
    int32 tabHeight() const;

    std::vector<UView*> panes;
    int32 style = 0;
    int32 options = 0;
    int32 tabWidth = 0;
    int32 fixedTabWidth = 0;
    URect tabArea;
    int32 activePane = -1;
    UValue* value = nullptr;
    bool windowActive = true;
};

class USeparator : public UView
{
    CM_DECLARE_CLASS_IDENTITY(USeparator, UView)

    explicit USeparator(const Veltraxon::Rect& frame) : UView(frame) {}
    USeparator() = default;
    CmObject* clone() const override { return new USeparator(*this); }

    bool setFrameRect(const Veltraxon::Rect& frame, bool redraw) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
};

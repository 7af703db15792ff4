#pragma once
// A tab bar: a row of equally wide tabs, one per registered view, titled
// with the views' titles. The registered views only carry titles; the tab
// view draws nothing of them. The active index is mirrored into an optional
// bound value, which other views (alternate panes) follow.

#include "gui/views/uview.h"

#include <vector>

class UValue;

class UTabView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UTabView, UView)

    // The bound value sets the active tab (and registering tabs selects none).
    static constexpr int32 kValueSelects = 0x20;

    UTabView(const Veltraxon::Rect& frame, int32 style);
    UTabView(const UTabView& other);
    ~UTabView() override;
    CmObject* clone() const override { return new UTabView(*this); }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool draw(const Veltraxon::Rect& update) override;
    bool windowActivated(bool active) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    // Registers a tab (the view's reference passes to the tab list).
    bool addView(UView* view) override;
    // Takes a tab out of the list; its reference goes to the caller.
    bool removeView(UView* view) override;
    bool attached(UView* parent) override;
    virtual void setActivePane(int32 index);

    void setValue(UValue* value);
    void setTabWidth(int32 width) { fixedTabWidth = width; }
    int32 getTabWidth() const { return tabWidth; }
    int32 getActivePane() const { return activeIndex; }
    int32 countTabs() const { return int32(tabs.size()); }
    const URect& getTabBar() const { return tabBar; }
    void layoutTabs();

private:
    std::vector<UView*> tabs;
    int32 style = 0;
    int32 flags = 0;
    int32 tabWidth = 0;
    int32 fixedTabWidth = 0;
    URect tabBar;
    int32 activeIndex = 0;
    UValue* value = nullptr;
    bool windowActive = true;
};

#pragma once
// The general layout container: a view that is also a `UViewLayouter` and
// arranges its children in a row or a column whenever a child comes, goes
// or changes size, when it is attached to a shown window, and when its own
// size changes in a way its style cares about.
//
// `URackView` is a column of expandable sections that opens them one at a
// time or independently and remembers which are open; `USlotsView` is a
// column of slot views that shows every used slot plus exactly one empty
// slot behind the last used one.

#include "gui/layout/uviewlayouter.h"
#include "gui/views/uview.h"

#include <vector>

class CmBitSet;
class UExpandView;
class UValue;

class URowColumn : public UView, public UViewLayouter
{
    CM_DECLARE_CLASS_IDENTITY(URowColumn, UView)

    explicit URowColumn(const Veltraxon::Rect& frame, uint32 style = 0) : UView(frame), UViewLayouter(style)
    {
    }
    URowColumn() = default;
    URowColumn(const URowColumn& other) : UView(other), UViewLayouter(other) {}
    CmObject* clone() const override { return new URowColumn(*this); }

    bool addView(UView* view) override;
    bool removeView(UView* view) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw) override;
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin) override;
    bool attached(UView* parent) override;

    using UView::insertView;
    // Takes over the caller's reference; in front of `before` when given.
    bool insertView(UView* view, UView* before);
    bool insertView(UView* view, int32 index);
    // Both arrange.
    void setMargin(int32 x, int32 y);
    void setMargins(int32 horizontalMargin, int32 verticalMargin, int32 horizontalSpacing,
                    int32 verticalSpacing);
    void arrange() { UViewLayouter::arrange(this); }
    // Fits the container to its children, then widens it to at least the
    // given size (a description's "width" and "height"), children left alone.
    void fitWithMinimumSize(int32 width, int32 height);
};

class URackView : public URowColumn
{
    CM_DECLARE_CLASS_IDENTITY(URackView, URowColumn)

    // The value (may be null) is held and hears when a section changes.
    URackView(const Veltraxon::Rect& frame, UValue* value);
    URackView(const URackView& other);
    ~URackView() override;
    CmObject* clone() const override { return new URackView(*this); }

    bool addView(UView* view) override;
    bool notify(FMessage& message) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    int32 countSections() const { return int32(sections.size()); }
    UExpandView* getSection(int32 index) const;
    void setSectionStates(const CmBitSet& open);
    int32 getFirstOpenSection() const;
    bool allClosed() const { return getFirstOpenSection() < 0; }
    void openSectionExclusive(UExpandView* section, bool open);
    void openPrevious();
    void openNext();
    void openFirst();
    void setAllOpen(bool open);
    UExpandView* findSection(const char16* name) const;
    bool isSectionOpen(const char16* name) const;
    bool setSectionOpen(const char16* name, bool open, bool exclusive);

private:
    std::vector<UExpandView*> sections;
    UValue* value = nullptr;
};

// What a slots view asks its owner, in this order.
class ISlotsViewInformer
{
public:
    virtual int32 getSlotCount(int32 kind) = 0;
    virtual bool isSlotEmpty(int32 kind, int32 index) = 0;
    // A new view for the caller, or null.
    virtual UView* createSlotView(int32 kind, int32 index) = 0;

protected:
    ~ISlotsViewInformer() = default;
};

// Reports the class name "URowColumn": it has no record of its own.
class USlotsView : public URowColumn
{
public:
    // The informer outlives the view.
    USlotsView(const Veltraxon::Rect& frame, int32 kind, ISlotsViewInformer* informer);
    USlotsView(const USlotsView& other) = default;
    CmObject* clone() const override { return new USlotsView(*this); }

    bool notify(FMessage& message) override;
    // Adds or removes views as the slot filled or emptied and redraws the
    // slot's view; false for an index outside the slots.
    bool updateSlot(int32 index);
    int32 getKind() const { return kind; }

private:
    void fitParent();

    int32 kind = 0;
    ISlotsViewInformer* informer = nullptr;
};

#pragma once
// The category search's row of value columns: the editor that decides how
// many columns there are and which attribute each starts with, passes a
// category column's selection on to its entry column (categories to
// instruments, styles to sub styles), and builds the filter of all columns;
// and the view that lays the columns out side by side, a column without an
// attribute narrowed to a strip. GUI thread only.

#include "media/filters/filtereditcontroller.h"

#include "gui/views/uview.h"

namespace WzMedia
{

class IAttributes;
class ValueListFilterController;
class ValueMatrixContainer;

// What the filter panel and the browser ask of the row of columns.
class IValueMatrixFilterController : public Veltraxon::FUnknown
{
public:
    // The first column's list (the scroll client of its matrix view); null
    // without one.
    virtual UView* firstColumnView() = 0;
    // Brings the medium's value of the first column's attribute into view
    // as its current row, without selecting it.
    virtual void focusValueOf(IAttributes* medium) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IValueMatrixFilterController() = default;
};

class ValueMatrixFilterController : public FilterEditController, public IValueMatrixFilterController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::ValueMatrixFilterController, FilterEditController)

public:
    static constexpr const char* kViewName = "ValueMatrixFilter";
    static constexpr const char* kContainerName = "container";
    static constexpr int32 kColumns = 6;
    // The attributes of the columns when the defaults name none.
    static constexpr const char* kDefaultColumns[kColumns] = {"MusicalCategory",  "MusicalInstrument",
                                                              "MusicalStyle",     "MusicalSubStyle",
                                                              "MusicalCharacter", "MusicalRootKey"};

    ValueMatrixFilterController();
    ~ValueMatrixFilterController() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return FilterEditController::addRef(); }
    uint32 release() override { return FilterEditController::release(); }

    // Defaults with categories make one column per category; a column the
    // filter leaves unset starts with its attribute where the pop-up offers
    // it.
    bool setFilter(Filter* filter) override;
    void update(CmObject* sender, int32 code) override;
    using FilterEditController::update;
    // "Reset State" of a view holding the container forgets it (answer 2).
    int32 dispatchMessage(FMessage& message) override;
    // The row of columns for "container"; null for other names.
    UView* createView(const char8* name, FViewNode* node) override;
    using FilterEditController::createView;

    UView* firstColumnView() override;
    void focusValueOf(IAttributes* medium) override;

    ValueMatrixContainer* getContainer() const { return container; }
    // The container's view forgets this editor when it goes first.
    void containerGone(ValueMatrixContainer* gone);

private:
    // The first column's editor when it is a value column; null otherwise.
    ValueListFilterController* firstColumn() const;

    ValueMatrixContainer* container = nullptr;
};

// The columns side by side in one row: a column without an attribute gets a
// strip of kCollapsedWidth, other views keep their width, and the value
// columns share what is left equally (the remainder of the division stays
// free).
class ValueMatrixContainer : public UView
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ValueMatrixContainer, UView)

public:
    static constexpr int32 kCollapsedWidth = 30;
    static constexpr uint32 kRowStyle = 9;

    // Neither the controller nor the first column is held: the controller
    // outlives its view or is told it went, the column is a child.
    ValueMatrixContainer(const URect& frame, ValueMatrixFilterController* controller);
    ValueMatrixContainer(const ValueMatrixContainer& other);
    ValueMatrixContainer& operator=(const ValueMatrixContainer&) = delete;
    ~ValueMatrixContainer() override;
    CmObject* clone() const override { return new ValueMatrixContainer(*this); }

    bool onSize(const Veltraxon::Rect& oldContent) override;

    UView* getFirstColumn() const { return firstColumn; }
    ValueMatrixFilterController* getController() const { return controller; }
    void forgetController() { controller = nullptr; }

private:
    UView* firstColumn = nullptr;
    ValueMatrixFilterController* controller = nullptr;
};

} // namespace WzMedia

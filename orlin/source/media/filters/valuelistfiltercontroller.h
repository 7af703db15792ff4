#pragma once
// One value column of the category search: the attribute chosen in its
// pop-up, the distinct values that attribute has at the browser's location
// (from the attribute's value list, filled from the location cache at once
// and from the database behind it), the user's selection among them and the
// number of result media of each value. Its filter is a condition per
// selected value.
//
// The GUI thread chooses, selects, draws and builds filters. The browser's
// location-observer thread runs the location query and the file-system
// cache's writers report added media; both touch the location fields only
// under `locationLock` and cache entries only under their item's lock. The
// statistics hook is swapped under the write side of `statisticsLock` and
// asked for counts under its read side; its change notice only posts a
// redraw to the GUI thread.

#include "media/filters/filtereditcontroller.h"
#include "media/scanner/filesystemcache.h"
#include "media/statistics/iattributestatistics.h"

#include "base/containers/cmarray.h"
#include "base/threads/flock.h"
#include "base/threads/frwlock.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uscrollbar.h"

#include <atomic>
#include <string>

class CmVariant;
class FViewNode;
class UBitmapFont;
class UDIBitmap;
class UStringListValue;

namespace WzMedia
{

class AttributeCacheItem;
class AttributeHandler;
class AttributeLocationCache;
class CategoryDefaults;
class MediaBase;
class ValueListHandler;

// Told by the browser where it browses: the location's key, its folders
// (FPath objects) and whether sub-folders count.
class IMediaLocationObserver : public Veltraxon::FUnknown
{
public:
    // Answers of onLocationChanged.
    enum LocationResult : int32
    {
        kNothingCached = 0,
        kLocationDone = 1,
        kLocationCanceled = 2,
        kFilledElsewhere = 3,
        kNoAttribute = 4,
    };
    virtual int32 onLocationChanged(const char16* locationKey, CmContainer& folders, bool flat, bool query,
                                    const std::atomic<bool>* cancel) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IMediaLocationObserver() = default;
};

class ValueListFilterController : public FilterEditController
{
    QUIVRA_FILTER_EDITOR_CLASS(WzMedia::ValueListFilterController, FilterEditController)

public:
    static constexpr const char* kViewName = "ValueListFilter";
    static constexpr const char* kListName = "valueList";
    static constexpr const char* kAttributeListName = "attributeList";
    static constexpr const char* kRedrawMessage = "Needs Redraw";
    // Change codes to the dependents: the values were refreshed; the
    // selection changed.
    static constexpr int32 kValuesChanged = 100;
    static constexpr int32 kSelectionChanged = 101;
    static constexpr int32 kRowHeight = 16;
    // The view's style word: scroll bar (hidden when not needed), lines,
    // row selection, focus; and the two selection modes.
    static constexpr uint64 kListStyle = 0x4310002;
    static constexpr uint64 kExclusiveStyle = 0x400000;
    static constexpr uint64 kSelectAlwaysStyle = 0x800000;

    ValueListFilterController();
    ~ValueListFilterController() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Only a value-list filter of a registered attribute; its values become
    // the selection (kept until the list shows them).
    bool setFilter(Filter* filter) override;
    Filter* createFilter() override;
    void reset() override;
    void setDefaults(FilterDefaults* defaults) override;
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    bool notify(FMessage& message) override;

    int32 onLocationChanged(const char16* locationKey, CmContainer& folders, bool flat, bool query,
                            const std::atomic<bool>* cancel);
    void onFileAdded(IMedium* medium);
    void statisticsChanged();
    // The column's value list, once; null for other names.
    UView* createView(const char8* name, FViewNode* node) override;
    using FilterEditController::createView;

    // 0 without attribute, value or hook.
    int32 valueCount(CmVariant* value);
    // Takes a reference of the hook (null: none) and registers for the
    // current attribute.
    void attachStatistics(IAttributeStatisticsHook* hook);
    void ensureStatistics();

    // Where values come from: the database the value query reads and the
    // location cache (null: the process's).
    void setSources(MediaBase* base, AttributeLocationCache* cache);
    // A value to bring into view (copied); null forgets it.
    void setFocusValue(CmVariant* value, bool requested);

    const std::string& getAttributeId() const { return attributeId; }
    AttributeHandler* getAttributeHandler() const { return attributeHandler; }
    ValueListHandler* getValueHandler() const { return valueHandler; }
    UStringListValue* getAttributeList() const { return attributeList; }
    UMatrixView* getValueView() const { return valueView; }
    // Borrowed; null outside.
    CmVariant* valueAt(int32 row) const;
    int32 countValues() const { return values.count(); }
    const CmArray& getSelectedValues() const { return selectedValues; }
    const CmArray& getPendingValues() const { return pendingValues; }
    bool hasChosenAttribute() const { return hasAttribute != 0; }
    bool isApplyingSelection() const { return applyingSelection != 0; }

    // The attribute's defaults entry; null without.
    CategoryDefaults* findCategoryDefaults() const;
    // Fills the pop-up with "-" and the offered attributes' names.
    void buildAttributeList();
    // The choice of the pop-up's entry took effect (code 1 of the list).
    void chooseAttribute();
    void refreshValues();
    void applySelection();
    void runValueQuery(const std::atomic<bool>* cancel);

private:
    class LocationFace;
    class CacheFace;
    class StatisticsFace;

    // The view's selection modes from the defaults' flags.
    void applySelectionMode();
    void runValueQuery(ValueListHandler* handler, const std::string& id, const std::atomic<bool>* cancel);
    // The list (one reference for the caller, null without) and the id the
    // worker threads use, taken under the location lock.
    ValueListHandler* takeQuerySources(std::string& id);
    int32 fillFromLocation(ValueListHandler& list, const std::string& id, const std::u16string& newKey,
                           CmContainer& folders, bool query, const std::atomic<bool>* cancel);
    void addFileValues(ValueListHandler& list, const std::string& id, IMedium& file);
    void clearLocked(CmArray& array);
    bool containsEqual(const CmArray& array, const CmObject* value) const;
    int32 rowOf(const CmObject* value) const;
    void centreRow(int32 row);
    AttributeLocationCache* locationCache() const;
    void layoutContainer();

    std::string attributeId;
    AttributeHandler* attributeHandler = nullptr;
    ValueListHandler* valueHandler = nullptr;
    UStringListValue* attributeList = nullptr;
    UMatrixView* valueView = nullptr;
    CmArray values{0, 10};
    CmArray selectedValues{0, 10};
    CmArray pendingValues{0, 10};
    CmVariant* focusValue = nullptr;
    uint8 focusRequested = 0;
    FLock locationLock;
    CmArray locations{0, 10};
    std::u16string locationKey;
    uint8 flat = 0;
    uint8 hasAttribute = 0;
    uint8 applyingSelection = 0;
    FRwLock statisticsLock;
    uint8 statisticsPending = 1;
    IAttributeStatisticsHook* statistics = nullptr;

    bool viewMade = false;
    MediaBase* base = nullptr;
    AttributeLocationCache* cache = nullptr;
    LocationFace* locationFace;
    CacheFace* cacheFace;
    StatisticsFace* statisticsFace;
};

// How a value row looks: the value's text and, in a column wider than 100
// pixels, its count; values no result medium has are drawn weaker.
class ValueListFilterMatrixDef : public UMatrixDef, public IScrollSnapper
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ValueListFilterMatrixDef, UMatrixDef)

public:
    CmObject* clone() const override { return nullptr; }
    static constexpr int32 kCountWidth = 40;
    static constexpr int32 kTextIndent = 45;
    static constexpr int32 kCountMinimumCell = 100;

    // The controller is not held: it outlives its view.
    explicit ValueListFilterMatrixDef(ValueListFilterController* controller) : controller(controller) {}
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    void updateColors() override;
    bool rowSelected(int32 row) override;
    bool rowDeselected(int32 row) override;
    int32 snap(int32 value, int32 direction) override;

    // What a cell shows; false for rows without a value.
    struct CellContent
    {
        Veltraxon::String text;
        Veltraxon::String countText;
        int32 count = 0;
        bool selected = false;
        bool showCount = false;
        URect textRect;
        URect countRect;
    };
    bool describeCell(const URect& cell, int32 row, CellContent& out);
    // The standard colour of the text: selected or not, counted or not.
    static int32 textColorIndex(bool selected, int32 count);
    static constexpr int32 kCountColor = 7;

protected:
    void selectionTouched();

    ValueListFilterController* controller;
};

// The same with the skin's four bitmap fonts, and selected rows painted with
// a translucent bitmap in the theme colour.
class ValueListFilterBitmapMatrixDef : public ValueListFilterMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ValueListFilterBitmapMatrixDef, ValueListFilterMatrixDef)

public:
    // 256 x 24 pixels, one per process.
    class FocusBitmap;

    explicit ValueListFilterBitmapMatrixDef(ValueListFilterController* controller)
        : ValueListFilterMatrixDef(controller)
    {
    }
    // True when all four fonts the node names exist in its description.
    bool loadFonts(FViewNode* node);
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool drawRowSelection(UDrawPort& port, const URect& rowRect, int32 row) override;
    int32 getTextWidth(const char16* text, bool bold) override;

    // The process's focus bitmap, made on first use.
    static UDIBitmap* focusBitmap();
    // The colour it is filled with: `base` brightened (lightness x 2.5, or
    // 1.5 x 255 from black, at most 255).
    static UColor brightened(const UColor& base);
    static constexpr uint8 kFocusAlpha = 96;

    UBitmapFont* fontNormal = nullptr;
    UBitmapFont* fontUnsure = nullptr;
    UBitmapFont* fontSelected = nullptr;
    UBitmapFont* fontCount = nullptr;
};

} // namespace WzMedia

/*
 * Runs one column of the category search: an attribute is chosen from a menu, its values become
 * the rows of a matrix view, and the selected rows become a value list filter. A menu change goes
 * through update() to chooseAttribute(), which makes a new value list, queries it and refreshes
 * the rows. Location changes and added files fill the same list and the shared location cache, and
 * the list's own notice then brings the rows and the selection up to date. locationLock covers the
 * folders, their key and the swap of list and attribute id; statisticsLock covers the hook that
 * supplies the counts. Selected values without a row wait in pendingValues until one appears.
 */
#include "media/filters/valuelistfiltercontroller.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributelocationcache.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/attributes/valuelisthandler.h"

#include "audio/events/imedium.h"
#include "audio/media/filterdefaults.h"
#include "audio/media/valuelistfilter.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/fstring.h"
#include "base/values/cmvariant.h"
#include "base/values/ustringlistvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/ubitmapfont.h"
#include "gui/tree/gtreebusycursor.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CM_IMPLEMENT_CLASS(WzMedia::ValueListFilterController, WzMedia::FilterEditController, 1);

namespace WzMedia
{

QUIVRA_DEFINE_IID(IMediaLocationObserver, "5B0C7E2A3D4F4E1B9A6C8D7E0F1A2B3C");

namespace
{
constexpr int32 kAttributeListTag = 0;
constexpr const char16* kNoAttribute = u"-";

// Holds the lock for reading until the scope ends, which covers early returns such as the one in
// valueCount(). Copying is barred because a copy would unlock a second time.
class ReadHold
{
public:
    explicit ReadHold(FRwLock& lock) : lock(lock) { lock.lockRead(); }
    ~ReadHold() { lock.unlockRead(); }
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

private:
    FRwLock& lock;
};

// The same for writing: the scope that makes it decides how long other readers and writers wait.
class WriteHold
{
public:
    explicit WriteHold(FRwLock& lock) : lock(lock) { lock.lockWrite(); }
    ~WriteHold() { lock.unlockWrite(); }
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

private:
    FRwLock& lock;
};

std::string narrowText(const Veltraxon::String& text)
{
    // The conversion changes the string in place, so it works on a copy. A null text becomes an
    // empty one, because a std::string cannot be built from null.
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// A copy the caller owns: texts copied, objects cloned.
CmVariant* ownedCopy(const CmObject* value)
{
    if (!value) return nullptr;
    auto* copy = new CmVariant;
    // An object of another class yields an empty variant, not null.
    if (value->isA("CmVariant")) copy->assign(*static_cast<const CmVariant*>(value));
    return copy;
}

// Whether the medium's path lies in the folder: anywhere below it with
// `below`, else directly in it.
bool pathInFolder(const FPath& path, const FPath& folder, bool below)
{
    if (!path.isDescendantOf(folder)) return false;
    if (below) return true;
    // For the folder /a, the file /a/x lies directly in it, as its parent equals the folder. The
    // file /a/b/x has the parent /a/b and passes only with `below`. The parent is found on a copy
    // because ascend() changes the path.
    FPath parent(path);
    return parent.ascend() && parent.isEqual(&folder);
}
} // namespace

// ---------------------------------------------------------------------------
// Interface faces: each answers for the controller and keeps it alive.

class ValueListFilterController::LocationFace : public IMediaLocationObserver
{
public:
    explicit LocationFace(ValueListFilterController& owner) : owner(owner) {}
    virtual ~LocationFace() = default;
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override { return owner.queryInterface(iid, obj); }
    uint32 addRef() override { return owner.addRef(); }
    uint32 release() override { return owner.release(); }
    int32 onLocationChanged(const char16* key, CmContainer& folders, bool isFlat, bool query,
                            const std::atomic<bool>* cancel) override
    {
        return owner.onLocationChanged(key, folders, isFlat, query, cancel);
    }

private:
    // A plain reference that adds nothing to the owner's count; the controller deletes the face in
    // its own destructor.
    ValueListFilterController& owner;
};

class ValueListFilterController::CacheFace : public IFileSystemCacheObserver
{
public:
    explicit CacheFace(ValueListFilterController& owner) : owner(owner) {}
    virtual ~CacheFace() = default;
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override { return owner.queryInterface(iid, obj); }
    uint32 addRef() override { return owner.addRef(); }
    uint32 release() override { return owner.release(); }
    void onFileAdded(IMedium* medium) override { owner.onFileAdded(medium); }

private:
    ValueListFilterController& owner;
};

class ValueListFilterController::StatisticsFace : public IAttributeStatisticsObserver
{
public:
    explicit StatisticsFace(ValueListFilterController& owner) : owner(owner) {}
    virtual ~StatisticsFace() = default;
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override { return owner.queryInterface(iid, obj); }
    uint32 addRef() override { return owner.addRef(); }
    uint32 release() override { return owner.release(); }
    void statisticsChanged() override { owner.statisticsChanged(); }

private:
    ValueListFilterController& owner;
};

// ---------------------------------------------------------------------------
// Life

ValueListFilterController::ValueListFilterController()
    : FilterEditController("WzMedia::ValueListFilter"), locationFace(new LocationFace(*this)),
      cacheFace(new CacheFace(*this)), statisticsFace(new StatisticsFace(*this))
{
    viewName = kViewName;
    // The arrays own their elements: add() takes over a reference and removal drops it. That is
    // why values are retained below before they are shared between arrays or moved from one to
    // another.
    for (CmArray* each : {&values, &selectedValues, &pendingValues, &locations})
        each->ownership = 1;
    attributeList = new UStringListValue;
    addParameter(attributeList, kAttributeListTag, kAttributeListName, true);
    buildAttributeList();
    MediaDefaults::instance().addDependent(this);
    if (FileSystemCache* fileCache = FileSystemCache::getInstance()) fileCache->addObserver(this);
}

ValueListFilterController::~ValueListFilterController()
{
    // First: the removal waits for a scan that tells this column now.
    if (FileSystemCache* fileCache = FileSystemCache::getInstance()) fileCache->removeObserver(this);
    if (valueHandler) valueHandler->removeDependent(this);
    // This removes statisticsFace from the hook, so it has to run before the face is deleted at
    // the end.
    attachStatistics(nullptr);
    MediaDefaults::instance().removeDependent(this);
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<Veltraxon::FUnknown*>(static_cast<IController*>(this)), nullptr);
    if (valueView) valueView->removeDependent(this);
    if (focusValue) focusValue->releaseRef();
    if (valueHandler) valueHandler->releaseRef();
    if (attributeHandler) attributeHandler->releaseRef();
    delete locationFace;
    delete cacheFace;
    delete statisticsFace;
}

// Picks the face for the three observer interfaces and leaves the rest to the base class. The
// faces forward their counting to the controller, so one addRef() here matches a release() through
// the face.
tresult ValueListFilterController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    Veltraxon::FUnknown* face = nullptr;
    if (Veltraxon::iidEqual(iid, IMediaLocationObserver::iid))
        face = locationFace;
    else if (Veltraxon::iidEqual(iid, IFileSystemCacheObserver::iid))
        face = cacheFace;
    else if (Veltraxon::iidEqual(iid, IAttributeStatisticsObserver::iid))
        face = statisticsFace;
    if (!face) return FilterEditController::queryInterface(iid, obj);
    addRef();
    *obj = face;
    return Veltraxon::kResultOk;
}

void ValueListFilterController::setSources(MediaBase* database, AttributeLocationCache* locationCacheToUse)
{
    // Neither pointer is retained, so both objects have to outlive their use here. Without a
    // database the queries use the rescan() that takes none, and without a cache locationCache()
    // falls back to the shared one.
    base = database;
    cache = locationCacheToUse;
}

AttributeLocationCache* ValueListFilterController::locationCache() const
{
    return cache ? cache : AttributeLocationCache::instance();
}

void ValueListFilterController::setFocusValue(CmVariant* value, bool requested)
{
    if (focusValue) focusValue->releaseRef();
    focusValue = value ? ownedCopy(value) : nullptr;
    // A null value also withdraws the request, since there would be nothing to focus on.
    focusRequested = value && requested ? 1 : 0;
}

CmVariant* ValueListFilterController::valueAt(int32 row) const
{
    // A row out of range and an element that is no variant both give null, so callers can pass a
    // row unchecked but must check the result.
    CmObject* each = row >= 0 && row < values.count() ? values.at(row) : nullptr;
    return each && each->isA("CmVariant") ? static_cast<CmVariant*>(each) : nullptr;
}

CategoryDefaults* ValueListFilterController::findCategoryDefaults() const
{
    // Null is an ordinary answer here: callers then work with flags of 0 and no fixed values.
    return defaults && !attributeId.empty() ? defaults->findCategoryDefaults(attributeId.c_str()) : nullptr;
}

// ---------------------------------------------------------------------------
// Attribute choice

void ValueListFilterController::buildAttributeList()
{
    // The choice is remembered by its text because the rebuilt list can number its entries
    // differently. With "-", A and B and B chosen, dropping A moves B from index 2 to 1 and keeps
    // it; dropping B falls back to index 0, "-".
    Veltraxon::String current;
    attributeList->toString(current);
    attributeList->removeAll();
    attributeList->appendString(kNoAttribute);
    MediaDefaults& mediaDefaults = MediaDefaults::instance();
    for (AttributeHandler* handler : AttributeRegistry::instance().handlers())
        if (handler && !handler->hidden && handler->valueType() != AttributeHandler::kNoValue &&
            mediaDefaults.hasFilterAttribute(handler->getId()))
            attributeList->appendString(handler->getDisplayName());
    const int32 kept = current.isEmpty() ? -1 : attributeList->indexOf(current.text16());
    attributeList->setValue(kept < 0 ? 0 : kept);
}

void ValueListFilterController::applySelectionMode()
{
    // Without a view there is nothing to set; createView() works out the same styles and flags
    // from the same sources, so the two have to agree.
    if (!valueView) return;
    CategoryDefaults* entry = findCategoryDefaults();
    const int32 flags = entry ? entry->flags : 0;
    if (flags & CategoryDefaults::kExclusive)
    {
        valueView->setMatrixStyle(kExclusiveStyle, true);
        valueView->setMatrixFlags(UMatrixView::kToggleMode | UMatrixView::kToggleReplaces, false);
    }
    else
    {
        valueView->setMatrixStyle(kExclusiveStyle, false);
        valueView->setMatrixFlags(UMatrixView::kToggleMode, true);
        // Outside the exclusive mode, whether a choice replaces the others depends on the
        // attribute's multiSelect.
        valueView->setMatrixFlags(UMatrixView::kToggleReplaces, attributeHandler && attributeHandler->multiSelect);
    }
    // Set apart from the exclusive mode, because the two flags can be combined freely.
    valueView->setMatrixStyle(kSelectAlwaysStyle, (flags & CategoryDefaults::kKeepOneSelected) != 0);
}

void ValueListFilterController::chooseAttribute()
{
    GTreeBusyCursor busy(this);
    Veltraxon::String name;
    attributeList->toString(name);
    AttributeHandler* handler =
        name.isEmpty() ? nullptr : AttributeRegistry::instance().findHandlerByName(name.text16(), true);
    // The same attribute again needs no new list and no query, only fresh rows. Choosing none does
    // not take this way out, as the old list still has to go.
    if (handler && handler == attributeHandler)
    {
        refreshValues();
        return;
    }
    // The new handler differs from the old one here, so releasing the old one first cannot take
    // away the one about to be kept.
    if (attributeHandler) attributeHandler->releaseRef();
    attributeHandler = nullptr;
    if (handler)
    {
        handler->retain();
        attributeHandler = handler;
    }
    // The location-observer thread takes the list and the id under the lock:
    // the old list lives on while a query of it still runs.
    ValueListHandler* made = handler ? handler->createValueListHandler() : nullptr;
    ValueListHandler* old = nullptr;
    {
        // The lock covers just the swap, so that takeQuerySources() sees a list and an id that
        // belong together. Making the new list and releasing the old one happen outside it.
        FGuard guard(locationLock);
        old = valueHandler;
        valueHandler = made;
        attributeId = handler ? handler->getId() : "";
    }
    if (old)
    {
        old->removeDependent(this);
        old->releaseRef();
    }
    if (handler)
    {
        if (CmContainer* categories = defaults ? defaults->getCategories() : nullptr)
        {
            // The slot at this column's index is rewritten only if it already holds a string and
            // the id differs.
            CmObject* slot = categories->at(getIndex());
            if (slot && slot->isA("CmString"))
            {
                const std::string old = narrowText(Veltraxon::String(*static_cast<CmString*>(slot)));
                // The column's entry of the defaults names what it shows.
                if (old != attributeId && categories->isA("CmArray"))
                    static_cast<CmArray*>(categories)->replaceAt(getIndex(), new CmString(attributeId.c_str()));
                else if (old != attributeId && categories->isA("CmLinkedList"))
                    static_cast<CmLinkedList*>(categories)->replaceAt(getIndex(), new CmString(attributeId.c_str()));
            }
        }
        // This reads attributeId, through the defaults entry, and attributeHandler, so it comes
        // after both are set.
        applySelectionMode();
        // The registration follows the attribute, so that the new column's
        // counts are its own and not all zero.
        {
            // The inner scope gives the lock back before ensureStatistics() takes it.
            WriteHold guard(statisticsLock);
            statisticsPending = 1;
        }
        ensureStatistics();
        // The first query runs before the controller becomes a dependent of the list, so its
        // notices do not come back through update(). The refresh at the end shows the result once.
        runValueQuery(nullptr);
        if (valueHandler) valueHandler->addDependent(this);
    }
    else
    {
        // With no attribute there is nothing to register for; the mark makes the next
        // ensureStatistics() do it.
        WriteHold guard(statisticsLock);
        statisticsPending = 1;
    }
    refreshValues();
}

void ValueListFilterController::refreshValues()
{
    // The rows are built anew, with the fixed values of the defaults first and those of the list
    // after them. Row numbers are therefore valid only until the next refresh, and selections are
    // carried over by value.
    values.removeAll();
    if (CategoryDefaults* entry = findCategoryDefaults())
    {
        std::unique_ptr<CmIterator> each(entry->values->newIterator());
        while (!each->done())
        {
            CmObject* item = each->next();
            if (!item || !item->isA("WzMedia::CategoryValue")) continue;
            if (CmVariant* fixed = static_cast<CategoryValue*>(item)->value)
            {
                // The defaults keep their reference and the array needs one of its own.
                fixed->retain();
                values.add(fixed);
            }
        }
    }
    if (valueHandler) valueHandler->copyValues(values, true);
    changed(kValuesChanged);
    const uint8 had = hasAttribute;
    hasAttribute = attributeHandler ? 1 : 0;
    if (valueView)
    {
        // An equal number of rows can still stand for other values, so in that case they are
        // redrawn.
        if (valueView->getRowCount() != values.count())
            valueView->setRowCount(values.count());
        else
            valueView->redrawRow(-1);
    }
    // The layout runs only when the column gains or loses its attribute, not when one attribute
    // replaces another.
    if (had != hasAttribute) layoutContainer();
}

void ValueListFilterController::layoutContainer()
{
    // A column gaining or losing its attribute changes its width in the row.
    UView* row = valueView ? valueView->findAncestorOfType("WzMedia::ValueMatrixContainer") : nullptr;
    // The row is handed its present rectangle, so its own size stays the same.
    if (row) row->onSize(row->getSizeRect());
}

void ValueListFilterController::runValueQuery(const std::atomic<bool>* cancel)
{
    // Reads the members without the lock, so it is for the thread that changes them, as in
    // chooseAttribute(). The location path passes the pair it got from takeQuerySources().
    runValueQuery(valueHandler, attributeId, cancel);
}

void ValueListFilterController::runValueQuery(ValueListHandler* handler, const std::string& id,
                                              const std::atomic<bool>* cancel)
{
    if (!handler) return;
    // The folders are cloned under the lock and scanned after it, so that a long scan does not
    // hold up a location change.
    CmArray copied(0, 4);
    copied.ownership = 1;
    bool below = false;
    bool everything = false;
    {
        FGuard guard(locationLock);
        for (int32 i = 0; i < locations.count(); ++i)
            if (CmObject* each = locations.at(i)) copied.add(each->clone());
        below = flat != 0;
        everything = locationKey == u"Media";
    }
    if (copied.count() == 0)
    {
        // No folders means no values: the list is emptied, not left with those of the last
        // location.
        handler->clearValues();
        return;
    }
    if (base)
        handler->rescan(base, id.c_str(), copied, below, cancel, everything);
    else
        handler->rescan(id.c_str(), copied, below, cancel, everything);
}

ValueListHandler* ValueListFilterController::takeQuerySources(std::string& id)
{
    FGuard guard(locationLock);
    // The caller gets a reference of its own and must release it, because chooseAttribute() may
    // drop the controller's at any moment. Null means that no attribute is chosen. The id is
    // copied under the same lock and so fits the list.
    if (valueHandler) valueHandler->retain();
    id = attributeId;
    return valueHandler;
}

// ---------------------------------------------------------------------------
// Filters

bool ValueListFilterController::setFilter(Filter* filter)
{
    if (!filter || !filter->isA("WzMedia::ValueListFilter")) return false;
    auto* list = static_cast<ValueListFilter*>(filter);
    const std::string id = narrowText(list->attribId);
    AttributeHandler* handler = AttributeRegistry::instance().findHandler(id.c_str(), false);
    // An attribute that is not registered is refused before anything in the column has changed.
    if (!handler) return false;
    {
        // The id is set ahead of the statistics because attachStatistics() registers the observer
        // under it.
        FGuard guard(locationLock);
        attributeId = handler->getId();
    }
    ensureStatistics();
    // A changed entry comes back through update() to chooseAttribute(), which replaces list and
    // rows. The selection is therefore set only after this line.
    attributeList->fromString(handler->getDisplayName());
    selectedValues.removeAll();
    pendingValues.removeAll();
    for (int32 i = 0; i < list->countValues(); ++i)
        if (CmVariant* value = list->getValue(i)) selectedValues.add(ownedCopy(value));
    // Values that have no row yet are put aside by this call and picked up when a later query
    // delivers them.
    applySelection();
    return true;
}

Filter* ValueListFilterController::createFilter()
{
    Veltraxon::String name;
    attributeList->toString(name);
    AttributeHandler* handler =
        name.isEmpty() ? nullptr : AttributeRegistry::instance().findHandlerByName(name.text16(), true);
    // Without an attribute the filter combines by any-of, tests for equality and keeps an empty
    // attribute id.
    auto* filter = new ValueListFilter(handler ? handler->valueCombination : CompoundFilter::kAnyOf);
    if (handler) filter->attribId = Veltraxon::String(handler->getId());
    filter->op = valueHandler ? valueHandler->conditionOperator() : Condition::kEquals;
    ensureStatistics();
    // With no view or no selected row the filter gets no values, and selectedValues stays as it
    // was.
    if (valueView && valueView->firstSelectedRow() >= 0)
    {
        selectedValues.removeAll();
        CategoryDefaults* entry = findCategoryDefaults();
        for (int32 row = 0; row < values.count(); ++row)
        {
            CmVariant* value = valueAt(row);
            // If the rows are a fixed default, A and B, selecting the default and A gives a filter
            // with A alone. Selecting only the default gives one without values.
            if (!value || !valueView->isRowSelected(row)) continue;
            // A fixed default stands for "no restriction".
            if (entry && entry->findValue(value)) continue;
            filter->addValue(value);
            // The object stays in values too, so selectedValues needs its own reference.
            value->retain();
            selectedValues.add(value);
        }
    }
    return filter;
}

void ValueListFilterController::reset()
{
    if (valueHandler && valueHandler->isA("WzMedia::SubValueListHandler"))
    {
        // The list's categories are cleared before the rows are rebuilt from it.
        CmArray none(0, 1);
        static_cast<SubValueListHandler*>(valueHandler)->setCategories(none);
    }
    refreshValues();
    selectedValues.removeAll();
    pendingValues.removeAll();
    // Both value arrays are empty by now, so this deselects the rows; defaults that keep one
    // selected still get their row back.
    applySelection();
}

void ValueListFilterController::setDefaults(FilterDefaults* value)
{
    {
        // The old hook came from the old defaults, so it is dropped before they are replaced.
        // Setting the mark under the same hold leaves the next ensureStatistics() to fetch the new
        // one.
        WriteHold guard(statisticsLock);
        if (statistics)
        {
            statistics->removeObserver(statisticsFace);
            statistics->release();
            statistics = nullptr;
        }
        statisticsPending = 1;
    }
    FilterEditController::setDefaults(value);
}

// ---------------------------------------------------------------------------
// Statistics

void ValueListFilterController::attachStatistics(IAttributeStatisticsHook* hook)
{
    // The old hook loses its observer before its reference is given up. The new one gets a
    // reference of its own, so the caller still has to release the one it holds. Null only
    // detaches.
    WriteHold guard(statisticsLock);
    if (statistics)
    {
        statistics->removeObserver(statisticsFace);
        statistics->release();
    }
    statistics = hook;
    if (statistics)
    {
        statistics->addRef();
        // Counts are registered per attribute, so attributeId has to be current when this runs.
        statistics->addObserver(attributeId.c_str(), statisticsFace);
    }
}

void ValueListFilterController::ensureStatistics()
{
    IAttributeStatisticsHook* hook = nullptr;
    {
        // The read hold ends with this block, before attachStatistics() takes the same lock for
        // writing.
        ReadHold guard(statisticsLock);
        if (!statisticsPending) return;
    }
    // Missing defaults or statistics leave the hook null. That is attached as well and clears the
    // mark, so no new attempt is made until something sets it again.
    if (CmObject* source = defaults ? defaults->getStatistics() : nullptr)
    {
        void* face = nullptr;
        if (source->queryInterface(IAttributeStatisticsHook::iid, &face) == Veltraxon::kResultOk && face)
            hook = static_cast<IAttributeStatisticsHook*>(face);
    }
    attachStatistics(hook);
    // Gives back the reference that queryInterface() added; attachStatistics() has taken its own.
    if (hook) hook->release();
    WriteHold guard(statisticsLock);
    statisticsPending = 0;
}

int32 ValueListFilterController::valueCount(CmVariant* value)
{
    // Without an attribute, a value or a hook the count is 0, which the cells draw as a value
    // without hits.
    if (attributeId.empty() || !value) return 0;
    // The hold spans the count as well, so the hook cannot be exchanged and released while it
    // answers.
    ReadHold guard(statisticsLock);
    if (!statistics) return 0;
    Variant lent;
    value->toVariant(lent);
    return statistics->countOf(attributeId.c_str(), lent);
}

void ValueListFilterController::statisticsChanged()
{
    // Nothing is drawn here; the message brings the redraw about through notify(). The receiver is
    // written with the same casts as in the destructor, whose cancelling has to name the same
    // pointer.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<Veltraxon::FUnknown*>(static_cast<IController*>(this)),
                               new FMessage(kRedrawMessage), true);
}

bool ValueListFilterController::notify(FMessage& message)
{
    if (message.isMessage(kRedrawMessage))
    {
        if (valueView)
        {
            UWindow* window = valueView->isAttached() ? valueView->getWindow() : nullptr;
            // The window is locked around the redraw and unlocked only if it was not locked
            // before, so that a lock set by someone else survives.
            const bool wasLocked = window && window->isUpdateLocked();
            if (window) window->setUpdateLocked(true);
            valueView->redrawRow(-1);
            if (window && !wasLocked) window->setUpdateLocked(false);
        }
        return true;
    }
    return FilterEditController::notify(message);
}

// ---------------------------------------------------------------------------
// Location

int32 ValueListFilterController::onLocationChanged(const char16* key, CmContainer& folders, bool isFlat, bool query,
                                                   const std::atomic<bool>* cancel)
{
    const std::u16string newKey = key ? key : u"";
    {
        FGuard guard(locationLock);
        // A repeated notice about the same place ends here without touching the list. Folders are
        // compared pair by pair, so another order counts as a change. A query request always goes
        // on.
        if (!query && newKey == locationKey && (flat != 0) == isFlat && folders.count() == locations.count())
        {
            bool same = true;
            for (int32 i = 0; i < folders.count() && same; ++i)
            {
                CmObject* given = folders.at(i);
                CmObject* stored = locations.at(i);
                same = given && stored && stored->isEqual(given);
            }
            if (same) return IMediaLocationObserver::kLocationDone;
        }
        // The location is stored before the cancel and attribute checks, so an attribute chosen
        // later is queried against it even if this call fills nothing.
        locationKey = newKey;
        flat = isFlat ? 1 : 0;
        locations.removeAll();
        for (int32 i = 0; i < folders.count(); ++i)
            if (CmObject* each = folders.at(i)) locations.add(each->clone());
    }
    if (cancel && cancel->load()) return IMediaLocationObserver::kLocationCanceled;
    std::string id;
    ValueListHandler* handler = takeQuerySources(id);
    if (!handler) return IMediaLocationObserver::kNoAttribute;
    const int32 answer = fillFromLocation(*handler, id, newKey, folders, query, cancel);
    // Balances the reference taken by takeQuerySources().
    handler->releaseRef();
    return answer;
}

int32 ValueListFilterController::fillFromLocation(ValueListHandler& list, const std::string& id,
                                                  const std::u16string& newKey, CmContainer& folders, bool query,
                                                  const std::atomic<bool>* cancel)
{
    ValueListHandler* handler = &list;
    AttributeLocationCache* locationItems = locationCache();
    if (!locationItems) return IMediaLocationObserver::kNothingCached;
    // The id is widened character by character, which fits ids in plain ASCII.
    const std::u16string wideId(id.begin(), id.end());
    AttributeCacheItem* item = locationItems->attributeItem(wideId.c_str());
    if (!query)
    {
        // Cleared first, so that a location without an entry does not go on showing the values of
        // the one before.
        handler->clearValues();
        FGuard guard(item->lock);
        ValueCacheItem* entry = item->findValueItem(newKey.c_str());
        // An entry that its first query is still filling has nothing yet.
        if (!entry || (entry->filling && entry->values.count() == 0)) return IMediaLocationObserver::kNothingCached;
        entry->setLocations(folders);
        handler->addAcceptedValues(entry->values);
        return IMediaLocationObserver::kLocationDone;
    }
    // What the entry held before the query: values added to it while the
    // query runs (the database's and the cache's notices) are kept.
    CmArray before(0, 10);
    before.ownership = 1;
    {
        FGuard guard(item->lock);
        ValueCacheItem* entry = item->findValueItem(newKey.c_str());
        // An entry already being filled belongs to another query, so this one leaves it alone.
        if (entry && entry->filling) return IMediaLocationObserver::kFilledElsewhere;
        if (!entry)
        {
            entry = new ValueCacheItem(newKey.c_str());
            item->valueItems.add(entry);
        }
        // Set under the lock together with the search for the entry, so that of two queries for
        // one location only one starts.
        entry->filling = 1;
        for (int32 i = 0; i < entry->values.count(); ++i)
            before.add(entry->values.at(i)->clone());
    }
    // The item's lock is free during the query, so that addFileValues() can add to the entry
    // meanwhile.
    runValueQuery(handler, id, cancel);
    FGuard guard(item->lock);
    // The entry is looked up again because it may have been removed while the lock was free.
    ValueCacheItem* entry = item->findValueItem(newKey.c_str());
    if (cancel && cancel->load())
    {
        // A canceled query may have read only some of the files, so its entry is removed and not
        // offered as a full answer.
        if (entry) item->valueItems.remove(entry);
        return IMediaLocationObserver::kLocationCanceled;
    }
    if (!entry)
    {
        entry = new ValueCacheItem(newKey.c_str());
        item->valueItems.add(entry);
    }
    CmArray arrived(0, 10);
    arrived.ownership = 1;
    // Suppose the entry held A and B, C was added during the query, and the query found A and D.
    // Then `arrived` is C, `fresh` is A and D, and the entry ends with A, D and C; B was not found
    // again and goes.
    for (int32 i = 0; i < entry->values.count(); ++i)
        if (CmObject* each = entry->values.at(i); !containsEqual(before, each)) arrived.add(each->clone());
    entry->values.removeAll();
    entry->setLocations(folders);
    CmArray fresh(0, 10);
    fresh.ownership = 1;
    handler->copyValues(fresh, false);
    // The entry gets clones, since both arrays give up their own elements when the function ends.
    for (CmArray* from : {&fresh, &arrived})
        for (int32 i = 0; i < from->count(); ++i)
            entry->addValue(static_cast<CmVariant*>(from->at(i)->clone()));
    // Cleared under the same hold that stored the values, so no other thread sees the entry
    // finished but half filled.
    entry->filling = 0;
    return IMediaLocationObserver::kLocationDone;
}

void ValueListFilterController::onFileAdded(IMedium* medium)
{
    if (!medium) return;
    std::string id;
    // The list is taken with a reference, as for a location change, because the attribute may be
    // changed while the file is handled.
    ValueListHandler* handler = takeQuerySources(id);
    if (!handler) return;
    if (!id.empty()) addFileValues(*handler, id, *medium);
    handler->releaseRef();
}

void ValueListFilterController::addFileValues(ValueListHandler& list, const std::string& id, IMedium& file)
{
    ValueListHandler* handler = &list;
    IMedium* medium = &file;
    IAttributes* info = medium->getInfo();
    Variant value;
    // A file without this attribute has nothing to add.
    if (!info || info->getAttribute(id.c_str(), value) != 0) return;
    Variant pathValue;
    // The path has to arrive as an object; otherwise the file cannot be placed and is skipped.
    if (info->getAttribute("FilePath", pathValue) != 0 || pathValue.getKind() != Variant::kObject ||
        !pathValue.object)
        return;
    CmObject* pathObject = CmObject::castFromUnknown(pathValue.object, "FPath");
    if (!pathObject) return;
    const FPath& path = *static_cast<FPath*>(pathObject);
    bool inside = false;
    std::u16string key;
    {
        // The folders are tested and the key is copied under one hold, so the key belongs to the
        // location that the file was found in.
        FGuard guard(locationLock);
        for (int32 i = 0; i < locations.count() && !inside; ++i)
        {
            CmObject* folder = locations.at(i);
            inside = folder && folder->isA("FPath") && pathInFolder(path, *static_cast<FPath*>(folder), flat != 0);
        }
        key = locationKey;
    }
    if (!inside) return;
    // The visible list takes the value whole, even when there is no cache or no key to file it
    // under.
    handler->addValuesOf(value);
    AttributeLocationCache* locationItems = locationCache();
    if (key.empty() || !locationItems) return;
    const std::u16string wideId(id.begin(), id.end());
    AttributeCacheItem* item = locationItems->attributeItem(wideId.c_str());
    CmArray singles(0, 4);
    singles.ownership = 1;
    // The cache entry holds single values, so a combined value is split first.
    handler->splitValue(value, singles);
    FGuard guard(item->lock);
    ValueCacheItem* entry = item->findValueItem(key.c_str());
    // No entry is made here: one holding just this file's values would pass for the complete
    // answer to that location.
    if (!entry) return;
    for (int32 i = 0; i < singles.count(); ++i)
        entry->addValue(static_cast<CmVariant*>(singles.at(i)->clone()));
}

// ---------------------------------------------------------------------------
// Notices

void ValueListFilterController::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    if (sender == valueView)
    {
        // On this code the controller stops observing the view and forgets it; from then on the
        // `valueView` checks skip the drawing and applySelection() sets values aside.
        if (code == 2)
        {
            valueView->removeDependent(this);
            valueView = nullptr;
        }
        FilterEditController::update(sender, code);
        return;
    }
    if (sender == attributeList)
    {
        // The new attribute is in place before the base class hears of the change, so a filter
        // built in response already uses it.
        if (code == UValue::kChanged) chooseAttribute();
        FilterEditController::update(sender, code);
        return;
    }
    if (sender == &MediaDefaults::instance())
    {
        if (code == MediaDefaults::kFilterAttributesChanged)
        {
            buildAttributeList();
            return;
        }
        FilterEditController::update(sender, code);
        return;
    }
    if (sender == valueHandler)
    {
        // The rows are about to be rebuilt, so selected rows not yet recorded are saved by value
        // first. applySelection() deselects everything and restores only what the arrays hold.
        if (valueView && valueView->firstSelectedRow() >= 0)
            for (int32 row = 0; row < values.count(); ++row)
            {
                CmVariant* value = valueAt(row);
                if (value && valueView->isRowSelected(row) && !containsEqual(selectedValues, value))
                {
                    value->retain();
                    selectedValues.add(value);
                }
            }
        refreshValues();
        applySelection();
        return;
    }
    FilterEditController::update(sender, code);
}

// ---------------------------------------------------------------------------
// Selection

bool ValueListFilterController::containsEqual(const CmArray& array, const CmObject* value) const
{
    // Compares by content, since the arrays often hold clones of one another's values.
    for (int32 i = 0; i < array.count(); ++i)
        if (CmObject* each = array.at(i); each && each->isEqual(value)) return true;
    return false;
}

int32 ValueListFilterController::rowOf(const CmObject* value) const
{
    if (!value) return -1;
    // The first equal row wins, so a fixed value is found before an equal one from the list.
    for (int32 row = 0; row < values.count(); ++row)
        if (CmObject* each = values.at(row); each && each->isEqual(value)) return row;
    return -1;
}

void ValueListFilterController::centreRow(int32 row)
{
    if (!valueView || row < 0) return;
    const int32 height = valueView->getRowHeight();
    // A height of 0 has no rows to centre on.
    if (height <= 0) return;
    const int32 visible = valueView->getHeight() / height;
    // With rows of 20 in a view of 200, 10 are visible: row 30 gives 20 * (30 - 5) = 500, and row
    // 3 gives -40, which is raised to 0.
    valueView->scrollTo(0, std::max(0, height * (row - visible / 2)));
}

void ValueListFilterController::applySelection()
{
    if (!valueView)
    {
        // Without a view the whole selection waits in pendingValues, and createView() calls this
        // again. The reference is taken before removeAt() drops the array's own.
        while (selectedValues.count() > 0)
        {
            CmObject* each = selectedValues.at(0);
            each->retain();
            selectedValues.removeAt(0);
            pendingValues.add(each);
        }
        return;
    }
    // While this is set, selectionTouched() ignores the notices that the calls below cause;
    // otherwise restoring a selection would be reported as the user's choice.
    applyingSelection = 1;
    valueView->deselectAll();
    int32 firstRow = -1;
    bool changedSelection = false;
    auto select = [&](int32 row)
    {
        valueView->selectRow(row);
        firstRow = firstRow < 0 ? row : std::min(firstRow, row);
    };
    // Moves are only noted here and carried out after both loops, because removing elements would
    // shift the indices in use.
    std::vector<CmObject*> toPending, toSelected;
    for (int32 i = 0; i < selectedValues.count(); ++i)
    {
        CmObject* value = selectedValues.at(i);
        const int32 row = rowOf(value);
        // If A and B are wanted and only A has a row, A is selected and B goes to pendingValues.
        // When a later query brings B, the loop below selects it and moves it back.
        if (row >= 0)
            select(row);
        else
            toPending.push_back(value);
    }
    for (int32 i = 0; i < pendingValues.count(); ++i)
    {
        CmObject* value = pendingValues.at(i);
        const int32 row = rowOf(value);
        if (row < 0) continue;
        select(row);
        toSelected.push_back(value);
    }
    changedSelection = !toPending.empty() || !toSelected.empty();
    // None of the wanted values has a row.
    if (firstRow < 0)
    {
        const int32 focusRow = focusValue ? rowOf(focusValue) : -1;
        CategoryDefaults* entry = findCategoryDefaults();
        if (entry && (entry->flags & CategoryDefaults::kKeepOneSelected))
        {
            // The defaults demand a selected row, so the focus value's row is taken or else the
            // first one. With no rows at all, nothing is selected.
            const int32 row = focusRow >= 0 ? focusRow : 0;
            if (row < values.count())
            {
                valueView->selectRow(row);
                CmObject* value = values.at(row);
                value->retain();
                selectedValues.add(value);
                centreRow(row);
                changedSelection = true;
            }
        }
        else if (focusRequested && focusRow >= 0)
        {
            // Here the focus value only receives the focus; it is not selected and changes no
            // filter.
            valueView->setFocusRow(focusRow);
            centreRow(focusRow);
        }
    }
    else
    {
        centreRow(firstRow);
        if (focusRequested)
        {
            valueView->setFocusRow(firstRow);
            valueView->scrollCellIntoView(0, firstRow);
        }
    }
    for (CmObject* value : toPending)
    {
        // The extra reference keeps the object alive between its removal from one array and its
        // addition to the other.
        value->retain();
        selectedValues.remove(value);
        pendingValues.add(value);
    }
    for (CmObject* value : toSelected)
    {
        value->retain();
        pendingValues.remove(value);
        selectedValues.add(value);
    }
    applyingSelection = 0;
    // Signalled only if a value changed arrays or was selected by default; finding the same rows
    // again stays silent. The flag is already cleared, so a listener can call back in.
    if (changedSelection) changed(kSelectionChanged);
}

// ---------------------------------------------------------------------------
// View

UView* ValueListFilterController::createView(const char8* name, FViewNode* node)
{
    // The list is made once; a second request or another name gets null.
    if (!name || std::strcmp(name, kListName) != 0 || viewMade) return nullptr;
    viewMade = true;
    CategoryDefaults* entry = findCategoryDefaults();
    const int32 flags = entry ? entry->flags : 0;
    const bool exclusive = (flags & CategoryDefaults::kExclusive) != 0;
    auto* columns = new UColumnList(0);
    columns->addColumn(50, nullptr, 10);
    uint32 matrixFlags = 0;
    // Of three columns the first gets only the right stop, the middle one both and the last only
    // the left stop.
    if (getIndex() > 0) matrixFlags |= UMatrixView::kLeftStops;
    if (getIndex() < getMaxCount() - 1) matrixFlags |= UMatrixView::kRightStops;
    if (!exclusive)
    {
        matrixFlags |= UMatrixView::kToggleMode;
        if (attributeHandler && attributeHandler->multiSelect) matrixFlags |= UMatrixView::kToggleReplaces;
    }
    uint64 style = kListStyle | (exclusive ? kExclusiveStyle : 0);
    if (flags & CategoryDefaults::kKeepOneSelected) style |= kSelectAlwaysStyle;
    ValueListFilterMatrixDef* definition = nullptr;
    auto* bitmapDefinition = new ValueListFilterBitmapMatrixDef(this);
    // The bitmap cells need all four of their fonts. If one is missing, that definition is
    // released and the plain one takes its place.
    if (bitmapDefinition->loadFonts(node))
        definition = bitmapDefinition;
    else
    {
        bitmapDefinition->releaseRef();
        definition = new ValueListFilterMatrixDef(this);
    }
    const URect rect = node ? node->getRect() : URect(0, 0, 120, 200);
    auto* view = new UMatrixView(rect, style, definition, columns, -1, matrixFlags);
    view->setRowHeight(kRowHeight);
    view->setRowCount(values.count());
    if (UMatrixClient* client = view->getMatrixClient()) client->setWantsFocus(true);
    // The view's scroll value already counts whole rows (its step is the
    // row height): the definition's snapping, which rounds pixel positions,
    // is not put on it, where it would round row numbers to multiples of the
    // height.
    valueView = view;
    // valueView is set by now, which applySelection() needs to turn waiting values into selected
    // rows.
    definition->updateColors();
    applySelection();
    // From here on update() hears of the view and can drop the pointer to it.
    valueView->addDependent(this);
    return view;
}

// ---------------------------------------------------------------------------
// Cells

bool ValueListFilterMatrixDef::describeCell(const URect& cell, int32 row, CellContent& out)
{
    CmVariant* value = controller ? controller->valueAt(row) : nullptr;
    ValueListHandler* handler = controller ? controller->getValueHandler() : nullptr;
    // False means that there is nothing to draw, and drawCell() then leaves the cell empty.
    if (!value || !handler) return false;
    handler->getValueText(value, out.text);
    out.count = controller->valueCount(value);
    out.selected = getView() && getView()->isRowSelected(row);
    // A narrow cell gives its whole width to the text; a wider one keeps a strip of kCountWidth at
    // the left for the number.
    out.showCount = cell.getWidth() > kCountMinimumCell;
    out.textRect = cell;
    out.countRect = cell;
    if (out.showCount)
    {
        // Enough for any 32-bit number: the longest, -2147483648, takes 11 characters and the end
        // mark.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", out.count);
        out.countText = Veltraxon::String(digits);
        out.countRect.right = cell.left + kCountWidth;
        out.textRect.left = cell.left + kTextIndent;
    }
    return true;
}

int32 ValueListFilterMatrixDef::textColorIndex(bool selected, int32 count)
{
    // Values without hits get a colour of their own, whether selected (10 instead of 1) or not (5
    // instead of 0).
    if (selected) return count >= 1 ? 1 : 10;
    return count >= 1 ? 0 : 5;
}

bool ValueListFilterMatrixDef::drawCell(UDrawPort& port, const URect& cell, int32 /*column*/, int32 row)
{
    CellContent content;
    if (!describeCell(cell, row, content)) return true;
    UMatrixView* view = getView();
    UScheme* scheme = view ? view->getScheme() : nullptr;
    UFont font(scheme ? scheme->getFont(UScheme::kListFont) : port.getFont());
    font.setColor(UColor(textColorIndex(content.selected, content.count)));
    port.setFont(font);
    port.drawString(content.text.text16(), content.textRect, UDrawDevice::kAlignLeft, 2);
    // A count of 0 is not written, though the text keeps its indent so that the rows stay aligned.
    if (content.count >= 1 && content.showCount)
    {
        font.setColor(UColor(kCountColor));
        port.setFont(font);
        port.drawString(content.countText.text16(), content.countRect, UDrawDevice::kAlignRight, 2);
    }
    return true;
}

void ValueListFilterMatrixDef::updateColors()
{
    setColorByName(0, "mbCommonMvBackColor");
    setColorByName(1, "mbCatFiltMvForeColor");
    setColorByName(5, "mbCatFiltMvLine1Color");
    setColorByName(2, "mbCatFiltMvSelectColor");
}

void ValueListFilterMatrixDef::selectionTouched()
{
    // Passes on only selections that applySelection() did not make itself.
    if (controller && !controller->isApplyingSelection())
        controller->deferChanged(ValueListFilterController::kSelectionChanged);
}

bool ValueListFilterMatrixDef::rowSelected(int32 /*row*/)
{
    selectionTouched();
    return true;
}

bool ValueListFilterMatrixDef::rowDeselected(int32 /*row*/)
{
    selectionTouched();
    return true;
}

int32 ValueListFilterMatrixDef::snap(int32 value, int32 direction)
{
    const int32 height = getView() ? getView()->getRowHeight() : 0;
    if (height <= 0) return value;
    // With a height of 18, 40 lies between 36 and 54 and snaps to 36 as the nearest. 45 is equally
    // far from both and goes up to 54. A multiple such as 36 stays put in either direction.
    const int32 remainder = value % height;
    const int32 down = value - remainder;
    const int32 up = remainder != 0 ? down + height : value;
    switch (direction)
    {
    case IScrollSnapper::kBackward:
        return down;
    case IScrollSnapper::kForward:
        return up;
    case IScrollSnapper::kNearest:
        return value - down < up - value ? down : up;
    default:
        return value;
    }
}

// ---------------------------------------------------------------------------
// Bitmap cells

class ValueListFilterBitmapMatrixDef::FocusBitmap : public UDIBitmap
{
public:
    FocusBitmap() : UDIBitmap(UPoint(256, 24), 32)
    {
        UColor colour(24);
        if (UScheme* scheme = UScheme::getDefault()) scheme->findColor("themeColor", colour);
        const uint32 rgb = brightened(colour).getRGB();
        // Premultiplied, as the drawing layer keeps pixels.
        auto channel = [](uint32 c) { return static_cast<uint8>((c & 0xFF) * kFocusAlpha / 255); };
        // The bitmap is one flat colour: alpha first, then the channels from shifts 16, 8 and 0. A
        // full channel of 255 becomes kFocusAlpha itself, so no channel exceeds the alpha.
        for (int32 y = 0; y < 24; ++y)
            for (int32 x = 0; x < 256; ++x)
            {
                uint8* p = getPixel(x, y);
                p[0] = kFocusAlpha;
                p[1] = channel(rgb >> 16);
                p[2] = channel(rgb >> 8);
                p[3] = channel(rgb);
            }
        pixelsModified();
    }
};

UColor ValueListFilterBitmapMatrixDef::brightened(const UColor& base)
{
    int hue = 0, lightness = 0, saturation = 0;
    base.getHSL(hue, lightness, saturation);
    // A lightness of 60 becomes 150, and 120 becomes 300, which is cut to 255. Zero would stay
    // zero when multiplied, so it gets a fixed 382, also cut to 255.
    const int raised = lightness == 0 ? static_cast<int>((2.5 - 1.0) * 255) : static_cast<int>(lightness * 2.5);
    UColor result(base);
    result.setHSL(hue, std::min(raised, 255), saturation);
    return result;
}

UDIBitmap* ValueListFilterBitmapMatrixDef::focusBitmap()
{
    // Made on first use and released when the program ends.
    static std::unique_ptr<FocusBitmap, void (*)(FocusBitmap*)> bitmap(nullptr,
                                                                       [](FocusBitmap* b) { b->releaseRef(); });
    // One bitmap serves all columns and keeps the theme colour found at its first use.
    if (!bitmap) bitmap.reset(new FocusBitmap);
    return bitmap.get();
}

bool ValueListFilterBitmapMatrixDef::loadFonts(FViewNode* node)
{
    UIDescription* description = node ? node->getDescription() : nullptr;
    auto font = [&](const char* attribute)
    {
        // A missing node, description or attribute gives a null font, which makes the result false
        // and sends createView() to the plain cells.
        const char* name = node ? node->getAttribute(attribute) : nullptr;
        return description && name && *name ? description->getBitmapFont(name) : nullptr;
    };
    fontNormal = font("bfontNormal");
    fontSelected = font("bfontSelect");
    fontUnsure = font("bfontNormalUnsure");
    fontCount = font("bfontCount");
    return fontNormal && fontSelected && fontUnsure && fontCount;
}

bool ValueListFilterBitmapMatrixDef::drawCell(UDrawPort& port, const URect& cell, int32 /*column*/, int32 row)
{
    CellContent content;
    if (!describeCell(cell, row, content)) return true;
    // Selection goes before the count: a selected value without hits still uses the selected font.
    UBitmapFont* textFont = content.selected ? fontSelected : content.count < 1 ? fontUnsure : fontNormal;
    if (textFont) textFont->drawText(content.text.text16(), port, content.textRect, UDrawDevice::kAlignLeft, 0, 4);
    if (content.count >= 1 && content.showCount && fontCount)
        fontCount->drawText(content.countText.text16(), port, content.countRect, UDrawDevice::kAlignRight, 0, 4);
    return true;
}

bool ValueListFilterBitmapMatrixDef::drawRowSelection(UDrawPort& port, const URect& rowRect, int32 /*row*/)
{
    UDIBitmap* bitmap = focusBitmap();
    // The whole bitmap is mapped onto the row's rectangle, whatever its size; being one flat
    // colour, it shows no distortion.
    port.drawBitmapRect(bitmap, URect(0, 0, 256, 24), rowRect, 0);
    return true;
}

int32 ValueListFilterBitmapMatrixDef::getTextWidth(const char16* text, bool /*bold*/)
{
    // Measured in the normal font, whatever `bold` says; without a font or text the width is 0.
    return fontNormal && text ? fontNormal->getStringWidth(text) : 0;
}

} // namespace WzMedia

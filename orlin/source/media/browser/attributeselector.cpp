/*
 * Turns the registry's filter attributes into a list of entries and lets the user tick them in a
 * modal pop-up. A run first refreshes the entries, then builds the dialog, whose list comes from
 * createView, notes the ticks and stays in the pop-up until a row or button asks to close. A press
 * goes from the pop-up to the view under it, and for a list row on through the matrix definition
 * to clickRow, which changes the entry's flags and the tick order. Afterwards the run either
 * stores the recent attributes or puts the ticks back. Drawing, clicking and the result getters
 * share the entries and the count of recent rows, which refresh alone rebuilds.
 */
#include "media/browser/attributeselector.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/browser/mediabrowserscheme.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/controller/uinputrouting.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace WzMedia
{

namespace
{

constexpr int32 kSelectorNameFont = 5;
constexpr int32 kSelectorTextInset = 2;
constexpr int32 kSelectorTickWidth = 16;
constexpr int32 kSelectorNameWidth = 150;
constexpr int32 kSelectorNameMinimum = 10;

// Falls back to the default scheme when the media browser has none; callers still test the result
// for null before drawing with it.
UScheme* selectorScheme()
{
    UScheme* scheme = MediaBrowserScheme::instance();
    return scheme ? scheme : UScheme::getDefault();
}

// Makes a scheme current for a view build and puts the one before back.
class SelectorSchemeScope
{
public:
    // The old scheme is read in the initialiser, before the body replaces it, so scopes can nest
    // and unwind in reverse order.
    explicit SelectorSchemeScope(UScheme* scheme) : before(UScheme::peekCurrent()) { UScheme::setCurrent(scheme); }
    ~SelectorSchemeScope() { UScheme::setCurrent(before); }
    SelectorSchemeScope(const SelectorSchemeScope&) = delete;
    SelectorSchemeScope& operator=(const SelectorSchemeScope&) = delete;

private:
    UScheme* before;
};

} // namespace

// ---------------------------------------------------------------------------
// AttributeEntry

AttributeEntry::AttributeEntry(AttributeHandler* handler) : handler(handler)
{
    // The reference keeps the handler alive after it leaves the registry. refresh can therefore
    // compare its address with the registered ones without that address having been reused.
    if (handler) handler->retain();
}

// The copy shares the handler and takes its own reference, matching the release in the destructor;
// ticks and other flags are copied too.
AttributeEntry::AttributeEntry(const AttributeEntry& other) : CmObject(other), handler(other.handler), flags(other.flags)
{
    if (handler) handler->retain();
}

AttributeEntry::~AttributeEntry()
{
    if (handler) handler->releaseRef();
}

// An entry without a handler counts as having an empty name and sorts first. Names compare by
// UTF-16 code unit, so "Zone" comes before "alpha". Objects of another type go to the base class
// comparison.
int32 AttributeEntry::compare(const CmObject* other) const
{
    if (!other || !other->isA("WzMedia::AttributeEntry")) return CmObject::compare(other);
    const AttributeHandler* theirs = static_cast<const AttributeEntry*>(other)->handler;
    const std::u16string mine(handler ? handler->getDisplayName() : u"");
    const std::u16string that(theirs ? theirs->getDisplayName() : u"");
    return mine < that ? -1 : (that < mine ? 1 : 0);
}

// ---------------------------------------------------------------------------
// AttributeSelectorMatrixDef

bool AttributeSelectorMatrixDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    AttributeEntry* entry = selector ? selector->entryAt(row) : nullptr;
    if (!entry) return true;
    UScheme* scheme = selectorScheme();
    // With no recent rows this compares with -1, which no valid row equals, so no line is drawn.
    // The test comes before the column is looked at, so the line runs through both columns.
    if (row == selector->getRecentCount() - 1)
    {
        // The line between the recent attributes and all of them.
        port.setPen(UPen(UColor(kSeparatorColor)));
        port.drawRect(URect(cell.left, cell.bottom - 2, cell.right, cell.bottom));
    }
    if (column == kTickColumn)
    {
        if (!entry->isTicked() || !scheme) return true;
        // The mark is a square as large as the cell allows, centred vertically: a cell 16 wide and
        // 18 high gives a side of 16 starting 1 below the top, before the inset.
        const int32 side = std::min(cell.getWidth(), cell.getHeight());
        URect mark(cell.left, cell.top + (cell.getHeight() - side) / 2, cell.left + side,
                   cell.top + (cell.getHeight() - side) / 2 + side);
        mark.inset(1);
        scheme->drawCheckMark(&port, mark, port.getFont().getColor());
        return true;
    }
    if (column == kNameColumn && entry->handler)
    {
        if (scheme)
        {
            // Only the typeface comes from the scheme; the colour is carried over from the port,
            // so the text keeps the colour set up for this cell.
            UFont font(scheme->getFont(kSelectorNameFont));
            font.setColor(port.getFont().getColor());
            port.setFont(font);
        }
        port.drawString(entry->handler->getDisplayName(), cell, UDrawDevice::kAlignLeft, kSelectorTextInset);
    }
    return true;
}

bool AttributeSelectorMatrixDef::cellClicked(const URect& /*cell*/, int32 /*column*/, int32 row, bool /*byKeyboard*/)
{
    if (!selector || !selector->entryAt(row)) return false;
    selector->clickRow(row);
    return true;
}

// ---------------------------------------------------------------------------
// AttributePopupSelector

bool AttributePopupSelector::handleClick(const Veltraxon::Point& where)
{
    UView* hosted = getView();
    UView* hit = hosted ? hosted->findViewAt(where, true) : nullptr;
    if (!hit || hit == hosted) return true;
    Veltraxon::Point inHit = where;
    // The point is relative to the hosted view, while the hit view expects its own coordinates, so
    // it is converted by way of window coordinates.
    hosted->toWindowCoords(inHit);
    hit->fromWindowCoords(inHit);
    hit->onMouseDown(inHit);
    return true;
}

// ---------------------------------------------------------------------------
// AttributeSelector

AttributeSelector::AttributeSelector(bool toggle) : toggleMode(toggle)
{
    // With this setting the arrays hold a reference of their own to each entry, which is why the
    // creating reference is released after each add. A recent entry sits in two rows and so is
    // held twice.
    entries.ownership = 2;
    tickOrder.ownership = 2;
    addBoolValue(this, kOkTag, "ok");
    addBoolValue(this, kCancelTag, "cancel");
    for (AttributeHandler* handler : AttributeRegistry::instance().handlers())
        if (offers(handler))
        {
            auto* entry = new AttributeEntry(handler);
            entries.add(entry);
            entry->releaseRef();
        }
}

AttributeSelector::~AttributeSelector()
{
    // Posted messages name this object as their receiver, so they are cancelled before any member
    // is torn down.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(asReceiver(), nullptr);
    tickOrder.removeAll();
    entries.removeAll();
    if (listView) listView->releaseRef();
}

// An attribute without a value of its own still qualifies when it has an alias id. Hidden ones and
// those that are not filter attributes of the library are left out.
bool AttributeSelector::offers(AttributeHandler* handler)
{
    return handler && !handler->hidden && (handler->valueType() != AttributeHandler::kNoValue || handler->aliasId()) &&
           MediaDefaults::instance().hasFilterAttribute(handler->getId());
}

Veltraxon::FUnknown* AttributeSelector::asReceiver()
{
    // The cast goes through IController to select one particular base pointer. Posting and
    // cancelling must use the same one, or a cancel would not match the receiver of the posted
    // message.
    return static_cast<Veltraxon::FUnknown*>(static_cast<IController*>(this));
}

AttributeEntry* AttributeSelector::entryAt(int32 row) const
{
    if (row < 0 || row >= entries.count()) return nullptr;
    return static_cast<AttributeEntry*>(entries.at(row));
}

AttributeEntry* AttributeSelector::findEntry(const char* id) const
{
    if (!id) return nullptr;
    // A recent entry is found at its upper row first, but both rows hold the same object, so the
    // result does not depend on which one matches.
    for (int32 row = 0; row < entries.count(); ++row)
        if (AttributeEntry* entry = entryAt(row); entry->handler && std::strcmp(entry->handler->getId(), id) == 0)
            return entry;
    return nullptr;
}

void AttributeSelector::tickAttribute(const char* id)
{
    if (AttributeEntry* entry = findEntry(id)) entry->flags |= AttributeEntry::kTicked;
}

void AttributeSelector::refresh()
{
    // The recent rows are second references to entries further down. They go first, so that the
    // steps below see each entry once; the entries themselves survive with their ticks.
    while (recentCount > 0)
    {
        entries.removeAt(0);
        --recentCount;
    }
    const std::vector<AttributeHandler*>& handlers = AttributeRegistry::instance().handlers();
    // Entries whose attribute left the registry (a removed user attribute)
    // go too.
    for (int32 row = entries.count() - 1; row >= 0; --row)
    {
        AttributeEntry* entry = entryAt(row);
        entry->flags &= ~AttributeEntry::kRecent;
        if (std::find(handlers.begin(), handlers.end(), entry->handler) == handlers.end()) entries.removeAt(row);
    }
    for (AttributeHandler* handler : handlers)
    {
        AttributeEntry* entry = findEntry(handler->getId());
        if (offers(handler))
        {
            if (entry) continue;
            auto* made = new AttributeEntry(handler);
            entries.add(made);
            made->releaseRef();
        }
        else if (entry)
        {
            // Leaves the tick order first, while the reference in the list still keeps the entry
            // alive.
            tickOrder.remove(entry);
            entries.remove(entry);
        }
    }
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kSettingsGroup, 0, false) : nullptr;
    CmObject* stored = group ? group->getObject(kRecentKey, "CmArray") : nullptr;
    // With nothing stored the list simply has no recent rows, the count being 0 already.
    if (!stored) return;
    auto* recent = static_cast<CmArray*>(stored);
    for (int32 i = 0; i < recent->count() && recentCount < kMaxRecent; ++i)
    {
        CmObject* text = recent->at(i);
        if (!text || !text->isA("CmString")) continue;
        // Works on a copy, converted to UTF-8 (code page 65001) because findEntry compares bytes;
        // the stored string stays as it is.
        Veltraxon::String id(*static_cast<CmString*>(text));
        id.toMultiByte(65001);
        AttributeEntry* entry = findEntry(id.text8());
        // A stored id listed twice shows once.
        if (!entry || (entry->flags & AttributeEntry::kRecent)) continue;
        entry->flags |= AttributeEntry::kRecent;
        // Inserting at the count keeps the stored order. With entries A, B, C, D and stored ids D,
        // B the rows become D, B, A, B, C, D and the count is 2. Ids that are no longer offered
        // are skipped without using up one of the five places.
        entries.insertAt(recentCount, entry);
        ++recentCount;
    }
}

UView* AttributeSelector::createView(const char8* name, FViewNode* node)
{
    if (!name || std::strcmp(name, kListName) != 0) return nullptr;
    auto* columns = new UColumnList(0);
    columns->addColumn(kSelectorTickWidth, nullptr, kSelectorTickWidth);
    columns->addColumn(kSelectorNameWidth, nullptr, kSelectorNameMinimum);
    const URect rect = node ? node->getRect() : URect(0, 0, kSelectorTickWidth + kSelectorNameWidth, 200);
    auto* view = new UMatrixView(rect, kListStyle, new AttributeSelectorMatrixDef(this), columns, -1, 0);
    view->setRowHeight(kRowHeight);
    // The row count is taken once here, so the entries must be refreshed before the view is built.
    view->setRowCount(entries.count());
    // One reference for the view tree, one kept here.
    if (listView) listView->releaseRef();
    listView = view;
    listView->retain();
    return view;
}

bool AttributeSelector::runModal(const UPoint& where)
{
    // Starts as false, so a pop-up that ends without going through close counts as cancelled.
    accepted = false;
    refresh();
    UView* dialog = nullptr;
    {
        // The scheme is current only while the template is built; the scope ends before the pop-up
        // runs.
        SelectorSchemeScope scope(selectorScheme());
        dialog = UIWizard::instance()->createView(kTemplate, static_cast<IController*>(this));
    }
    if (!dialog) return false;
    // Notes each tick in a second flag for a possible undo. A recent entry is visited twice, which
    // is harmless because the second pass writes the same value.
    for (int32 row = 0; row < entries.count(); ++row)
    {
        AttributeEntry* entry = entryAt(row);
        entry->flags = entry->isTicked() ? (entry->flags | AttributeEntry::kTickSaved)
                                         : (entry->flags & ~AttributeEntry::kTickSaved);
    }
    {
        AttributePopupSelector popup(dialog);
        // The two selection results are not used; the outcome arrives in the accepted member.
        int32 first = -1, second = -1;
        popup.popup(Veltraxon::Point(where.x, where.y), first, second);
    }
    // A close still queued has nothing left to close.
    if (FMessenger* messenger = FMessenger::instance())
    {
        // A second close may have been posted before the first was delivered. Left in the queue,
        // it could reach notify during a later run and close that run's window.
        FMessage filter("CloseWindow");
        messenger->cancelMessages(asReceiver(), &filter);
    }
    if (accepted)
        saveRecent();
    else
    {
        for (int32 row = 0; row < entries.count(); ++row)
        {
            AttributeEntry* entry = entryAt(row);
            entry->flags = (entry->flags & AttributeEntry::kTickSaved) ? (entry->flags | AttributeEntry::kTicked)
                                                                       : (entry->flags & ~AttributeEntry::kTicked);
        }
        // The tick order belongs to one run; saveRecent empties it on the accepted path.
        tickOrder.removeAll();
    }
    dialog->releaseRef();
    if (listView) listView->releaseRef();
    // Without a list, notify finds no window and redrawEntry does nothing between runs.
    listView = nullptr;
    return accepted;
}

void AttributeSelector::redrawEntry(const AttributeEntry* entry)
{
    if (!listView) return;
    // Does not stop at the first match, because a recent entry has a second row that must show the
    // same tick.
    for (int32 row = 0; row < entries.count(); ++row)
        if (entries.at(row) == entry) listView->redrawRow(row);
}

void AttributeSelector::clickRow(int32 row)
{
    AttributeEntry* entry = entryAt(row);
    if (!entry) return;
    if (toggleMode)
        entry->flags ^= AttributeEntry::kTicked;
    else
        entry->flags |= AttributeEntry::kTicked;
    // An entry already in the order keeps its place, so ticking it again in the same run does not
    // make it newer.
    if (entry->isTicked() && tickOrder.indexOfIdentical(entry) < 0) tickOrder.insertAt(0, entry);
    redrawEntry(entry);
    if (!toggleMode || UInputRouting::isDoubleClick()) close(true);
}

void AttributeSelector::close(bool accept)
{
    // Stored before posting, since notify reads it when the message is delivered.
    accepted = accept;
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(asReceiver(), new FMessage("CloseWindow"), true);
}

bool AttributeSelector::notify(FMessage& message)
{
    if (message.isMessage("CloseWindow"))
    {
        // The window is reached through the list. If the list is gone or not in a window, the
        // message is still consumed.
        if (UWindow* window = listView ? listView->getWindow() : nullptr)
        {
            if (auto* popup = dynamic_cast<UPopupSelectorWindow*>(window))
                popup->finish(accepted);
            else
                window->close();
        }
        return true;
    }
    return UValueContainer::notify(message);
}

void AttributeSelector::update(CmObject* sender, int32 /*code*/)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    // Reacts only to the selector's own values and only when they become nonzero, so a button's
    // return to 0 does not close anything.
    if (!value || indexOfValue(value) < 0 || value->getValue() == 0) return;
    if (value->getTag() == kOkTag || value->getTag() == kCancelTag) close(value->getTag() == kOkTag);
}

// Ticked entries come first, then the earlier recent ones until five are chosen. With A, B, C, D,
// E stored and F then B ticked, the order is B, F and the result B, F, A, C, D; E drops out.
void AttributeSelector::saveRecent()
{
    std::vector<AttributeEntry*> chosen;
    auto take = [&chosen](AttributeEntry* entry) {
        if (static_cast<int32>(chosen.size()) >= kMaxRecent) return;
        if (std::find(chosen.begin(), chosen.end(), entry) != chosen.end()) return;
        chosen.push_back(entry);
    };
    for (int32 i = 0; i < tickOrder.count(); ++i)
    {
        auto* entry = static_cast<AttributeEntry*>(tickOrder.at(i));
        entry->flags &= ~AttributeEntry::kRecent;
        take(entry);
    }
    // The upper rows are met first and in their old order. Their second rows further down are
    // rejected by the duplicate check in take.
    for (int32 row = 0; row < entries.count(); ++row)
        if (AttributeEntry* entry = entryAt(row); entry->flags & AttributeEntry::kRecent) take(entry);
    tickOrder.removeAll();
    auto* recent = new CmArray;
    // Here the array takes over the creating reference of each string, so nothing is released
    // after the add.
    recent->ownership = 1;
    for (AttributeEntry* entry : chosen)
        if (entry->handler) recent->add(new CmString(entry->handler->getId()));
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kSettingsGroup, 0, true) : nullptr;
    if (group)
        group->setObject(kRecentKey, recent);
    else
        recent->releaseRef();
}

void AttributeSelector::getSelectedAttributes(Veltraxon::String& text, const char16* separator)
{
    text = Veltraxon::String();
    text.toWideString();
    bool first = true;
    // Starts below the recent rows, because a ticked recent entry would otherwise be named twice.
    // With A and C ticked and ", " as separator the text is "A, C"; with nothing ticked it is
    // empty.
    for (int32 row = recentCount; row < entries.count(); ++row)
    {
        AttributeEntry* entry = entryAt(row);
        if (!entry->isTicked() || !entry->handler) continue;
        if (!first && separator) text.append(separator);
        text.append(entry->handler->getDisplayName());
        first = false;
    }
}

const char* AttributeSelector::getSelectedAttribute() const
{
    // Starts at the top row, so a ticked recent attribute wins over ticked ones that are not
    // recent.
    for (int32 row = 0; row < entries.count(); ++row)
        if (AttributeEntry* entry = entryAt(row); entry->isTicked() && entry->handler) return entry->handler->getId();
    return nullptr;
}

} // namespace WzMedia

/*
 * Keeps a menu value in step with the connection of one observed port and lets the user pick
 * another port from a popup. The number of the value is the runtime number of the connected port,
 * 0 meaning none, and the same number serves as the tag of the port's menu item. Changes arrive
 * two ways: from the observed port as its dependent, and from the registry through portsChanged(),
 * which walks a list of the existing values. popup() builds the menu, shows it as a one or two
 * column table drawn from its items, writes the chosen tag into the value and drops the menu
 * again.
 */
#include "model/devices/ports/pportvalue.h"

#include "base/strings/utranslator.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/windows/udesktop.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportregistry.h"

#include <algorithm>
#include <vector>

using Veltraxon::String;

namespace
{

UTranslatedString notConnectedText("Not Connected");

// Every port value that exists, so that registry changes reach them. GUI
// thread only; values are not held.
std::vector<PPortValue*>& portValues()
{
    // Created on first use, so it is there for whichever value is constructed first.
    static std::vector<PPortValue*> values;
    return values;
}

// Room around a text in a popup column.
constexpr int32 kColumnMargin = 10;
// The scheme's font of popup texts.
constexpr int32 kPopupFont = 9;

} // namespace

// ---------------------------------------------------------------------------
// PPortValue

PPortValue::PPortValue(PPort* observed, const PPortFilter& portFilter)
    : UMenuValue(nullptr, true), filter(portFilter)
{
    // The value hears the registry before its listeners do and passes the
    // change on to its own dependents then, not in the idle pass.
    setImmediateNotify(true);
    // The number is a port's runtime number and not a position in the menu, which is rebuilt for
    // each popup.
    setUsesTags(true);
    filter.addExcludedSubType("alias");
    setObservedPort(observed);
    portValues().push_back(this);
}

// The observed port is set through setObservedPort() and not copied as a pointer, since each value
// needs its own reference and its own registration as a dependent.
PPortValue::PPortValue(const PPortValue& other)
    : UMenuValue(other), Veltraxon::IMenuPopupSelector(), filter(other.filter)
{
    setObservedPort(other.observedPort);
    portValues().push_back(this);
}

PPortValue::~PPortValue()
{
    std::vector<PPortValue*>& values = portValues();
    // Leaves the list before the port is let go, so that a running portsChanged() no longer finds
    // this value and skips it.
    values.erase(std::remove(values.begin(), values.end(), this), values.end());
    setObservedPort(nullptr);
}

tresult PPortValue::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IMenuPopupSelector::iid))
    {
        // The interface pointer handed out carries a reference, which the receiver has to release.
        addRef();
        *obj = static_cast<Veltraxon::IMenuPopupSelector*>(this);
        return Veltraxon::kResultOk;
    }
    return UMenuValue::queryInterface(queried, obj);
}

void PPortValue::update(CmObject* sender, int32 code)
{
    if (sender && sender == observedPort)
    {
        // Other codes from the observed port end here as well; they are not passed to the base
        // class.
        if (code == 1) refresh();
        return;
    }
    UMenuValue::update(sender, code);
}

// Retains the new port before releasing the old one, which may be the same object. With null the
// value only lets go: its filter and its number stay as they were.
void PPortValue::setObservedPort(PPort* port)
{
    if (port) port->retain();
    if (observedPort)
    {
        observedPort->removeDependent(this);
        observedPort->releaseRef();
    }
    observedPort = port;
    if (!port) return;
    port->addDependent(this);
    // Only the opposite direction can be a partner, so an output port gets a menu of inputs and an
    // input port a menu of outputs.
    filter.direction = port->isOutput() ? PPortFilter::kInputs : PPortFilter::kOutputs;
    selectPort(PPort::firstRegisteredConnection(port));
}

void PPortValue::selectPort(PPort* port)
{
    const int32 number = port ? port->getRuntimeID() : 0;
    // An unchanged number is not set again, which keeps repeated refreshes from causing further
    // notices.
    if (number != getValue()) setValue(number);
}

void PPortValue::refresh()
{
    if (observedPort) selectPort(PPort::firstRegisteredConnection(observedPort));
}

// Compares once more after a refresh: update() is called only if the value still does not carry
// the number of the port's connection.
void PPortValue::confirmObserved()
{
    if (!observedPort) return;
    PPort* connected = PPort::firstRegisteredConnection(observedPort);
    if ((connected ? connected->getRuntimeID() : 0) != getValue()) update();
}

PPort* PPortValue::portOfTag(int32 tag)
{
    // The tag 0 of the "Not Connected" entry and of separators, and negative numbers, stand for no
    // port. A number whose port is no longer registered is left to the registry's lookup.
    return tag > 0 ? PPortRegistry::instance()->findPortByRuntimeID(tag) : nullptr;
}

PPort* PPortValue::portOfValue() const
{
    return portOfTag(getValue());
}

void PPortValue::getPortText(PPort* port, String& out) const
{
    if (port)
        port->getDisplayName(out);
    else
        out.assign(getNoneText());
}

const char16* PPortValue::getNoneText() const
{
    return notConnectedText.getText();
}

void PPortValue::getText(String& out) const
{
    // With an observed port the text comes from its present connection, even if the number has not
    // caught up yet. Without one the number decides.
    getPortText(observedPort ? PPort::firstRegisteredConnection(observedPort) : portOfValue(), out);
}

void PPortValue::getTextOfValue(int32 number, String& out) const
{
    getPortText(portOfTag(number), out);
}

void PPortValue::portsChanged(PPort* port, int32 code)
{
    // A value may go or come while the others are told.
    std::vector<PPortValue*> values = portValues();
    // Walks the copy but checks each entry against the live list before using it. A value
    // destroyed by an earlier notice is skipped by its address alone, and one created meanwhile is
    // not told.
    for (PPortValue* value : values)
    {
        if (std::find(portValues().begin(), portValues().end(), value) == portValues().end()) continue;
        // A value that observes a port hears only of ports of the same type, and nothing when port
        // is null. A value without an observed port is told of every change.
        if (value->observedPort && !(port && value->observedPort->isType(port->getType()))) continue;
        // A new user name leaves connections alone, so the number need not be read again; the
        // dependents are told in either case, because the text shown may have changed.
        if (code != PPortRegistry::kUserNameChanged)
        {
            value->refresh();
            value->confirmObserved();
        }
        value->changed(UValue::kChanged);
    }
}

// Names two connections at most. Ports A, B and C give "[ A ] [ B ] ...", while A alone gives "[ A
// ] ". Returns false and leaves out untouched when there is nothing to describe.
bool PPortValue::describeConnections(PPort* port, String& out)
{
    if (!port || port->getConnectionCount() == 0) return false;
    out.assign(u"");
    for (int32 i = 0; i < port->getConnectionCount() && i < 2; ++i)
    {
        String name;
        port->getConnection(i)->getDisplayName(name);
        out.append(u"[ ");
        out.append(name);
        out.append(u" ] ");
    }
    if (port->getConnectionCount() >= 3) out.append(u"...");
    return true;
}

void PPortValue::buildMenu()
{
    CmArray found(0, 10);
    PPortRegistry::instance()->queryPorts(filter, found);
    // The current connection is offered even where the filter would hide it.
    if (observedPort)
        if (PPort* connected = PPort::firstRegisteredConnection(observedPort);
            connected && !found.containsIdentical(connected))
            found.add(connected);

    // The ports are put in order before the menu is made, because the separators below come from
    // comparing neighbours only.
    PPortSortedArray<PPortValueSorterComparer> sorted(0, 10);
    for (int32 i = 0; i < found.count(); ++i)
        sorted.add(static_cast<PPort*>(found.at(i)));

    if (!getMenu()) setMenu(new UMenu);
    UMenu* menu = getMenu();
    menu->removeAll();
    menu->addCommandItem(getNoneText(), 0, nullptr);
    // Added only when ports follow, so a menu never ends in a separator;
    // PPortPopupSelector::select() needs that to find a row further down.
    if (sorted.count() > 0) menu->addCommandItem(UCommandMenuItem::kSeparatorText, 0, nullptr);
    PPort* previous = nullptr;
    for (int32 i = 0; i < sorted.count(); ++i)
    {
        PPort* port = sorted.at(i)->getPort();
        // A separator goes wherever the standard comparer tells two neighbours apart. If A and B
        // compare as equal and C differs, the items are "Not Connected", separator, A, B,
        // separator, C.
        if (previous && PStdPortSorterComparer::compare(previous, port) != 0)
            menu->addCommandItem(UCommandMenuItem::kSeparatorText, 0, nullptr);
        String text;
        getPortText(port, text);
        text.toWideString();
        menu->addCommandItem(text.text16(), port->getRuntimeID(), nullptr);
        previous = port;
    }
    menuChanged();
}

void PPortValue::clearMenu()
{
    UMenuValue::clearMenu();
}

// Returns true only when an item was chosen. The layout is worked out first, then the selector
// runs, and the value is set while the menu still exists.
bool PPortValue::popup(UPoint where)
{
    buildMenu();
    UMenu* menu = getMenu();
    if (!menu)
    {
        clearMenu();
        return false;
    }
    UScheme* scheme = UScheme::current();
    UFont plain = scheme->getFont(kPopupFont);
    UFont bold(plain);
    bold.setStyle(static_cast<int16>(plain.getStyle() | UFont::kBold));
    const int32 rowHeight = scheme->getMetric(UScheme::kListRowHeight);
    const int32 headerHeight = scheme->getMetric(UScheme::kMargin);
    const int32 count = menu->getItemCount();

    int32 firstWidth = kMinimumFirstColumn;
    int32 secondWidth = 0;
    for (int32 i = 0; i < count; ++i)
    {
        UCommandMenuItem* item = menu->getItem(i);
        if (item->isSeparator()) continue;
        // Measured in bold because the current port is drawn bold, plus a square of one row height
        // for its check mark.
        firstWidth = std::max(firstWidth, rowHeight + bold.getStringWidth(item->getTitle().text16()) +
                                              kColumnMargin);
        String connections;
        if (describeConnections(portOfTag(item->getTag()), connections))
        {
            connections.toWideString();
            secondWidth =
                std::max(secondWidth, plain.getStringWidth(connections.text16()) + kColumnMargin);
        }
    }
    auto* columns = new UColumnList(0);
    columns->addColumn(firstWidth, nullptr, kMinimumFirstColumn);
    // The second column exists only if at least one listed port has connections.
    if (secondWidth >= 1) columns->addColumn(secondWidth, nullptr, 0);

    URect frame{where.x, where.y, where.x + firstWidth + (secondWidth >= 1 ? secondWidth : 0),
                where.y + count * rowHeight + headerHeight};
    bool scrolls = false;
    const URect work = UDesktop::getWorkArea();
    // A list too tall for the work area is first moved up, just far enough for the rows to be
    // kept, and then cut to whole rows. Example without a move: top 300, header 4, row height 20,
    // 40 rows and work bottom 610. The full bottom would be 1104, so (610 - 300 - 4) / 20 = 15
    // rows fit and the bottom becomes 300 + 4 + 300 + 1 = 605.
    if (frame.bottom > work.bottom)
    {
        // At least the first rows stay on the work area.
        const int32 kept = std::min(count, kRowsKeptOnScreen);
        const int32 needed = headerHeight + kept * rowHeight;
        if (frame.top + needed > work.bottom) frame.top = std::max(work.top, work.bottom - needed);
        frame.bottom = frame.top + headerHeight + count * rowHeight;
        if (frame.bottom > work.bottom)
        {
            const int32 fitting = (work.bottom - frame.top - headerHeight) / rowHeight;
            frame.bottom = frame.top + headerHeight + fitting * rowHeight + 1;
            // The scroll bar gets extra width, so that the columns keep what was measured for
            // them.
            frame.right += scheme->getMetric(UScheme::kScrollBarWidth);
            scrolls = true;
        }
    }

    auto* definition = new PPortSelectionDef(this);
    auto* view = new UMatrixView(frame, UMatrixView::kRowSelection | UMatrixView::kSingleSelection, definition,
                                 columns, -1, 0);
    view->setRowHeight(rowHeight);
    view->setVerticalScrollBar(scrolls);
    // The row of the current port is preselected. Without one it is the first port that has no
    // connection yet, and failing that row 0, the "Not Connected" entry.
    int32 selected = -1;
    if (PPort* current = portOfValue()) selected = menu->indexOfItem(menu->findItem(current->getRuntimeID()));
    if (selected < 0)
    {
        for (int32 i = 0; i < count && selected < 0; ++i)
            if (PPort* port = portOfTag(menu->getItem(i)->getTag());
                port && !menu->getItem(i)->isSeparator() && !port->isConnected())
                selected = i;
        if (selected < 0) selected = 0;
    }
    view->setSelectedRow(selected);

    PPortPopupSelector selector(view, frame);
    const int32 row = selector.run();
    bool chosen = false;
    // A result that yields no item, or a separator, leaves the value as it was and returns false.
    if (UCommandMenuItem* item = menu->getItem(row); item && !item->isSeparator())
    {
        setValue(item->getTag());
        update();
        chosen = true;
    }
    // The view goes first, because its definition reads rows and texts from the menu of this
    // value.
    view->releaseRef();
    // The menu exists only while it is shown.
    clearMenu();
    return chosen;
}

// ---------------------------------------------------------------------------
// PPortSelectionDef

void PPortSelectionDef::setView(UMatrixView* newView)
{
    // One table row per menu item, separators included, so row numbers and item indexes are the
    // same throughout.
    if (newView && value->getMenu()) newView->setRowCount(value->getMenu()->getItemCount());
    UMatrixDef::setView(newView);
}

bool PPortSelectionDef::isRowSelectable(int32 row) const
{
    UCommandMenuItem* item = value->getMenu() ? value->getMenu()->getItem(row) : nullptr;
    return item && !item->isSeparator();
}

bool PPortSelectionDef::drawCell(UDrawPort& port, const URect& rect, int32 column, int32 row)
{
    UCommandMenuItem* item = value->getMenu() ? value->getMenu()->getItem(row) : nullptr;
    if (!item) return false;
    if (item->isSeparator())
    {
        // Drawn at half the row height, at 50 for a row from 40 to 60, and one unit past each side
        // so that the lines of neighbouring columns meet.
        const int32 middle = (rect.top + rect.bottom) / 2;
        port.setPenColor(UColor::kBlack);
        port.moveTo(UPoint(rect.left - 1, middle));
        port.lineTo(UPoint(rect.right + 1, middle));
        return true;
    }
    PPort* itemPort = PPortValue::portOfTag(item->getTag());
    if (column == 0)
    {
        const int32 side = rect.getHeight();
        const URect square{rect.left, rect.top, rect.left + side, rect.top + side};
        const UFont font = port.getFont();
        // The test for a port keeps the mark off "Not Connected", where both sides would be null.
        if (itemPort && itemPort == value->portOfValue())
        {
            // Two strokes make the check mark. In a square with left 0 and bottom 18 they run from
            // (2, 10) to (6, 14) and from (5, 14) to (12, 7).
            port.moveTo(UPoint(square.left + 2, square.bottom - 8));
            port.lineTo(UPoint(square.left + 6, square.bottom - 4));
            port.moveTo(UPoint(square.left + 5, square.bottom - 4));
            port.lineTo(UPoint(square.left + 12, square.bottom - 11));
            UFont bold(font);
            bold.setStyle(static_cast<int16>(font.getStyle() | UFont::kBold));
            port.setFont(bold);
        }
        port.drawString(item->getTitle().text16(), URect{square.right, rect.top, rect.right, rect.bottom},
                        UDrawPort::kAlignLeft, 0);
        // The draw port is used for further cells, so the bold font must not stay set.
        port.setFont(font);
        return true;
    }
    if (column == 1)
    {
        String connections;
        if (!PPortValue::describeConnections(itemPort, connections)) return false;
        connections.toWideString();
        port.drawString(connections.text16(), rect, UDrawPort::kAlignLeft, 0);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// PPortPopupSelector

void PPortPopupSelector::select(int32 row)
{
    // The base may land on a separator, and the selection then moves down to the next item that
    // can be chosen: from the separator in row 1 to the port in row 2. With no row selected (-1)
    // nothing moves.
    UMatrixPopupSelector::select(row);
    UMatrixView* view = getView();
    auto* definition = view ? static_cast<PPortSelectionDef*>(view->getDefinition()) : nullptr;
    if (!definition) return;
    int32 selected = view->firstSelectedRow();
    while (selected >= 0 && selected < view->getRowCount() && !definition->isRowSelectable(selected))
        view->setSelectedRow(++selected);
}

/*
 * Fills, draws and edits the table that lists system ports with their "Show As" names and
 * visibility. The rows are a sorted copy of the ports in the registry that the filter accepts,
 * built in the constructor and again whenever the registry reports a change. Clicks act on the
 * port itself, not on the table: a visibility switch or a new name goes to the port, and the rows
 * follow when the registry's notice comes back through update(). A "Show As" edit works the same
 * way, its text value reporting to update(), which relies on the port remembered when the edit was
 * opened.
 */
#include "model/devices/ports/pportsetupdef.h"

#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportregistry.h"

#include <algorithm>
#include <vector>

using Veltraxon::String;

namespace
{

UTranslatedString portSetupDeviceText("Device");
UTranslatedString portSetupDirectionText("I/O");
UTranslatedString portSetupSystemNameText("Port System Name");
UTranslatedString portSetupShowAsText("Show As");
UTranslatedString portSetupVisibleText("Visible");
UTranslatedString portSetupStateText("State");
UTranslatedString portSetupInText("In");
UTranslatedString portSetupOutText("Out");
UTranslatedString portSetupActiveText("Active");
UTranslatedString portSetupInactiveText("Inactive");
UTranslatedString portSetupHideText("Hide");
UTranslatedString portSetupCancelText("Cancel");
UTranslatedString portSetupUsedText("The port is currently used!\nHiding it will disconnect it.");

constexpr int32 kPortSetupTextInset = 4;

} // namespace

PPortSetupDef::PPortSetupDef(const PPortFilter& given) : filter(given)
{
    rows.ownership = 2;
    filter.visibility = PPortFilter::kAnyVisibility;
    PPortRegistry::instance()->addDependent(this);
    rebuildRows();
}

// The copy takes over the rows as they stand without asking the registry, and registers as a
// dependent of its own. An open edit stays with the original: the copy starts with no edited port
// and column -1.
PPortSetupDef::PPortSetupDef(const PPortSetupDef& other) : UMatrixDef(other), filter(other.filter)
{
    rows.ownership = 2;
    PPortRegistry::instance()->addDependent(this);
    for (int32 i = 0; i < other.rows.count(); ++i)
        rows.add(other.rows.at(i));
}

PPortSetupDef::~PPortSetupDef()
{
    // The registry must not keep a dependent that is going away, so the constructor's registration
    // is undone here. The reference held for the edit is given back after that.
    PPortRegistry::instance()->removeDependent(this);
    setEditedPort(nullptr);
}

void PPortSetupDef::setEditedPort(PPort* port)
{
    // The new port is referenced before the old one is released, so that setting the same port
    // again cannot drop its last reference in between.
    if (port) port->addRef();
    if (editedPort) editedPort->releaseRef();
    editedPort = port;
}

UColumnList* PPortSetupDef::createColumnList()
{
    auto* list = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
    list->addColumn(100, portSetupDeviceText.getText(), 30);
    list->addColumn(35, portSetupDirectionText.getText(), 30);
    list->addColumn(190, portSetupSystemNameText.getText(), 30);
    list->addColumn(150, portSetupShowAsText.getText(), 30);
    list->addColumn(50, portSetupVisibleText.getText(), 30);
    list->addColumn(50, portSetupStateText.getText(), 50);
    return list;
}

// Only fills the row array; a view that is attached must be given the new row count afterwards, as
// update() and setView() do.
void PPortSetupDef::rebuildRows()
{
    rows.removeAll();
    PPortRegistry* registry = PPortRegistry::instance();
    std::vector<PPort*> accepted;
    for (int32 i = 0; i < registry->getPortCount(); ++i)
    {
        PPort* port = registry->getPortAt(i);
        if (port && filter.accepts(port)) accepted.push_back(port);
    }
    const bool audio = filter.type == "audio";
    // The comparers return a three-way result, and only a negative one puts a before b. Ports that
    // compare as 0 therefore keep the order of the registry, which takes a stable sort.
    std::stable_sort(accepted.begin(), accepted.end(),
                     [audio](PPort* a, PPort* b)
                     {
                         return (audio ? PSetupPortSorterComparer::compare(a, b)
                                       : PSetupPortSorterWithNameComparer::compare(a, b)) < 0;
                     });
    for (PPort* port : accepted)
        rows.add(port);
}

// Rows come from the view and may be out of date or -1, so a row out of range gives null, and
// callers test for it.
PPort* PPortSetupDef::getPort(int32 row) const
{
    if (row < 0 || row >= rows.count()) return nullptr;
    return static_cast<PPort*>(rows.at(row));
}

void PPortSetupDef::resizeView()
{
    if (UMatrixView* view = getView()) view->setRowCount(rows.count());
}

void PPortSetupDef::setView(UMatrixView* newView)
{
    // The base goes first because resizeView() asks getView() for the view to size.
    UMatrixDef::setView(newView);
    resizeView();
}

namespace
{

// Whether the port carries a hardware input into the program. The inputs of
// the system enter through output ports (a MIDI input socket is an output),
// but an audio driver's ports keep the driver's own direction: its input
// ports are the hardware inputs.
bool portSetupEntersProgram(PPort& port)
{
    // The two tests differ for an input port of the driver class (true, false) and for an output
    // port of any other class (false, true): both show "In". A driver output (true, true) and any
    // other input (false, false) show "Out".
    return port.isA("PDroskDevicePort") != port.isOutput();
}

} // namespace

void PPortSetupDef::getCellText(int32 column, int32 row, String& out) const
{
    // Cleared first, so that a row without a port and the check box column, which ends in the
    // default case, give an empty text.
    out.assign(u"");
    PPort* port = getPort(row);
    if (!port) return;
    switch (column)
    {
    case kDeviceColumn:
        port->getDeviceName(out);
        break;
    case kDirectionColumn:
        out.assign(portSetupEntersProgram(*port) ? portSetupInText.getText() : portSetupOutText.getText());
        break;
    case kSystemNameColumn:
        out.assign(port->getSystemName());
        break;
    case kShowAsColumn:
        port->getDisplayName(out);
        break;
    case kStateColumn:
        // A connection alone is not enough for "Active": a connected port that has the kInactive
        // flag still shows as "Inactive".
        out.assign(port->isConnected() && (port->getFlags() & PPort::kInactive) == 0
                       ? portSetupActiveText.getText()
                       : portSetupInactiveText.getText());
        break;
    default:
        break;
    }
    out.toWideString();
}

bool PPortSetupDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    PPort* shown = getPort(row);
    if (!shown) return true;
    UScheme* scheme = getView() ? getView()->getScheme() : UScheme::current();
    // Device, direction and system name get a background that tells inputs from outputs. A scheme
    // without that colour leaves the cell unfilled, and the text is drawn all the same.
    if (column >= kDeviceColumn && column <= kSystemNameColumn)
    {
        UColor fill;
        if (UScheme::current()->getColor(
                portSetupEntersProgram(*shown) ? "inputPortColor" : "outputPortColor", fill))
        {
            port.setBrush(UBrush(fill));
            port.fillRect(cell);
        }
    }
    if (column == kVisibleColumn)
    {
        if (scheme) scheme->drawCheckBox(&port, cell, shown->isVisible(), UColor(18), 13);
        return true;
    }
    String text;
    getCellText(column, row, text);
    if (!text.isEmpty()) port.drawString(text.text16(), cell, UDrawPort::kAlignLeft, kPortSetupTextInset);
    return true;
}

// Showing a port takes effect at once. Hiding one that is in use asks first and then cuts its
// connections, so the port is disconnected before it becomes invisible.
bool PPortSetupDef::switchVisibility(PPort* port)
{
    if (!port->isVisible())
    {
        port->setVisible(true);
        return true;
    }
    // Collected before anything is disconnected, since each disconnect changes the list that
    // getConnection() indexes. Peers of subtype "merged" do not count as use: they raise no
    // question and are not disconnected here.
    std::vector<PPort*> used;
    for (int32 i = 0; i < port->getConnectionCount(); ++i)
    {
        PPort* other = port->getConnection(i);
        if (other && !other->isSubType("merged")) used.push_back(other);
    }
    if (!used.empty())
    {
        const int32 answer = UAlert::showMessage(portSetupUsedText.getText(), portSetupHideText.getText(),
                                                 portSetupCancelText.getText());
        // Any answer but the first button, "Hide", leaves the port visible and connected. The
        // click still counts as handled.
        if (answer != 1) return true;
        // Held while disconnecting: the other side may go with its last connection.
        for (PPort* other : used)
            other->addRef();
        for (PPort* other : used)
        {
            port->disconnect(other);
            other->releaseRef();
        }
    }
    port->setVisible(false);
    return true;
}

bool PPortSetupDef::cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard)
{
    PPort* port = getPort(row);
    if (!port) return true;
    if (column == kShowAsColumn)
    {
        UMatrixView* view = getView();
        if (!view) return true;
        String text;
        port->getDisplayName(text);
        text.toWideString();
        // One unit inside the cell on the left, right and bottom: a cell from 100 to 250 gives an
        // edit from 101 to 249.
        const URect frame{cell.left + 1, cell.top, cell.right - 1, cell.bottom - 1};
        auto* edit = new UTextEdit(frame, 0, text, nullptr, 0);
        if (UScheme* scheme = view->getScheme())
        {
            UFont font(scheme->getFont(UScheme::kListFont));
            font.setColor(scheme->getColor(28));
            edit->setFont(font);
        }
        // Port and column are set before this object becomes the edit's target, because update()
        // gets only the text value and learns from these two where the name belongs.
        setEditedPort(port);
        editedColumn = column;
        edit->setTarget(this);
        view->setEditControl(edit, true);
        return true;
    }
    if (column == kVisibleColumn)
    {
        if (byKeyboard) return false;
        return switchVisibility(port);
    }
    return true;
}

void PPortSetupDef::update(CmObject* sender, int32 code)
{
    // The rows are rebuilt even without a view. With one, the new row count is set under an update
    // lock.
    if (sender == PPortRegistry::instance())
    {
        rebuildRows();
        if (UMatrixView* view = getView())
        {
            UWindowUpdateLock lock(view, true);
            view->setRowCount(rows.count());
        }
        return;
    }
    if (auto* text = dynamic_cast<UStringValue*>(sender))
    {
        // Only a port still listed takes the name.
        PPort* port = editedPort;
        if (editedColumn != kShowAsColumn || !port || rows.indexOfIdentical(port) < 0) return;
        String entered(text->getString());
        entered.toWideString();
        // A negative result means that the texts do not differ. With the system name "USB 1",
        // entering "USB 1" clears the user name, while entering "Keys" stores "Keys".
        if (entered.firstDifference(port->getSystemName()) < 0)
            port->setUserName(u"");
        else
            port->setUserName(entered.text16());
        return;
    }
    UMatrixDef::update(sender, code);
}

/*
 * Builds the two table panels of a generic remote: one edits the rows of the control table, the
 * other what a bank assigns to the same rows. Each panel view pairs a matrix with a list
 * definition; the definition supplies the cell texts and answers a click with a pop-up menu or a
 * text field, writing straight into the entry's data. Buttons, the bank menu and the text fields
 * are driven by values whose messages arrive in `update`, where the sender decides what happens.
 * Both panels register as dependents of the remote and of the table or bank they show, compare
 * that pointer with the remote's at each message, and forget it on message 2. A device address is
 * resolved anew for each text or menu, so the texts follow the devices present at that moment.
 */
#include "remote/puniremotepanels.h"

#include "audio/channels/qebchannelparameterpaths.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/utextbutton.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"
#include "model/devices/channels/pchannel.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "remote/premotedevicedirectory.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"
#include "remote/remotetext.h"

#include <functional>
#include <map>

using RemoteText::translated;
using RemoteText::utf8Of;
using Veltraxon::String;
using Entry = PUniRemoteControlEntry;

namespace RemotePanels
{
// A header with the column titles and a vertical scroll bar (0x1A), grids,
// and one row selected by a click.
constexpr uint64 kPanelMatrixStyle = 0x1A | UMatrixView::kVerticalGrid | UMatrixView::kHorizontalGrid |
                                UMatrixView::kRowSelection | UMatrixView::kSingleSelection |
                                UMatrixView::kClickSelects | UMatrixView::kCellFocus;
// Also the base of `buttonRowTop` and `panelHeight`, so a change here moves the button row and
// resizes both panels with the matrix.
constexpr int32 kMatrixHeight = 240;
constexpr int32 kPanelRowHeight = 16;
// The parameter whose value says which channel of a device is selected. `nodeOf` reads it to
// resolve a "Selected" address, `chooseChannel` disables "Selected" for a device without it, and
// `chooseValue` lists it ahead of the other parameters.
constexpr int32 kSelectedChannelTag = 4000;

// The status kinds in the order of the menu.
constexpr uint8 kStatusKinds[] = {Entry::kController,  Entry::kProgramChange, Entry::kAftertouch,
                                  Entry::kPolyPressure, Entry::kNoteOn,        Entry::kNoteOff,
                                  Entry::kNRPN,         Entry::kRPN,           Entry::kJLCooper,
                                  Entry::kFennick};

// Asked while a button press is being handled; Shift switches import and export from the XML
// description to the binary format.
bool shiftHeld()
{
    return (UController::instance().getModifiers() & UController::kShift) != 0;
}

// Null gives an empty string. Callers that write `wide(x).text16()` take the pointer from a
// temporary, so it must be used within that same expression and not be kept in a variable.
String wide(const char8* text)
{
    String out(text ? text : "");
    out.toWideString();
    return out;
}

// Converts a copy because `toWideString` works in place and the argument is const. The fallback to
// an empty literal keeps a null pointer from reaching `translated`.
String translatedWide(const String& text)
{
    String copy(text);
    copy.toWideString();
    return String(translated(copy.text16() ? copy.text16() : u""));
}

// Turns the cell's top left corner from the coordinates of the matrix's content view into global
// ones, where the menu opens. Without a view the cell's own coordinates are returned unchanged.
UPoint panelCellCorner(UMatrixView* view, const URect& cell)
{
    Veltraxon::Point corner(cell.left, cell.top);
    if (view && view->getContentView()) view->getContentView()->localToGlobal(corner);
    return UPoint(corner.x, corner.y);
}

// A pop-up of plain entries; answers the chosen tag, -1 when cancelled.
int32 popUp(UMenu* menu, UMatrixView* view, const URect& cell)
{
    const int32 tag = menu->popup(panelCellCorner(view, cell));
    // Uses up the caller's reference, so a menu must not be touched after `popUp`. A caller that
    // decides not to show its menu has to release it itself, as `chooseValue` does when there is
    // nothing to choose.
    menu->releaseRef();
    return tag;
}

// Tags start at 1 in the menus built here, because `popUp` answers -1 for a cancelled menu and
// callers take a tag below 1 as no choice. Fixed items use small tags, and lists of varying length
// start at 10 so that the two ranges cannot meet.
UCommandMenuItem* addItem(UMenu* menu, const char16* title, int32 tag, bool checked = false)
{
    UCommandMenuItem* item = menu->addCommandItem(title, tag, nullptr);
    if (item) item->setChecked(checked);
    return item;
}

// A row of text buttons at the panel's bottom edge, left to right; each
// button's value reaches the panel under the button's tag.
void addButtons(UView* panel, int32 top, const std::vector<std::pair<int32, const char16*>>& which,
                std::vector<UValue*>& values, std::vector<UView*>& buttons)
{
    UScheme* scheme = UScheme::current();
    const int32 margin = scheme ? scheme->getMetric(UScheme::kMargin) : 4;
    const int32 height = scheme ? scheme->getMetric(UScheme::kDataFieldHeight) + 4 : 20;
    // Buttons are laid out with a fixed width of 70 and one margin between them: with a margin of
    // 4 they start at 4, 78, 152 and so on.
    int32 left = margin;
    for (auto [tag, title] : which)
    {
        auto* value = new UValue;
        // The panel becomes the value's controller, which is how a press ends up in the panel's
        // `update`. The tag is set on the value as well, since `update` and `buttonOf` read it
        // from there.
        value->setController(panel, tag, false);
        value->setTag(tag);
        const char16* shown = translated(title);
        const int32 width = 70;
        auto* button = new UTextButton(URect(left, top, left + width, top + height), 0, value, shown);
        button->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
        panel->addView(button);
        // Both vectors grow in step: the button at index i belongs to the value at index i, and
        // `buttonOf` relies on that.
        values.push_back(value);
        buttons.push_back(button);
        left += width + margin;
    }
}

void releaseButtons(UView* panel, std::vector<UValue*>& values)
{
    for (UValue* value : values)
    {
        // Takes the panel away as controller before the reference is given up. The button views
        // may still exist at this point, and a value that lives on with them must not report to a
        // panel that is being destroyed.
        value->setController(nullptr, value->getTag(), false);
        (void)panel;
        value->releaseRef();
    }
    values.clear();
}

// Searches the values and uses the index for the buttons. A tag without a button gives null, for
// instance Add on a table that is not editable, and so does a call after `releaseButtons` has
// emptied the values.
UView* buttonOf(const std::vector<UValue*>& values, const std::vector<UView*>& buttons, int32 tag)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i]->getTag() == tag) return buttons[i];
    return nullptr;
}

// Without a scheme the margin is 4, which puts the row at 240 + 4 = 244.
int32 buttonRowTop()
{
    UScheme* scheme = UScheme::current();
    return kMatrixHeight + (scheme ? scheme->getMetric(UScheme::kMargin) : 4);
}

// Must use the same margin and button height as `addButtons`, or the row would be cut off or leave
// a gap. Without a scheme the result is 244 + 20 + 4 = 268.
int32 panelHeight()
{
    UScheme* scheme = UScheme::current();
    const int32 margin = scheme ? scheme->getMetric(UScheme::kMargin) : 4;
    const int32 height = scheme ? scheme->getMetric(UScheme::kDataFieldHeight) + 4 : 20;
    return buttonRowTop() + height + margin;
}

// The remote-description file types as a list the file selector offers.
CmArray* fileTypes(bool binary)
{
    // The caller receives a reference to the list and releases it once the file selector has been
    // constructed with it.
    auto* list = new CmArray;
    list->ownership = 1;
    list->add(new FFileType(binary ? PUniRemote::getBinaryFileType() : PUniRemote::getXmlFileType()));
    return list;
}

// A value the bank's value menu offers: a tag of the addressed node, or a
// path (tag -1).
struct ValueChoice
{
    // -1 marks a path choice. `chooseValue` tells the two kinds apart by `tag >= 0`, so a choice
    // made by tag must not carry a negative one.
    int32 tag;
    std::string path;
};

// The sub-controller of a mixer channel that is the instrument it plays.
constexpr const char8* kInstrumentController = "synthController";

// A parameter group of a plug-in: a unit the plug-in describes. The root unit
// (identity 0) holds the parameters of no described unit.
bool isPluginGroup(FNode* node)
{
    return node && node->isA("QebUnitNode") && static_cast<QebUnitNode*>(node)->getIdentity() != 0;
}

// The values of a plug-in's node by name into `menu`: its own, then those of
// its sub-nodes, each parameter group in a submenu of its own name, the other
// sub-nodes merged in; tags below `lowestTag` are left out. With a path format
// ("%d" for the tag) the choices are paths, else tags; `current` tells which
// choice is checked.
void addPluginValues(UMenu* menu, PDeviceNode& node, std::vector<ValueChoice>& choices, int32 lowestTag,
                     const char8* pathFormat, const std::function<bool(const ValueChoice&)>& current)
{
    for (int32 i = 0; i < node.countParameters(); ++i)
    {
        const int32 tag = node.getParameterTag(i);
        String name;
        // A parameter without a name would give a blank menu line, so it is passed over and takes
        // no place in `choices`.
        if (tag < lowestTag || !node.getParameterName(tag, name) || name.isEmpty()) continue;
        name.toWideString();
        ValueChoice choice{tag, ""};
        if (pathFormat)
        {
            String path;
            // For example, "synthController:[Tag:%d]" with tag 37 gives
            // "synthController:[Tag:37]".
            path.printf(pathFormat, tag);
            choice = {-1, utf8Of(path)};
        }
        // The choice is stored before its item is made, so the item's tag is 10 plus the choice's
        // index: the first gets 10, the third 12. The same vector runs through the whole
        // recursion, which keeps tags unique across submenus and lets the caller find the choice
        // with `tag - 10`.
        choices.push_back(choice);
        addItem(menu, name.text16(), 10 + int32(choices.size()) - 1, current(choice));
    }
    for (int32 i = 0; i < node.countChildren(); ++i)
    {
        FNode* child = node.getChild(i);
        if (!child || !child->isA("PDeviceNode")) continue;
        auto* sub = static_cast<PDeviceNode*>(child);
        if (!isPluginGroup(child))
        {
            // Passes on the same menu, so the values of a sub-node that is not a group appear
            // beside those of its parent, and groups below it become submenus at this level.
            addPluginValues(menu, *sub, choices, lowestTag, pathFormat, current);
            continue;
        }
        String title(sub->getTitleString());
        title.toWideString();
        auto* group = new UMenu(title.text16());
        addPluginValues(group, *sub, choices, lowestTag, pathFormat, current);
        // A group with no values left after filtering is not shown. No menu has taken it over in
        // that case, so its reference is released here.
        if (group->getItemCount() > 0)
            menu->addItem(group);
        else
            group->releaseRef();
    }
}

} // namespace RemotePanels

using namespace RemotePanels;

// ---------------------------------------------------------------------------
// PUniCtrlEntryListDef

int32 PUniCtrlEntryListDef::addressLimit(uint8 status)
{
    // Parameter numbers go out as two 7-bit bytes: 14 bits at most.
    return status == Entry::kNRPN || status == Entry::kRPN ? 16383 : 127;
}

PUniCtrlEntryListDef::PUniCtrlEntryListDef(PUniRemote* remote) : remote(remote) {}

PUniCtrlEntryListDef::~PUniCtrlEntryListDef()
{
    // Stops watching the value of an open edit; otherwise a later change to it would call into a
    // destroyed definition.
    endEdit();
}

// Looked up by row at each use rather than remembered, because rows can be removed and the remote
// can come to hold another table. Null when there is no remote, no table or no entry for the row.
PUniRemoteControlEntry* PUniCtrlEntryListDef::entryAt(int32 row) const
{
    PUniRemoteControlMap* map = remote ? remote->getControlMap() : nullptr;
    return map ? map->getEntry(row) : nullptr;
}

String PUniCtrlEntryListDef::getCellText(int32 column, int32 row) const
{
    PUniRemoteControlEntry* entry = entryAt(row);
    if (!entry) return String(u"");
    const UniControlData& data = entry->getData();
    String text;
    switch (column)
    {
    case 0: return String(data.name);
    case 1: return entry->getStatusText();
    // Channels are stored from 0 and shown from 1: a stored 9 reads as 10.
    case 2: text.printf(u"%d", int(data.channel) + 1); return text;
    case 3: return entry->getAddressText();
    case 4: text.printf(u"%d", int(data.maxValue)); return text;
    case 5: return entry->getFlagsText();
    default: return String(u"");
    }
}

bool PUniCtrlEntryListDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    String text = getCellText(column, row);
    text.toWideString();
    if (!text.isEmpty()) port.drawString(text.text16(), cell, UDrawDevice::kAlignLeft, 3);
    return true;
}

void PUniCtrlEntryListDef::entryChanged(PUniRemoteControlEntry* entry, int32 row)
{
    entry->changed(1);
    if (UMatrixView* view = getView()) view->redrawRow(row);
}

// Takes over the caller's reference to `value`; `endEdit` gives it back. Callers set the tag and
// the starting content first, so that filling in the value is not taken for an edit. Ending the
// previous edit at the start keeps a single value watched at a time.
void PUniCtrlEntryListDef::beginEdit(const URect& cell, int32 row, UValue* value)
{
    endEdit();
    UMatrixView* view = getView();
    editRow = row;
    editValue = value;
    editValue->setImmediateNotify(true);
    editValue->addDependent(this);
    // Without a view the value is still watched, so a change to it reaches the entry; just the
    // text field is left out.
    if (!view) return;
    auto* edit = new UTextEdit(cell, 0, String(u""), nullptr, 0);
    if (UScheme* scheme = view->getScheme()) edit->setFont(scheme->getFont(UScheme::kListFont));
    edit->setValue(value);
    view->setEditControl(edit, true);
}

// May be called with no edit open. The dependent is removed before the release, so that if this
// was the last reference, the value's destruction message does not come back to `update`.
void PUniCtrlEntryListDef::endEdit()
{
    if (!editValue) return;
    editValue->removeDependent(this);
    editValue->releaseRef();
    editValue = nullptr;
    editRow = -1;
}

void PUniCtrlEntryListDef::update(CmObject* sender, int32 message)
{
    if (!editValue || sender != editValue) return;
    // The value is already going away, so the pointer is dropped without a release; going through
    // `endEdit` would release an object in the middle of its destruction.
    if (message == UValue::kDestroyed)
    {
        editValue = nullptr;
        editRow = -1;
        return;
    }
    // The row was remembered when the edit began and may have no entry by now; the edit is then
    // ignored.
    PUniRemoteControlEntry* entry = entryAt(editRow);
    if (!entry) return;
    UniControlData& data = entry->getData();
    switch (editValue->getTag())
    {
    case kNameTag:
    {
        String text;
        editValue->toString(text);
        data.name.assign(text);
        break;
    }
    // The value was created with the bounds 0 and `addressLimit`, at most 16383, so a number
    // within them fits the 16-bit field.
    case kAddressTag: data.address = uint16(editValue->getValue()); break;
    case kMaxValueTag: data.maxValue = uint32(editValue->getValue()); break;
    default: return;
    }
    if (UMatrixView* view = getView()) view->redrawRow(editRow);
}

// Answers true for a click on one of the six columns, also when the menu is cancelled or the name
// may not be edited. False means there is no such row, table or column.
bool PUniCtrlEntryListDef::cellClicked(const URect& cell, int32 column, int32 row, bool /*byKeyboard*/)
{
    PUniRemoteControlEntry* entry = entryAt(row);
    PUniRemoteControlMap* map = remote ? remote->getControlMap() : nullptr;
    if (!entry || !map) return false;
    UniControlData& data = entry->getData();
    switch (column)
    {
    case 0:
        if (map->isNameEditable())
        {
            auto* value = new UStringValue;
            value->setString(data.name);
            value->setTag(kNameTag);
            beginEdit(cell, row, value);
        }
        return true;
    case 1:
    {
        auto* menu = new UMenu;
        for (uint8 kind : kStatusKinds)
        {
            String title = Entry::statusText(kind);
            title.toWideString();
            // The menu tag is the status plus 1, which keeps it clear of 0 and the cancelled -1.
            // `kController` is 0xB0, or 176, so its item has tag 177, and subtracting 1 below
            // gives 176 again. The largest kind offered, 0xB0 to 0xD0 included, stays within a
            // byte.
            addItem(menu, title.text16(), 1 + kind, kind == data.status);
        }
        const int32 tag = popUp(menu, getView(), cell);
        if (tag < 1) return true;
        data.status = uint8(tag - 1);
        entryChanged(entry, row);
        return true;
    }
    case 2:
    {
        auto* menu = new UMenu;
        for (int32 channel = 0; channel < 16; ++channel)
        {
            String title;
            title.printf(u"%d", int(channel + 1));
            addItem(menu, title.text16(), 1 + channel, channel == data.channel);
        }
        const int32 tag = popUp(menu, getView(), cell);
        if (tag < 1) return true;
        data.channel = uint8(tag - 1);
        entryChanged(entry, row);
        return true;
    }
    case 3:
    case 4:
    {
        // The upper bound follows the row's present status: 16383 for NRPN and RPN, 127 for the
        // others. The maximum value gets the same bound as the address, since both columns share
        // this code.
        auto* value = new UIntValue(0, addressLimit(data.status));
        value->setTag(column == 3 ? kAddressTag : kMaxValueTag);
        value->setValue(column == 3 ? int32(data.address) : int32(data.maxValue));
        beginEdit(cell, row, value);
        return true;
    }
    case 5:
    {
        auto* menu = new UMenu;
        addItem(menu, translated(u"Receive"), 1, (data.flags & Entry::kReceive) != 0);
        addItem(menu, translated(u"Transmit"), 2, (data.flags & Entry::kTransmit) != 0);
        addItem(menu, translated(u"Relative"), 3, (data.flags & Entry::kRelative) != 0);
        const int32 tag = popUp(menu, getView(), cell);
        // Indexed by menu tag; the first element is a filler because tags start at 1. The chosen
        // bit is flipped and the other flags stay: from 1 (Receive), tag 2 gives 3 (Receive and
        // Transmit), and tag 2 once more gives 1.
        static constexpr uint32 kBits[] = {0, Entry::kReceive, Entry::kTransmit, Entry::kRelative};
        if (tag < 1 || tag > 3) return true;
        data.flags ^= kBits[tag];
        entryChanged(entry, row);
        return true;
    }
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// PUniCtrlEntryListView

PUniCtrlEntryListView::PUniCtrlEntryListView(PUniRemote* remote)
    : UView(URect(0, 0, kWidth, panelHeight())), remote(remote)
{
    auto* columns = new UColumnList(3);
    // The order of the columns is the numbering that `getCellText` and `cellClicked` switch on; a
    // column inserted here shifts the cases in both.
    columns->addColumn(100, translated(u"Control Name"));
    columns->addColumn(80, translated(u"MIDI Status"));
    columns->addColumn(80, translated(u"MIDI Channel"));
    columns->addColumn(80, translated(u"Address"));
    columns->addColumn(80, translated(u"Max. Value"));
    columns->addColumn(80, translated(u"Flags"));
    definition = new PUniCtrlEntryListDef(remote);
    // A reference of the panel's own, on top of the one from `new`. The destructor gives back
    // exactly this one.
    definition->retain();
    matrix = new UMatrixView(URect(0, 0, kWidth, kMatrixHeight), kPanelMatrixStyle, definition, columns, -1, 0);
    matrix->setRowHeight(kPanelRowHeight);
    matrix->setAttachment(UView::kAttachAll);
    addView(matrix);
    if (remote) remote->addDependent(this);
    std::vector<std::pair<int32, const char16*>> which = {{kImport, u"Import"}, {kExport, u"Export"}};
    PUniRemoteControlMap* map = getControlMap();
    // Decided once, while the panel is being built: a table that is not editable gets just Import
    // and Export, and `getButton` then answers null for the other three tags.
    if (map && map->isEditable())
    {
        which.push_back({kAdd, u"Add"});
        which.push_back({kDelete, u"Delete"});
        which.push_back({kLearn, u"Learn"});
    }
    addButtons(this, buttonRowTop(), which, buttonValues, buttons);
    followTable();
}

PUniCtrlEntryListView::~PUniCtrlEntryListView()
{
    // Cuts the panel off from the objects that could still call its `update`. `watchedMap` is null
    // if the table has already announced its destruction, so a dead table is not touched here.
    releaseButtons(this, buttonValues);
    if (watchedMap) watchedMap->removeDependent(this);
    if (remote) remote->removeDependent(this);
    definition->releaseRef();
}

PUniRemoteControlMap* PUniCtrlEntryListView::getControlMap() const
{
    return remote ? remote->getControlMap() : nullptr;
}

UView* PUniCtrlEntryListView::getButton(int32 tag) const
{
    return buttonOf(buttonValues, buttons, tag);
}

// Brings the panel in line with the table the remote holds now. Registration moves when the table
// is a different one, and the rows are counted in either case, because the same table may have
// gained or lost some.
void PUniCtrlEntryListView::followTable()
{
    PUniRemoteControlMap* map = getControlMap();
    if (map != watchedMap)
    {
        if (watchedMap) watchedMap->removeDependent(this);
        watchedMap = map;
        if (watchedMap) watchedMap->addDependent(this);
    }
    recount();
}

void PUniCtrlEntryListView::recount()
{
    PUniRemoteControlMap* map = getControlMap();
    const int32 rows = map ? map->count() : 0;
    if (matrix->getRowCount() != rows) matrix->setRowCount(rows);
    // Repainted even when the number of rows is unchanged, since an import can replace the
    // contents and keep the count.
    matrix->invalidate();
}

void PUniCtrlEntryListView::update(CmObject* sender, int32 message)
{
    // The table is being destroyed, so the pointer is dropped without `removeDependent`. The next
    // message from the remote leads to `followTable`, which registers with the table found then.
    if (sender && sender == watchedMap && message == 2)
    {
        watchedMap = nullptr;
        return;
    }
    if (sender && (sender == remote || sender == watchedMap))
    {
        followTable();
        return;
    }
    for (UValue* value : buttonValues)
    {
        if (sender != value) continue;
        // A button reports its press and its release; the press acts.
        if (value->getValue() == 0) return;
        // Reset before the action runs, so that the next press is a change from 0 again even
        // though import and export first wait for a file dialog. A message caused by the reset
        // itself ends at the zero check above.
        value->setValue(0);
        switch (value->getTag())
        {
        case kImport: importFile(shiftHeld()); break;
        case kExport: exportFile(shiftHeld()); break;
        case kAdd: addControl(); break;
        case kDelete: deleteControl(); break;
        case kLearn: learn(); break;
        default: break;
        }
        return;
    }
}

void PUniCtrlEntryListView::importFile(bool binary)
{
    if (!remote) return;
    CmArray* types = fileTypes(binary);
    auto* selector = new UFileSelector(UFileSelector::kOpenFile, translated(u"Import Generic Remote"), types, 0, nullptr);
    types->releaseRef();
    if (selector->run() > 0)
        if (FNPath* path = selector->getResult(0))
        {
            const bool read = binary ? remote->importBinary(*path) : remote->importDescription(*path);
            // Done just after a successful read, so that work goes on with the first bank of what
            // was imported rather than with the previous bank number.
            if (read) remote->selectBank(0);
            // Called whether or not the read succeeded, so that the rows shown match whatever the
            // table holds afterwards.
            followTable();
        }
    selector->releaseRef();
}

void PUniCtrlEntryListView::exportFile(bool binary)
{
    if (!remote) return;
    CmArray* types = fileTypes(binary);
    auto* selector = new UFileSelector(UFileSelector::kSaveFile, translated(u"Export Generic Remote"), types, 0, nullptr);
    types->releaseRef();
    if (selector->run() > 0)
        if (FNPath* path = selector->getResult(0))
        {
            if (binary)
                remote->exportBinary(*path);
            else
                remote->exportDescription(*path, true);
        }
    selector->releaseRef();
}

bool PUniCtrlEntryListView::addControl()
{
    PUniRemoteControlMap* map = getControlMap();
    if (!map) return false;
    const int32 selected = matrix->firstSelectedRow();
    PUniRemoteControlEntry* source = selected >= 0 ? map->getEntry(selected) : nullptr;
    bool added = false;
    // With a selected row the new control is a copy of it, name included. Otherwise it is
    // controller 0 on the first channel with maximum 127 and flags 0, which means neither Receive
    // nor Transmit is set until the Flags column is used.
    if (source)
    {
        // The reference stays valid while the table grows, because the table stores pointers and
        // the entries themselves do not move.
        const UniControlData& data = source->getData();
        const std::string name = utf8Of(data.name);
        added = map->addNewEntry(name.c_str(), data.status, data.channel, data.address, data.maxValue, data.flags);
    }
    else
        added = map->addNewEntry("Untitled", Entry::kController, 0, 0, 127, 0);
    // A refused control, such as one beyond the table's limit, leaves the rows as they are and
    // sends no message.
    if (!added) return false;
    recount();
    map->changed(1);
    return true;
}

bool PUniCtrlEntryListView::deleteControl()
{
    PUniRemoteControlMap* map = getControlMap();
    const int32 selected = matrix->firstSelectedRow();
    // The removal stands last in the condition, so it runs just when there is a table and a
    // selected row.
    if (!map || selected < 0 || !map->removeEntry(selected)) return false;
    // After the removal the old index names the row that moved up. Clearing the selection keeps a
    // second press of Delete from removing that one too.
    matrix->deselectAll();
    recount();
    map->changed(1);
    return true;
}

// The number of rows does not change, so redrawing the selected row is enough. Answers false when
// no row is selected or the table does not apply the learned data.
bool PUniCtrlEntryListView::learn()
{
    PUniRemoteControlMap* map = getControlMap();
    const int32 selected = matrix->firstSelectedRow();
    if (!map || selected < 0 || !map->applyLearn(selected)) return false;
    matrix->redrawRow(selected);
    return true;
}

// ---------------------------------------------------------------------------
// PUniBankEntryListDef

bool PUniBankEntryListDef::isMixerName(const std::string& name)
{
    // Compared exactly, including upper and lower case. A match makes `chooseValue` offer channel
    // paths instead of a plain parameter list.
    return name == "QEB Mixer" || name == "Qeb Mixer" || name == "Mixer" || name == "QEB Control Room";
}

PUniBankEntryListDef::PUniBankEntryListDef(PUniRemote* remote, PUniBankEntryListView* panel)
    : remote(remote), panel(panel)
{
}

// Asked from the panel at each use, so the texts and menus follow the bank menu without the
// definition having to be told.
PUniRemoteBank* PUniBankEntryListDef::bank() const
{
    return panel ? panel->getCurrentBank() : nullptr;
}

namespace RemotePanels
{
// The remote's look-up, which also answers the mixer under its older names.
PDevice* deviceOf(PUniRemote* remote, PUniRemoteBank* bank, const UniValueAddress& address)
{
    // An address holds an index into the bank's own list of device names, not a device. It is
    // resolved in two steps, index to name and name to device, and a negative index or a missing
    // remote ends in null.
    const FString* name = bank && address.device >= 0 ? bank->getDeviceName(address.device) : nullptr;
    if (!name || !remote) return nullptr;
    const std::string wanted = utf8Of(*name);
    return remote->findDeviceByName(wanted.c_str());
}

// The device column: the found device's display name, else the stored name,
// else the index.
String deviceText(PUniRemote* remote, PUniRemoteBank* bank, const UniValueAddress& address)
{
    String text;
    const FString* name = bank && address.device >= 0 ? bank->getDeviceName(address.device) : nullptr;
    if (!name)
    {
        text.printf("%d", address.device);
        return text;
    }
    PDevice* device = deviceOf(remote, bank, address);
    text.assign(device ? PRemoteDeviceDirectory::getDisplayName(device).c_str() : utf8Of(*name).c_str());
    return text;
}

// The channel column: "Device", "Selected", the channel's name, else the number.
String channelText(PUniRemote* remote, PUniRemoteBank* bank, const UniValueAddress& address)
{
    String text;
    // These two constants do not stand for a channel position, so they are handled before the
    // channel look-up.
    if (address.channel == UniValueAddress::kDeviceItself || address.channel == UniValueAddress::kSelectedChannel)
    {
        text.assign(translated(address.channel == UniValueAddress::kDeviceItself ? u"Device" : u"Selected"));
        return text;
    }
    if (PDeviceNode* channel = PRemoteDeviceDirectory::getChannel(deviceOf(remote, bank, address), address.channel))
    {
        text.assign(channel->getTitleString());
        return text;
    }
    text.printf("%d", address.channel);
    return text;
}

// The node an address names: the device, its selected channel or a channel.
PDeviceNode* nodeOf(PUniRemote* remote, PUniRemoteBank* bank, const UniValueAddress& address)
{
    PDevice* device = deviceOf(remote, bank, address);
    if (!device) return nullptr;
    if (address.channel == UniValueAddress::kDeviceItself) return device;
    if (address.channel == UniValueAddress::kSelectedChannel)
    {
        // The selection is read at each call, so a "Selected" row resolves to a different node as
        // soon as the device's selection changes. Without the parameter there is no node.
        UValue* selected = device->getParameterByTag(kSelectedChannelTag);
        return selected ? PRemoteDeviceDirectory::getChannel(device, selected->getValue()) : nullptr;
    }
    return PRemoteDeviceDirectory::getChannel(device, address.channel);
}

// A named value of the node: its own path, else the sub-controller named
// before ':' (or, without one, before '/').
UValue* namedValueOf(PDeviceNode& node, const std::string& path)
{
    if (UValue* found = node.findValueByPath(path.c_str())) return found;
    // The colon is tried first so that a slash in front of it stays in the controller's name:
    // "a/b:c" splits into "a/b" and "c", while "a/b" splits into "a" and "b". Just the first
    // separator splits; the rest of the path is passed on whole.
    std::size_t split = path.find(':');
    if (split == std::string::npos) split = path.find('/');
    if (split == std::string::npos) return nullptr;
    return PUniRemote::findSubControllerValue(node, path.substr(0, split), path.substr(split + 1));
}

// The value column, long form: the value's name for the tag; for a named
// value the short name its owner gives, behind the display names of the
// owners between it and the addressed node ("Slot 2 Gain"), else the name.
String valueText(PUniRemote* remote, PUniRemoteBank* bank, const UniValueAddress& address)
{
    String text;
    PDeviceNode* node = nodeOf(remote, bank, address);
    if (!address.hasValueName)
    {
        if (node && node->getParameterName(address.tag, text) && !text.isEmpty()) return text;
        text.printf("%d", address.tag);
        return text;
    }
    // Set before the look-ups, so that each early return below leaves the stored path as the text.
    text.assign(address.valueName);
    if (!node) return text;
    UValue* value = namedValueOf(*node, utf8Of(address.valueName));
    CmObject* owner = value ? value->getOwner() : nullptr;
    if (!owner || !owner->isA("PDeviceNode")) return text;
    auto* ownerNode = static_cast<PDeviceNode*>(owner);
    String shortName;
    if (!ownerNode->getParameterShortName(value->getTag(), shortName, 10) || shortName.isEmpty()) return text;
    shortName.toWideString();
    std::u16string built(shortName.text16());
    // Walks from the value's owner up to the addressed node and puts each title in front. With the
    // short name "Gain", an owner "Slot 2" gives "Slot 2 Gain", and a parent "Inserts" above it
    // gives "Inserts Slot 2 Gain". If the addressed node owns the value itself, the loop does not
    // run and the short name stands alone.
    for (FNode* each = ownerNode; each && each != node; each = each->getParent())
    {
        if (!each->isA("PDeviceNode")) break;
        String title(each->isA("PDevice") ? PRemoteDeviceDirectory::getDisplayName(static_cast<PDevice*>(each)).c_str()
                                          : "");
        if (!each->isA("PDevice")) title.assign(static_cast<PDeviceNode*>(each)->getTitleString());
        title.toWideString();
        if (!title.isEmpty()) built = std::u16string(title.text16()) + u" " + built;
    }
    text.assign(built.c_str());
    return text;
}
} // namespace RemotePanels

String PUniBankEntryListDef::getCellText(int32 column, int32 row) const
{
    PUniRemoteBank* current = bank();
    PUniRemoteControlMap* map = remote ? remote->getControlMap() : nullptr;
    if (!current) return String(u"");
    // The name comes from the control table and not from the bank: row n of a bank belongs to
    // control n of the table.
    if (column == 0)
    {
        PUniRemoteControlEntry* control = map ? map->getEntry(row) : nullptr;
        return control ? String(control->getName()) : String(u"---");
    }
    PUniDescription* entry = current->getEntry(row, -1);
    // A row without an entry counts as the plain description kind, so it reads "Not Assigned" just
    // like an entry of that kind.
    const int32 kind = entry ? entry->getKind() : PUniDescription::kKind;
    if (kind == PUniRemoteBankValueEntry::kKind)
    {
        const UniValueAddress& address = static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress();
        String text;
        switch (column)
        {
        case 1: return deviceText(remote, current, address);
        case 2: return channelText(remote, current, address);
        case 3: return valueText(remote, current, address);
        case 4: return entry->getFlagsText();
        default: return String(u"");
        }
    }
    if (kind == PUniRemoteBankCommandEntry::kKind)
    {
        auto* command = static_cast<PUniRemoteBankCommandEntry*>(entry);
        switch (column)
        {
        case 1: return String(translated(u"Command"));
        case 2: return command->category.isEmpty() ? String(u"") : translatedWide(command->category);
        case 3:
        {
            const std::string category = utf8Of(command->category);
            const std::string action = utf8Of(command->action);
            // Prefers the title of the registered command. If the command is not found or has no
            // title, the stored action name is shown, translated.
            if (GCommand* found = GCommandManager::instance().findCommand(category.c_str(), action.c_str()))
                if (!found->getTitle().isEmpty()) return String(found->getTitle());
            return command->action.isEmpty() ? String(u"") : translatedWide(command->action);
        }
        case 4: return entry->getFlagsText();
        default: return String(u"");
        }
    }
    return column == 1 ? String(translated(u"Not Assigned")) : String(u"");
}

bool PUniBankEntryListDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    String text = getCellText(column, row);
    text.toWideString();
    if (!text.isEmpty()) port.drawString(text.text16(), cell, UDrawDevice::kAlignLeft, 3);
    return true;
}

// The entry is told first, then the bank. The bank's message comes back to the panel, which just
// compares the row count, so the changed row is redrawn here.
void PUniBankEntryListDef::entryChanged(PUniDescription* entry, int32 row)
{
    if (entry) entry->changed(1);
    if (PUniRemoteBank* current = bank()) current->changed(1);
    if (UMatrixView* view = getView()) view->redrawRow(row);
}

bool PUniBankEntryListDef::cellClicked(const URect& cell, int32 column, int32 row, bool /*byKeyboard*/)
{
    // The `choose` methods use the bank without a check of their own and depend on this test. The
    // row count is the bank's, not the table's. Column 0 ends in false below, because control
    // names are not edited in this panel.
    if (!bank() || row < 0 || row >= bank()->rowCount()) return false;
    switch (column)
    {
    case 1: chooseKind(cell, row); return true;
    case 2: chooseChannel(cell, row); return true;
    case 3: chooseValue(cell, row); return true;
    case 4: chooseFlags(cell, row); return true;
    default: return false;
    }
}

void PUniBankEntryListDef::chooseKind(const URect& cell, int32 row)
{
    PUniRemoteBank* current = bank();
    PUniDescription* entry = current->getEntry(row, -1);
    const int32 kind = entry ? entry->getKind() : PUniDescription::kKind;
    auto* menu = new UMenu;
    addItem(menu, translated(u"Not Assigned"), 1, kind == PUniDescription::kKind);
    addItem(menu, translated(u"Command"), 2, kind == PUniRemoteBankCommandEntry::kKind);
    std::vector<std::string> names;
    for (int32 i = 0; i < PRemoteDeviceDirectory::getAddressableDeviceCount(); ++i)
    {
        PDevice* device = PRemoteDeviceDirectory::getAddressableDevice(i);
        if (!device) continue;
        const std::string name = PRemoteDeviceDirectory::getDisplayName(device);
        if (name.empty() || name == "QEB Multitrack" || name == "Qeb Multitrack") continue;
        // Devices passed over above take no tag, so an item's tag is 10 plus its index in `names`
        // and not its index in the directory. Tag 12 therefore means `names[2]`, however many
        // devices were skipped.
        names.push_back(name);
        addItem(menu, wide(name.c_str()).text16(), 10 + int32(names.size()) - 1);
    }
    const int32 tag = popUp(menu, getView(), cell);
    if (tag < 1) return;
    PUniDescription* made = nullptr;
    if (tag == 1)
    {
        // Choosing what the row already is changes nothing. The same test for commands below keeps
        // the category and action already chosen.
        if (!entry || kind == PUniDescription::kKind) return;
        made = new PUniDescription(-1);
    }
    else if (tag == 2)
    {
        if (kind == PUniRemoteBankCommandEntry::kKind) return;
        made = new PUniRemoteBankCommandEntry("", "", PUniRemoteBankCommandEntry::kPushButton, -1);
    }
    else
    {
        const std::string& name = names[size_t(tag - 10)];
        int32 index = -1;
        // Reuses the device's place in the bank's list if its name is there, and appends the name
        // otherwise. The loop runs to the end, so among equal names the last index is taken.
        for (int32 i = 0; i < current->deviceCount(); ++i)
            if (utf8Of(*current->getDeviceName(i)) == name) index = i;
        if (index < 0)
        {
            current->addDevice(name.c_str());
            index = current->deviceCount() - 1;
        }
        if (kind == PUniRemoteBankValueEntry::kKind)
        {
            // A row that already addresses a value just changes its device; channel, value and
            // flags stay as they were.
            static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress().device = index;
            entryChanged(entry, row);
            return;
        }
        UniValueAddress address;
        address.device = index;
        address.channel = 0;
        made = new PUniRemoteBankValueEntry(address, -1);
    }
    if (entry)
        current->getDescription()->replaceCurrent(row, made);
    else
        current->addEntry(row, made);
    // The message goes to `made`, the entry now at this row, and not to `entry`, which it may have
    // replaced.
    entryChanged(made, row);
}

void PUniBankEntryListDef::chooseChannel(const URect& cell, int32 row)
{
    PUniRemoteBank* current = bank();
    PUniDescription* entry = current->getEntry(row, -1);
    if (!entry) return;
    // For a command row this column holds the command's category, so the menu lists categories
    // instead of channels.
    if (entry->getKind() == PUniRemoteBankCommandEntry::kKind)
    {
        auto* command = static_cast<PUniRemoteBankCommandEntry*>(entry);
        const std::string now = utf8Of(command->category);
        GCommandManager& manager = GCommandManager::instance();
        auto* menu = new UMenu;
        addItem(menu, translated(u"Not Assigned"), 1, now.empty());
        // The tag carries the category's index in the manager, so a null category leaves a gap in
        // the tags but does not shift the ones after it.
        for (int32 i = 0; i < manager.countCategories(); ++i)
            if (GCommandCategory* category = manager.getCategoryAt(i))
                addItem(menu, translatedWide(category->getName()).text16(), 10 + i,
                        utf8Of(category->getName()) == now);
        addItem(menu, translated(u"Remote"), 2, now == PUniRemote::kCommandCategory);
        const int32 tag = popUp(menu, getView(), cell);
        if (tag < 1) return;
        if (tag == 1)
            command->category.assign("");
        else if (tag == 2)
            command->category.assign(PUniRemote::kCommandCategory);
        else if (GCommandCategory* category = manager.getCategoryAt(tag - 10))
            command->category.assign(category->getName());
        entryChanged(entry, row);
        return;
    }
    if (entry->getKind() != PUniRemoteBankValueEntry::kKind) return;
    UniValueAddress& address = static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress();
    PDevice* device = deviceOf(remote, current, address);
    if (!device) return;
    // For this one device the address stores the channel's own number where the channel is a
    // `PChannel`; elsewhere it stores the position among the device's channels.
    const bool numbered = PRemoteDeviceDirectory::getDisplayName(device) == PRemoteDeviceDirectory::kNumberedChannelsDevice;
    auto* menu = new UMenu;
    addItem(menu, translated(u"Device"), 1, address.channel == UniValueAddress::kDeviceItself);
    UCommandMenuItem* selected =
        addItem(menu, translated(u"Selected"), 2, address.channel == UniValueAddress::kSelectedChannel);
    // Without the selected-channel parameter `nodeOf` could not resolve such an address, so the
    // item is shown but cannot be chosen.
    if (selected && !device->getParameterByTag(kSelectedChannelTag)) selected->setEnabled(false);
    std::vector<int32> numbers;
    for (int32 i = 0; i < device->countChannels(); ++i)
    {
        PDeviceNode* channel = device->getChannel(i);
        if (!channel) continue;
        int32 number = i;
        if (numbered && channel->isA("PChannel")) number = static_cast<PChannel*>(channel)->getChannelNumber();
        // Translates a menu tag back into the stored channel. If positions 0 and 2 exist and 1 is
        // null, `numbers` is {0, 2} with tags 10 and 11, and choosing tag 11 stores 2.
        numbers.push_back(number);
        String title(channel->getTitleString());
        title.toWideString();
        addItem(menu, title.text16(), 10 + int32(numbers.size()) - 1, address.channel == number);
    }
    const int32 tag = popUp(menu, getView(), cell);
    if (tag < 1) return;
    if (tag == 1)
        address.channel = UniValueAddress::kDeviceItself;
    else if (tag == 2)
        address.channel = UniValueAddress::kSelectedChannel;
    else
        address.channel = numbers[size_t(tag - 10)];
    entryChanged(entry, row);
}

void PUniBankEntryListDef::chooseValue(const URect& cell, int32 row)
{
    PUniRemoteBank* current = bank();
    PUniDescription* entry = current->getEntry(row, -1);
    if (!entry) return;
    if (entry->getKind() == PUniRemoteBankCommandEntry::kKind)
    {
        auto* command = static_cast<PUniRemoteBankCommandEntry*>(entry);
        const std::string category = utf8Of(command->category);
        const std::string now = utf8Of(command->action);
        std::vector<std::string> actions;
        auto* menu = new UMenu;
        if (category == PUniRemote::kCommandCategory)
        {
            // The two fixed actions come first and are translated for display; the bank names
            // after them are shown as they are. What gets stored is the untranslated text in
            // `actions`.
            actions = {"Bank Increment", "Bank Decrement"};
            for (int32 i = 0; remote && i < remote->countBanks(); ++i)
                actions.push_back(utf8Of(remote->getBank(i)->getName()));
            for (size_t i = 0; i < actions.size(); ++i)
                addItem(menu, i < 2 ? translated(wide(actions[i].c_str()).text16()) : wide(actions[i].c_str()).text16(),
                        10 + int32(i), actions[i] == now);
        }
        else if (GCommandCategory* found = GCommandManager::instance().findCategory(category.c_str()))
            for (int32 i = 0; i < found->countCommands(); ++i)
                if (GCommand* each = found->getCommand(i))
                {
                    // The action's name is what is compared and stored, while the title is just
                    // displayed, so a command without a title can still be chosen.
                    actions.push_back(utf8Of(each->getName()));
                    String title(each->getTitle().isEmpty() ? each->getName() : each->getTitle());
                    title.toWideString();
                    addItem(menu, title.text16(), 10 + int32(actions.size()) - 1, actions.back() == now);
                }
        if (actions.empty())
        {
            menu->releaseRef();
            return;
        }
        const int32 tag = popUp(menu, getView(), cell);
        if (tag < 10) return;
        command->action.assign(actions[size_t(tag - 10)].c_str());
        entryChanged(entry, row);
        return;
    }
    if (entry->getKind() != PUniRemoteBankValueEntry::kKind) return;
    UniValueAddress& address = static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress();
    PDevice* device = deviceOf(remote, current, address);
    PDeviceNode* node = nodeOf(remote, current, address);
    if (!device || !node) return;
    const std::string deviceName = PRemoteDeviceDirectory::getDisplayName(device);
    std::vector<ValueChoice> choices;
    auto* menu = new UMenu;
    // Empty for an address by tag. Empty paths are left out of the menu, so in that case no path
    // item is checked.
    const std::string current8 = address.hasValueName ? utf8Of(address.valueName) : "";
    if (isMixerName(deviceName) && address.channel != UniValueAddress::kDeviceItself)
    {
        // The mixer channel's value paths; paths under a folder go to a
        // submenu of the folder, the quick controls to "Quick Controls".
        std::map<std::string, UMenu*> folders;
        for (int32 i = 0; i < QebChannelParameterPaths::kRowCount; ++i)
        {
            String path;
            if (!QebChannelParameterPaths::getChannelParameterPath(i, path)) continue;
            const std::string text = utf8Of(path);
            if (text.empty()) continue;
            UMenu* into = menu;
            std::string shown = text;
            std::string folder;
            // The prefix and the folder are cut from the displayed text. "quickControls:x" becomes
            // "x" under "Quick Controls", "a/b/c" becomes "b/c" under "a", and a path with neither
            // stays in the main menu.
            if (text.rfind("quickControls:", 0) == 0)
                folder = "Quick Controls", shown = text.substr(std::string("quickControls:").size());
            else if (const size_t slash = text.find('/'); slash != std::string::npos)
                folder = text.substr(0, slash), shown = text.substr(slash + 1);
            if (!folder.empty())
            {
                // Looking up a new folder creates a null slot in the map, and the reference lets
                // the new submenu be stored in that slot. Later paths of the same folder find it
                // there, so a folder gets one submenu, placed where its first path occurs.
                UMenu*& sub = folders[folder];
                if (!sub)
                {
                    String title = folder == "Quick Controls" ? String(translated(u"Quick Controls")) : wide(folder.c_str());
                    title.toWideString();
                    sub = new UMenu(title.text16());
                    menu->addItem(sub);
                }
                into = sub;
            }
            // Stores the complete path, not the shortened text shown, because the complete path is
            // what the address needs.
            choices.push_back({-1, text});
            addItem(into, wide(shown.c_str()).text16(), 10 + int32(choices.size()) - 1, text == current8);
        }
        // An instrument channel's instrument: the plug-in's parameters (not
        // the device's own switches) by their tags below the channel's
        // sub-controller.
        CmObject* instrument = node->queryValue(kInstrumentController);
        if (instrument && instrument->isA("PDeviceNode"))
        {
            auto* plugin = static_cast<PDeviceNode*>(instrument);
            // Named as the device menu names plug-ins.
            String title(plugin->getTitleString());
            if (plugin->isA("PDevice"))
                title.assign(PRemoteDeviceDirectory::getDisplayName(static_cast<PDevice*>(plugin)).c_str());
            title.toWideString();
            auto* sub = new UMenu(title.text16());
            // The colon separates the sub-controller from the rest, and `namedValueOf` splits the
            // stored path at the same place. The "%d" remains in the format for `addPluginValues`
            // to fill with each tag.
            const std::string format = std::string(kInstrumentController) + ":[Tag:%d]";
            // Goes on filling the same `choices`, so the instrument's item tags continue after
            // those of the channel paths.
            addPluginValues(sub, *plugin, choices, QebCtrlEffect::kFirstPluginTag, format.c_str(),
                            [&](const ValueChoice& choice) { return choice.path == current8; });
            if (sub->getItemCount() > 0)
                menu->addItem(sub);
            else
                sub->releaseRef();
        }
    }
    else if (device->isA("QebCtrlEffect"))
        addPluginValues(menu, *node, choices, 0, nullptr, [&](const ValueChoice& choice)
                        { return !address.hasValueName && address.tag == choice.tag; });
    else
    {
        // Put ahead of the other parameters. `choices` is still empty here, so its tag is 10, and
        // the loop below skips the parameter to avoid listing it twice. It is offered even without
        // a name, with its number as the title.
        if (node->getParameterByTag(kSelectedChannelTag))
        {
            String name;
            node->getParameterName(kSelectedChannelTag, name);
            name.toWideString();
            choices.push_back({kSelectedChannelTag, ""});
            addItem(menu, name.isEmpty() ? u"4000" : name.text16(), 10, address.tag == kSelectedChannelTag);
        }
        for (int32 i = 0; i < node->countParameters(); ++i)
        {
            const int32 tag = node->getParameterTag(i);
            if (tag == kSelectedChannelTag) continue;
            String name;
            if (!node->getParameterName(tag, name) || name.isEmpty()) continue;
            name.toWideString();
            choices.push_back({tag, ""});
            addItem(menu, name.text16(), 10 + int32(choices.size()) - 1, !address.hasValueName && address.tag == tag);
        }
    }
    if (choices.empty())
    {
        // The menu was not handed to `popUp`, so its reference has to be given up here.
        menu->releaseRef();
        return;
    }
    const int32 tag = popUp(menu, getView(), cell);
    if (tag < 10 || size_t(tag - 10) >= choices.size()) return;
    const ValueChoice& chosen = choices[size_t(tag - 10)];
    if (chosen.tag >= 0)
    {
        // Clears the name together with the flag, so an address by tag keeps no old path. In the
        // other branch the old tag stays behind; the texts and menus here test `hasValueName`
        // before they use the tag.
        address.tag = chosen.tag;
        address.hasValueName = false;
        address.valueName.assign("");
    }
    else
    {
        address.hasValueName = true;
        address.valueName.assign(chosen.path.c_str());
    }
    entryChanged(entry, row);
}

void PUniBankEntryListDef::chooseFlags(const URect& cell, int32 row)
{
    // `cellClicked` has already made sure that there is a bank. Command rows and unassigned rows
    // have no flags to choose here and are left alone.
    PUniDescription* entry = bank()->getEntry(row, -1);
    if (!entry || entry->getKind() != PUniRemoteBankValueEntry::kKind) return;
    UniValueAddress& address = static_cast<PUniRemoteBankValueEntry*>(entry)->getAddress();
    auto* menu = new UMenu;
    addItem(menu, translated(u"Push Button"), 1, (address.flags & PUniRemoteBankValueEntry::kPushButton) != 0);
    addItem(menu, translated(u"Toggle"), 2, (address.flags & PUniRemoteBankValueEntry::kToggle) != 0);
    addItem(menu, translated(u"Not Automated"), 3, (address.flags & PUniRemoteBankValueEntry::kNotAutomated) != 0);
    const int32 tag = popUp(menu, getView(), cell);
    static constexpr uint32 kBits[] = {0, PUniRemoteBankValueEntry::kPushButton, PUniRemoteBankValueEntry::kToggle,
                                       PUniRemoteBankValueEntry::kNotAutomated};
    if (tag < 1 || tag > 3) return;
    // Flips the chosen bit and leaves the others, so Push Button and Toggle can both be set at
    // once; this menu does not make them exclude each other.
    address.flags ^= kBits[tag];
    entryChanged(entry, row);
}

// ---------------------------------------------------------------------------
// PUniBankEntryListView

PUniBankEntryListView::PUniBankEntryListView(PUniRemote* remote)
    : UView(URect(0, 0, kWidth, panelHeight())), remote(remote)
{
    auto* columns = new UColumnList(3);
    // As in the control panel, the column order is the numbering used by `getCellText` and
    // `cellClicked` of the definition.
    columns->addColumn(100, translated(u"Control Name"));
    columns->addColumn(120, translated(u"Device"));
    columns->addColumn(100, translated(u"Channel/Category"));
    columns->addColumn(100, translated(u"Value/Action"));
    columns->addColumn(80, translated(u"Flags"));
    definition = new PUniBankEntryListDef(remote, this);
    definition->retain();
    matrix = new UMatrixView(URect(0, 0, kWidth, kMatrixHeight), kPanelMatrixStyle, definition, columns, -1, 0);
    matrix->setRowHeight(kPanelRowHeight);
    matrix->setAttachment(UView::kAttachAll);
    addView(matrix);

    UScheme* scheme = UScheme::current();
    const int32 margin = scheme ? scheme->getMetric(UScheme::kMargin) : 4;
    const int32 height = scheme ? scheme->getMetric(UScheme::kDataFieldHeight) + 4 : 20;
    const int32 top = buttonRowTop();
    if (remote)
    {
        // Belongs to the remote and is not retained here. The panel listens for its destruction in
        // `update` and clears the pointer then.
        bankValue = &remote->getBankValue();
        bankValue->addDependent(this);
        remote->addDependent(this);
        bankMenu = new UOptionMenu(URect(margin, top, margin + 130, top + height), bankValue, UOptionMenu::kFramed);
        bankMenu->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
        addView(bankMenu);
    }
    std::vector<std::pair<int32, const char16*>> which = {{kRename, u"Rename"}, {kAdd, u"Add"}, {kDelete, u"Delete"}};
    addButtons(this, top, which, buttonValues, buttons);
    // The buttons sit right of the bank menu.
    for (UView* button : buttons)
    {
        URect frame = button->getFrameRect();
        // `addButtons` starts at the left margin, where the bank menu is. With a margin of 4 the
        // menu spans 4 to 134 and the first button moves from 4 to 138.
        frame.offset(130 + margin, 0);
        button->setFrameRect(frame, false);
    }
    followBank();
}

PUniBankEntryListView::~PUniBankEntryListView()
{
    // An open rename is ended while the panel is still complete, because that removes a child view
    // and detaches the value that reports to this panel.
    endRename();
    releaseButtons(this, buttonValues);
    if (currentBank) currentBank->removeDependent(this);
    if (bankValue) bankValue->removeDependent(this);
    if (remote) remote->removeDependent(this);
    definition->releaseRef();
}

UView* PUniBankEntryListView::getButton(int32 tag) const
{
    return buttonOf(buttonValues, buttons, tag);
}

bool PUniBankEntryListView::notify(FMessage& message)
{
    // Accepts "Apply" and does nothing more, since a choice is written into the bank as soon as it
    // is made.
    return message.isMessage("Apply");
}

void PUniBankEntryListView::followBank()
{
    // The bank menu's value is the bank's index. Without a remote, a value or a bank at that
    // index, the list shows no rows.
    PUniRemoteBank* bank = remote && bankValue ? remote->getBank(bankValue->getValue()) : nullptr;
    if (bank != currentBank)
    {
        if (currentBank) currentBank->removeDependent(this);
        currentBank = bank;
        if (currentBank) currentBank->addDependent(this);
    }
    const int32 rows = currentBank ? currentBank->rowCount() : 0;
    if (matrix->getRowCount() != rows) matrix->setRowCount(rows);
    matrix->invalidate();
}

void PUniBankEntryListView::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    if (sender == currentBank)
    {
        if (message == 2)
        {
            // Cleared before `followBank`, which would otherwise call `removeDependent` on the
            // bank that is being destroyed.
            currentBank = nullptr;
            followBank();
            return;
        }
        if (matrix->getRowCount() != currentBank->rowCount())
        {
            matrix->setRowCount(currentBank->rowCount());
            matrix->invalidate();
        }
        return;
    }
    if (sender == remote || sender == bankValue)
    {
        if (message == 2 && sender == bankValue)
        {
            // `followBank` requires this value, so from here on it finds no bank and empties the
            // list.
            bankValue = nullptr;
            return;
        }
        followBank();
        return;
    }
    if (renameValue && sender == renameValue)
    {
        if (message != 1 || !currentBank) return;
        String text;
        renameValue->toString(text);
        const std::string name = utf8Of(text);
        // The bank takes the new name with each edit reported, not just when the field is closed.
        // The menu shows that name, so it is repainted, and the panel's own dependents are told as
        // well.
        currentBank->setName(name.c_str());
        if (bankMenu) bankMenu->invalidate();
        changed(1);
        return;
    }
    for (UValue* value : buttonValues)
    {
        if (sender != value) continue;
        // A button's release also arrives here, with the value 0, and is ignored.
        if (value->getValue() == 0) return;
        value->setValue(0);
        switch (value->getTag())
        {
        case kAdd: addBank(); break;
        case kDelete: deleteBank(); break;
        case kRename: beginRename(); break;
        default: break;
        }
        return;
    }
}

bool PUniBankEntryListView::addBank()
{
    if (!remote || !remote->addBank(nullptr)) return false;
    // The new bank is taken to be the last one: with three banks after the addition, index 2 is
    // selected. `followBank` then shows it.
    if (bankValue) bankValue->editValue(remote->countBanks() - 1);
    followBank();
    return true;
}

bool PUniBankEntryListView::deleteBank()
{
    if (!remote || !bankValue || !remote->removeBank(bankValue->getValue())) return false;
    followBank();
    return true;
}

void PUniBankEntryListView::beginRename()
{
    if (!currentBank || !bankMenu) return;
    // Closes an earlier rename, so that its field and value are not lost when the pointers are
    // overwritten below.
    endRename();
    renameValue = new UStringValue;
    // The text is filled in before the panel becomes the controller, so the starting name is not
    // reported as an edit.
    static_cast<UStringValue*>(renameValue)->setString(currentBank->getName());
    // As its controller the panel hears every edit, also one that keeps the name.
    renameValue->setController(this, kRenameTag, false);
    // Takes the frame of the bank menu, so the field covers the menu while the name is edited.
    renameEdit = new UTextEdit(bankMenu->getFrameRect(), 0, String(u""), nullptr, 0);
    renameEdit->setValue(renameValue);
    renameEdit->setTag(kRenameTag);
    addView(renameEdit);
    // A second reference, held for `renameEdit` itself, which keeps the pointer usable even if the
    // field is taken out of the panel by other means.
    renameEdit->retain();
    if (UWindow* window = getWindow()) window->setFocus(renameEdit);
}

void PUniBankEntryListView::endRename()
{
    if (renameEdit)
    {
        // Undoes `beginRename`: a field still in the panel gives up both the reference from `new`
        // and the one retained there. If it has already left the panel, just the retained one is
        // released.
        if (renameEdit->getParent() == this)
        {
            removeView(renameEdit);
            renameEdit->releaseRef();
        }
        renameEdit->releaseRef();
        renameEdit = nullptr;
    }
    if (renameValue)
    {
        // Detached before the release, so that a value still held elsewhere no longer reports to
        // this panel.
        renameValue->setController(nullptr, kRenameTag, false);
        renameValue->releaseRef();
        renameValue = nullptr;
    }
}

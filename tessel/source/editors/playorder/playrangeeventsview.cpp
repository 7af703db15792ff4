/*
 * Lists the ranges of a play range track and lets the user play, drag, rename and chain them. The
 * view sets up style and columns and answers the context menu, while its matrix definition draws
 * the cells, handles clicks and watches the track's child node for changes. A pad state object
 * compares the engine's current and next range with the last known ones at idle time and has the
 * affected rows redrawn. A rename travels from the text edit through update to a command. Columns
 * are copied from the preferences when a view is built and stored again when the definition loses
 * that view.
 */
#include "editors/playorder/playrangeeventsview.h"

#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/playordercolumns.h"
#include "editors/playorder/playrangelisthost.h"
#include "editors/playorder/tplayorderengine.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upolygon.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/udragpack.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditvalues.h"
#include "model/nodes/mdatanode.h"
#include "model/project/pcolorcontroller.h"
#include "model/root/mroot.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <string_view>

namespace
{

// The scheme's colour of that name, else the fallback.
UColor rangeListSchemeColor(const char* name, const UColor& fallback)
{
    UColor color = fallback;
    if (UScheme* scheme = UScheme::getDefault()) scheme->findColor(name, color);
    return color;
}

// Looks for a direct colour first and for an index into the project's event palette second. On
// false `color` is left untouched, so the caller can go on to another source.
bool rangeListOwnColor(MEvent* event, UColor& color)
{
    int64 value = 0;
    if (event->getInt(MEvent::kColorId, value))
    {
        // Only the low 24 bits are kept: 0xFF336699 becomes 0x336699.
        color = UColor(static_cast<uint32>(value) & 0xFFFFFF);
        return true;
    }
    if (!event->getInt(MEvent::kColorIndexId, value)) return false;
    MDataNode* node = event->getParentNode();
    MRoot* root = node ? node->getRoot() : nullptr;
    UColorSet* palette = root ? PColorController::instance().getEventColors(root) : nullptr;
    // The index is stored with the event while the palette belongs to the project, so it may lie
    // outside the palette; with 16 colours, 16 is already refused.
    if (!palette || value < 0 || value >= palette->countColors()) return false;
    color = palette->getColor(static_cast<int32>(value));
    return true;
}

// Without a translator or a translation the key itself is returned, so the result can be shown as
// it is and is not null for a real key.
const char16* rangeListTranslated(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    const char16* text = translator ? translator->translate(key) : nullptr;
    return text ? text : key;
}

void rangeListStoreDefaults()
{
    PlayRangeEventsView::storeDefaultColumns();
}

// Puts the default columns into the preferences at start-up.
FInitializer rangeListColumnsInitializer(&rangeListStoreDefaults, "PlayRangeEventsView");

} // namespace

// Tries the event's own colour, then that of the first owner of the node it lies in, then the
// default. `color` is set in every case; the result only tells whether it came from an event.
bool getEventDisplayColor(MEvent* event, UColor& color, const UColor& defaultColor)
{
    if (event && rangeListOwnColor(event, color)) return true;
    MDataNode* node = event ? event->getParentNode() : nullptr;
    MEvent* owner = node ? node->getFirstOwner() : nullptr;
    // An owner that is the event itself has already been asked.
    if (owner && owner != event && rangeListOwnColor(owner, color)) return true;
    color = defaultColor;
    return false;
}

// Gives the active transformer as a play order engine, or null. The result is borrowed: callers
// must not release it and should fetch it anew each time instead of keeping it.
TPlayOrderTrackEngine* installedPlayOrderEngine()
{
    IEternalTransformer* active = TEternalToProjectTransformer::instance().getActive();
    if (!active) return nullptr;
    CmObject* object = CmObject::castFromUnknown(active, "TPlayOrderTrackEngine");
    active->release();
    // The transformer keeps it installed.
    return static_cast<TPlayOrderTrackEngine*>(object);
}

// ---------------------------------------------------------------------------
// PadStateManager

PadStateManager::PadStateManager(PlayRangeEventsMatrixDef* owner)
    : owner(owner), idleColor(rangeListSchemeColor("matrixobjcsubdued", UColor(UColor::kGray50))),
      playingColor(rangeListSchemeColor("matrixobjcselected", UColor(UColor::kBlack))),
      queuedColor(rangeListSchemeColor("countersegnextcolor", UColor(UColor::kGray30)))
{
    // The controller now sends "Idle" messages here, which notify passes to idle. The destructor
    // has to take the registration back, or the controller would go on calling a deleted object.
    UController::instance().addIdleClient(this);
}

PadStateManager::~PadStateManager()
{
    UController::instance().removeIdleClient(this);
}

bool PadStateManager::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return CmObject::notify(message);
    idle();
    return true;
}

// Anything but range mode gives the idle colour for all rows. When the current range is also the
// next one, the playing colour wins because it is tested first.
const UColor& PadStateManager::rowColor(int32 row) const
{
    TPlayOrderTrackEngine* engine = installedPlayOrderEngine();
    if (!engine || engine->getMode() != TPlayOrderEngine::kModeRange) return idleColor;
    if (row == engine->getCurrentEvent()) return playingColor;
    if (row == engine->getNextEvent()) return queuedColor;
    return idleColor;
}

// Polls the engine, as no notice of its progress arrives here. Outside range mode both rows become
// -1, which also clears the marks left from the last playback.
void PadStateManager::idle()
{
    TPlayOrderTrackEngine* engine = installedPlayOrderEngine();
    const bool ranging = engine && engine->getMode() == TPlayOrderEngine::kModeRange;
    const int32 playing = ranging ? engine->getCurrentEvent() : -1;
    const int32 queued = ranging ? engine->getNextEvent() : -1;
    auto follow = [this](int32& kept, int32 now)
    {
        if (kept == now) return;
        if (owner)
        {
            // Both the row that loses the mark and the one that gains it need drawing. When
            // playback moves from row 2 to row 3 both are redrawn; when it ends on row 3, now is
            // -1 and only row 3 is.
            owner->redrawRow(kept);
            owner->redrawRow(now);
        }
        kept = now;
    };
    follow(playingRow, playing);
    follow(queuedRow, queued);
}

// ---------------------------------------------------------------------------
// PlayRangeEventsMatrixDef

PlayRangeEventsMatrixDef::PlayRangeEventsMatrixDef(std::unique_ptr<PlayRangeControllerHost> owned,
                                                   bool labeled)
    : PlayRangeEventsMatrixDef(owned.get(), labeled)
{
    // Moved only after the other constructor has run: until then `owned` keeps the host alive
    // while watchNode already asks it for the track.
    ownedHost = std::move(owned);
}

// The host must be set before watchNode runs, since the track is reached through it. No reference
// to the host is taken, so it has to outlive the definition unless ownedHost holds it.
PlayRangeEventsMatrixDef::PlayRangeEventsMatrixDef(IPlayRangeListHost* host, bool labeled)
    : host(host), labeled(labeled), padState(new PadStateManager(this))
{
    updateColors();
    eventBack = rangeListSchemeColor("eventBack", UColor(UColor::kGray50));
    watchNode(true);
}

PlayRangeEventsMatrixDef::~PlayRangeEventsMatrixDef()
{
    // Ends the dependency first, so that the node cannot notify an object that is being taken
    // apart.
    watchNode(false);
    if (spentValue) spentValue->releaseRef();
    if (startValue) startValue->releaseRef();
    if (lengthValue) lengthValue->releaseRef();
    if (lengthContext) lengthContext->releaseRef();
    // Releasing the pad state need not delete it at once. It is cut off from its owner first,
    // because a later idle message must not redraw through a definition that is gone.
    padState->forgetOwner();
    padState->releaseRef();
}

MPlayRangeTrackEvent* PlayRangeEventsMatrixDef::getTrack() const
{
    return host ? host->getPlayRangeTrack() : nullptr;
}

MPlayRangeEvent* PlayRangeEventsMatrixDef::rangeAt(int32 row) const
{
    MPlayRangeTrackEvent* track = getTrack();
    return track ? track->rangeAt(row) : nullptr;
}

// Moves the dependency to the track's present child node, or just drops it when `on` is false.
// Nothing happens if the node is the one already watched, so it is never added twice by repeated
// calls.
void PlayRangeEventsMatrixDef::watchNode(bool on)
{
    MPlayRangeTrackEvent* track = on ? getTrack() : nullptr;
    MDataNode* node = track ? track->getChildNode() : nullptr;
    if (node == watchedNode) return;
    if (watchedNode)
    {
        // Must come before the release, which may delete the node.
        watchedNode->removeDependent(this);
        watchedNode->releaseRef();
    }
    watchedNode = node;
    if (watchedNode)
    {
        // The reference keeps the node alive until the dependency is removed, so watchedNode
        // cannot dangle when update compares it with a sender.
        watchedNode->retain();
        watchedNode->addDependent(this);
    }
}

// Serves two kinds of sender: the watched node, whose changes refresh the rows, and the text value
// of an open name edit, which leads to a rename. Everything else goes to the base class.
void PlayRangeEventsMatrixDef::update(CmObject* sender, int32 message)
{
    if (sender && sender == watchedNode)
    {
        // Code 1: ranges came, went or changed.
        if (message == 1) refreshRows();
        return;
    }
    if (sender && sender->isA("UStringValue") && editedRow >= 0)
    {
        // The control also tells its value's state when it is installed:
        // only a name that differs from the range's is an edit. The row is
        // forgotten before the rename, so that a notice during the command
        // cannot rename twice.
        const char16* name = static_cast<UStringValue*>(sender)->getString().text16();
        MPlayRangeEvent* range = rangeAt(editedRow);
        // The text is compared and not the pointers, as the value holds its own string. If the
        // range has vanished meanwhile, the code goes on: renameRow then runs no command but still
        // closes the edit.
        if (range && name && std::u16string_view(name) == std::u16string_view(range->getName())) return;
        const int32 row = editedRow;
        editedRow = -1;
        // Closing the edit lets go of its value while the value still tells
        // of the change: it is kept until the next edit or the end.
        sender->retain();
        // The new value is retained before the old one is released, so it survives even when both
        // are the same object.
        if (spentValue) spentValue->releaseRef();
        spentValue = sender;
        renameRow(row, name);
        return;
    }
    UMatrixDef::update(sender, message);
}

// A changed count resizes the view. A range that was only renamed or moved leaves the count as it
// is, so a redraw has to be asked for explicitly.
void PlayRangeEventsMatrixDef::refreshRows()
{
    UMatrixView* view = getView();
    if (!view) return;
    MPlayRangeTrackEvent* track = getTrack();
    const int32 rows = track ? track->countRanges() : 0;
    if (rows != view->getRowCount())
        view->setRowCount(rows);
    else
        view->redrawRow(-1);
}

void PlayRangeEventsMatrixDef::redrawRow(int32 row)
{
    // The pad state uses -1 for "no row". It must stop here, because refreshRows passes -1 to the
    // view to have the list as a whole redrawn.
    if (row < 0) return;
    if (UMatrixView* view = getView()) view->redrawRow(row);
}

// Returns the ranges in row order. The pointers are not retained, so they are meant for immediate
// use and not for keeping.
std::vector<MPlayRangeEvent*> PlayRangeEventsMatrixDef::selectedRanges() const
{
    std::vector<MPlayRangeEvent*> ranges;
    UMatrixView* view = getView();
    if (!view) return ranges;
    for (int32 row = 0; row < view->getRowCount(); ++row)
        if (view->isRowSelected(row))
            if (MPlayRangeEvent* range = rangeAt(row)) ranges.push_back(range);
    return ranges;
}

void PlayRangeEventsMatrixDef::updateColors()
{
    lineColor = rangeListSchemeColor("matrixcellline", UColor(UColor::kGray30));
    selectedColor = rangeListSchemeColor("matrixcellselected", UColor(UColor::kGray70));
    subduedTextColor = rangeListSchemeColor("matrixtextsubdued", UColor(UColor::kGray50));
    // During construction there is no view to take the colours; setView calls this again once
    // there is one.
    if (getView())
    {
        setColor(5, lineColor);
        setColor(6, lineColor);
    }
}

// Called with null as well as with a new view. The labeled and the plain form store under
// different groups, so the widths of one do not overwrite those of the other.
void PlayRangeEventsMatrixDef::setView(UMatrixView* newView)
{
    UMatrixView* old = getView();
    // The view is going: its columns are what the next view starts from.
    if (old && old != newView)
        if (UColumnList* columns = old->getColumnList())
            PlayOrderColumns::storeCurrent(labeled ? PlayRangeEventsView::kLabeledColumnsGroup
                                                   : PlayRangeEventsView::kPlainColumnsGroup,
                                           *columns);
    // Comes after the columns are stored, since from here on getView no longer gives the old view.
    UMatrixDef::setView(newView);
    if (newView)
    {
        updateColors();
        refreshRows();
    }
}

// A single time value serves all rows: it is made at the first call and given a new time for each
// range.
void PlayRangeEventsMatrixDef::formatStart(MPlayRangeEvent* range, Veltraxon::String& out)
{
    MPlayRangeTrackEvent* track = getTrack();
    const TTimeDomain& domain = track ? track->getDomain() : TTimeDomain::secondsDomain;
    if (!startValue) startValue = new TTimeValue(domain);
    startValue->setTime(TTime(domain, range->getStart()));
    startValue->toString(out);
}

// Unlike the start, a length is formatted relative to its place in the project, which takes a
// context built from the root, the track's parent node and the track. Context and value are made
// once and reused for later rows.
void PlayRangeEventsMatrixDef::formatLength(MPlayRangeEvent* range, Veltraxon::String& out)
{
    MPlayRangeTrackEvent* track = getTrack();
    MDataNode* trackNode = track ? track->getParentNode() : nullptr;
    MRoot* root = trackNode ? trackNode->getRoot() : nullptr;
    MDataNode* outer = track ? track->getParentNode() : nullptr;
    if (!lengthContext && root && outer)
    {
        // The track inside its parent's node: its ranges' times read in the
        // range node's domain, the tempo of the project around them.
        auto* parent = new MContext(root, outer);
        lengthContext = new MContext(*parent, track);
        parent->releaseRef();
    }
    // Later calls only point the value at another range. The span must be set again after that, or
    // the text would show the length of the row drawn before.
    if (!lengthValue)
        lengthValue = new MRelativeTimeValue(range, lengthContext, MRelativeTimeValue::kLength, false);
    else
        lengthValue->setEventAndContext(range, lengthContext);
    lengthValue->setSpan(range->getLength());
    // Set at each call, so that the text follows the track's present domain.
    if (track) lengthValue->setDisplayDomain(track->getDomain());
    lengthValue->toString(out);
}

// False means that nothing was drawn, either because the row has no range or because the column is
// unknown.
bool PlayRangeEventsMatrixDef::drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row)
{
    MPlayRangeEvent* range = rangeAt(row);
    if (!range) return false;
    switch (column)
    {
    case kMarkerColumn:
    {
        // The fourth point closes the outline. In a cell starting at 0, 0 the corners are 4, 1 and
        // 12, 9 and 4, 17, a triangle pointing right.
        UPolygon triangle(4);
        triangle.moveTo(cell.left + 4, cell.top + 1);
        triangle.lineTo(cell.left + 12, cell.top + 9);
        triangle.lineTo(cell.left + 4, cell.top + 17);
        triangle.lineTo(cell.left + 4, cell.top + 1);
        const UColor& color = padState->rowColor(row);
        port.setBrush(UBrush(color));
        port.setPen(UPen(color));
        port.fillPolygon(triangle);
        return true;
    }
    case kColorColumn:
    {
        UColor color;
        // The result can be ignored, because eventBack is filled in when neither the range nor its
        // owner has a colour.
        getEventDisplayColor(range, color, eventBack);
        port.setBrush(UBrush(color));
        port.fillRect(cell);
        return true;
    }
    case kNameColumn:
    {
        UMatrixView* view = getView();
        // The selection is shown in the name column alone, and filled before the text so that it
        // does not cover it.
        if (view && view->isRowSelected(row))
        {
            port.setBrush(UBrush(selectedColor));
            port.fillRect(cell);
        }
        port.drawString(range->getName(), cell, UDrawDevice::kAlignLeft, 2);
        return true;
    }
    case kStartColumn:
    case kLengthColumn:
    {
        Veltraxon::String text;
        if (column == kStartColumn)
            formatStart(range, text);
        else
            formatLength(range, text);
        // The string is made wide because drawString is given its 16-bit text below.
        text.toWideString();
        UFont font = port.getFont();
        // The port is shared with the cells drawn after this one, so the font colour is put back
        // once the text is out.
        const UColor kept = font.getColor();
        font.setColor(subduedTextColor);
        port.setFont(font);
        port.drawString(text.text16(), cell, UDrawDevice::kAlignRight, 2);
        font.setColor(kept);
        port.setFont(font);
        return true;
    }
    default:
        return false;
    }
}

// The marker plays the range at a single click. On colour and name a drag takes the selection
// along, and a double click edits the name or adds the range to the chain. A plain single click
// there returns false, so it is not reported as handled.
bool PlayRangeEventsMatrixDef::cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard)
{
    if (row < 0) return false;
    MPlayRangeEvent* range = rangeAt(row);
    if (!range) return false;
    if (column == kMarkerColumn)
    {
        cueRow(row);
        return true;
    }
    if (column != kColorColumn && column != kNameColumn) return false;
    UMatrixView* view = getView();
    if (!byKeyboard && view && UPlatformController::isDragGesture())
    {
        // Makes sure the range under the mouse is part of the drag; when its row is already
        // selected, the selection stays as it is and goes along as a whole.
        if (!view->isRowSelected(row)) view->setSelectedRow(row);
        auto* selection = new MPlayOrderEventSelection;
        for (MPlayRangeEvent* selected : selectedRanges())
            selection->append(selected);
        auto* pack = new UDragPack(selection, view->getMatrixClient(), 0);
        pack->doDrag();
        // Both references are dropped only after doDrag has returned, since the pack and its
        // selection are in use until then.
        pack->releaseRef();
        selection->releaseRef();
        return true;
    }
    if (!UInputRouting::isDoubleClick()) return false;
    // The test is for Option alone: with a second modifier held as well, the double click adds the
    // range to the chain.
    if (UController::instance().getModifiers() == UController::kOption)
        openNameEditor(cell, row);
    else if (MPlayRangeTrackEvent* track = getTrack())
        track->addEventToChain(range);
    return true;
}

// Play order is switched on before the engine is asked for, and the range is cued before the
// transport starts, so that playback begins with this row. The row number serves directly as the
// engine's event index, just as in rowColor.
void PlayRangeEventsMatrixDef::cueRow(int32 row)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (transport) transport->setAutoStop(-1.0, false);
    if (host) host->switchPlayOrderOn();
    MPlayRangeTrackEvent* track = getTrack();
    TPlayOrderTrackEngine* engine = track ? track->getEngine() : nullptr;
    if (!engine) return;
    engine->cueEvent(row, true);
    // A running transport is left alone, and the cue by itself is enough.
    if (transport && transport->getTransportState() != TGTransport::kRunning)
        if (TransportDevice* device = TransportDevice::getInstance()) device->start();
}

void PlayRangeEventsMatrixDef::openNameEditor(const URect& cell, int32 row)
{
    UMatrixView* view = getView();
    MPlayRangeEvent* range = rangeAt(row);
    if (!view || !range) return;
    const URect frame{cell.left + 1, cell.top + 1, cell.right - 2, cell.bottom - 2};
    // Set before the edit opens, because the control may report its value right away. update then
    // finds the unchanged name and leaves the row in place for the real edit.
    editedRow = row;
    view->beginTextEdit(frame, range->getName(), this, kRenameTag, UDrawDevice::kAlignLeft);
    if (UScheme* scheme = view->getScheme())
        if (auto* edit = view->getEditControl(); edit && edit->isA("UTextEdit"))
        {
            static_cast<UTextEdit*>(edit)->setFont(scheme->getFont(UScheme::kListFont));
            static_cast<UTextEdit*>(edit)->setBackgroundBrush(scheme->getBrush(28));
        }
}

// `name` points into the text value that update retains as spentValue, which keeps it valid while
// the command is made and run.
void PlayRangeEventsMatrixDef::renameRow(int32 row, const char16* name)
{
    MPlayRangeEvent* range = rangeAt(row);
    MPlayRangeTrackEvent* track = getTrack();
    MDataNode* trackNode = track ? track->getParentNode() : nullptr;
    MRoot* root = trackNode ? trackNode->getRoot() : nullptr;
    if (range && root)
    {
        auto* rename = new MRenameCommand(range, name, range->getParentNode());
        MCommand::execute(rename, rangeListTranslated(u"Rename Range Events"), root);
        rename->releaseRef();
    }
    // Reached with or without a rename, so that the edit does not stay open over a row whose range
    // is gone.
    if (UMatrixView* view = getView()) view->setEditControl(nullptr, false);
}

// ---------------------------------------------------------------------------
// PlayRangeEventsView

namespace
{
// Header, vertical and horizontal grid, row selection, click selects, click
// outside deselects; the labeled form scrolls and shows its header.
constexpr uint64 kLabeledRangeListStyle = 1110966283;
// Equal to the labeled style except that bits 0 and 3 are clear.
constexpr uint64 kPlainRangeListStyle = 1110966274;
constexpr int32 kRangeListRowHeight = 16;
} // namespace

PlayRangeEventsView::PlayRangeEventsView(const URect& frame, IPlayRangeListHost* host, uint32 flags)
    : PlayRangeEventsView(frame, new PlayRangeEventsMatrixDef(host, (flags & kLabeled) != 0), flags)
{
}

// The definition owns the host made here, so the caller has only the controller to keep alive.
PlayRangeEventsView::PlayRangeEventsView(const URect& frame, PPlayRangeTrackController* controller,
                                         uint32 flags)
    : PlayRangeEventsView(frame,
                          new PlayRangeEventsMatrixDef(std::make_unique<PlayRangeControllerHost>(controller),
                                                       (flags & kLabeled) != 0),
                          flags)
{
}

// The other two constructors end here. The host pointer is taken from the definition, which may
// own the host, so it is valid only as long as the definition is.
PlayRangeEventsView::PlayRangeEventsView(const URect& frame, PlayRangeEventsMatrixDef* definition,
                                         uint32 flags)
    : UMatrixView(frame, (flags & kLabeled) ? kLabeledRangeListStyle : kPlainRangeListStyle, definition,
                  nullptr, -1, 0),
      host(definition->getHost()), viewFlags(flags)
{
    // The view works on its own copy, so changing a width does not touch the stored list until
    // setView writes it back.
    UColumnList* columns = PlayOrderColumns::copyStored(columnsGroup());
    setColumnList(columns ? columns : makeColumns(isLabeled()));
    setRowHeight(kRangeListRowHeight);
    setAttachment(kAttachAll);
    // The rows are counted last, when columns and row height are in place.
    definition->refreshRows();
}

// The order of the calls gives the columns their numbers, which must match the column constants
// used in drawCell and cellClicked. The plain form leaves out the last two, so the first three
// keep the same numbers in both.
UColumnList* PlayRangeEventsView::makeColumns(bool labeled)
{
    auto* columns = new UColumnList(labeled ? 23 : 3);
    columns->addColumn(16, u">", 16, labeled ? 1 : 0);
    columns->addColumn(24, u"", 24);
    columns->addColumn(100, u"Name", 24);
    if (labeled)
    {
        columns->addColumn(100, u"Start", 24);
        columns->addColumn(100, u"Length", 24);
    }
    return columns;
}

void PlayRangeEventsView::storeDefaultColumns()
{
    // The fresh lists need no release here, as storeDefault takes over the reference whether it
    // stores them or not.
    PlayOrderColumns::storeDefault(kLabeledColumnsGroup, makeColumns(true));
    PlayOrderColumns::storeDefault(kPlainColumnsGroup, makeColumns(false));
}

// Tests the cursor just as insertSelectedIntoChain does; the two must change together, or the menu
// would announce something other than what happens.
const char16* PlayRangeEventsView::insertCommandTitle(int32 cursor)
{
    return rangeListTranslated(cursor > 0 ? u"Insert Selected In Arranger Chain"
                                          : u"Append Selected In Arranger Chain");
}

void PlayRangeEventsView::insertSelectedIntoChain()
{
    MPlayRangeTrackEvent* track = host ? host->getPlayRangeTrack() : nullptr;
    MPlayOrderList* chain = track ? track->getActiveChain() : nullptr;
    if (!chain) return;
    // The cast holds because each constructor of this view passes a definition of this class.
    const std::vector<MPlayRangeEvent*> ranges =
        static_cast<PlayRangeEventsMatrixDef*>(getDefinition())->selectedRanges();
    if (ranges.empty()) return;
    const int32 cursor = chain->getCursor();
    // A cursor of 0 or less means the end: in a chain of five, cursor 2 inserts at 2 and cursor 0
    // at 5.
    track->insertEventsAt(ranges, cursor > 0 ? cursor : chain->count());
}

bool PlayRangeEventsView::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu"))
    {
        CmObject* object = message.getObject("Menu");
        MPlayRangeTrackEvent* track = host ? host->getPlayRangeTrack() : nullptr;
        MPlayOrderList* chain = track ? track->getActiveChain() : nullptr;
        // The command is offered only with a real menu, an active chain and at least one selected
        // row; otherwise the base class answers alone.
        if (!object || !object->isA("UMenu") || !chain || firstSelectedRow() < 0)
            return UMatrixView::notify(message);
        static_cast<UMenu*>(object)->addCommandItem(insertCommandTitle(chain->getCursor()), kInsertCommand,
                                                    this);
        return GCommandManager::answer(message, 2);
    }
    // The chain and the selection are looked up again when the command runs, since both may have
    // changed after the menu was built.
    if (message.isMessage("MenuSelect") && message.getInt("Tag") == kInsertCommand)
    {
        insertSelectedIntoChain();
        return true;
    }
    return UMatrixView::notify(message);
}

/*
 * Draws a track's header row, answers its context menu and builds such rows from a skin template.
 * buildRow() has the wizard make the template's view for a controller and wraps it in a
 * PTrackControls, which takes over the template's background image and leaves a pixel at the left
 * and bottom. Once setEntry() ties the row to a track list entry, folder depth, selection, record
 * state and controller are read through that entry; after a change of depth refreshIndent() has to
 * run to move the content. PTrackControlsFactory supplies rows and keeps one track view, and
 * install() registers it for track events.
 */
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptrackviewcolors.h"

#include "base/actions/gaction.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "editors/tracklist/ptrackcontroller.h"
#include "editors/tracklist/ptrackview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uimage.h"
#include "model/automation/mautomationtrack.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>

namespace
{

const UTranslatedString trackControlsSelectAllEvents(u"Select All Events");
const UTranslatedString trackControlsDuplicateTracks(u"Duplicate Tracks");
const UTranslatedString trackControlsRemoveSelectedTracks(u"Remove Selected Tracks");
const UTranslatedString trackControlsToggleTrackList(u"Toggle Track List");
const UTranslatedString trackControlsSettings(u"Track Controls Settings...");
const UTranslatedString trackControlsCreateEvent(u"Create Event");

constexpr uint32 kTrackControlsListId = fourCharId("TLID");

// A skin bitmap only when the skin has one of that name: the shared bitmap
// of an unknown name exists, empty.
UBitmap* trackControlsSkinBitmap(const char* name)
{
    UIDescription* description = UIWizard::instance()->peekDescription();
    if (!description || !description->findBitmapNode(name)) return nullptr;
    return UBitmap::getBitmap(name);
}

// The bitmap over the area in tiles at its size, each drawn greyed over what
// is below it.
void trackControlsTileGreyed(UDrawPort& port, UBitmap* bitmap, const URect& area, const URect& clip)
{
    const int32 w = bitmap->getWidth(), h = bitmap->getHeight();
    // Besides having nothing to draw, a size of zero would leave the loops below stepping by 0
    // without end.
    if (w <= 0 || h <= 0) return;
    for (int32 y = area.top; y < area.bottom; y += h)
        for (int32 x = area.left; x < area.right; x += w)
        {
            // Tiles at the right and bottom edges are cut, not squeezed, because the source
            // rectangle takes the tile's size: a bitmap 50 wide over a width of 120 gives tiles of
            // 50, 50 and 20.
            const URect tile(x, y, std::min(x + w, area.right), std::min(y + h, area.bottom));
            if (tile.right < clip.left || tile.left > clip.right || tile.bottom < clip.top ||
                tile.top > clip.bottom)
                continue;
            port.drawBitmapRect(bitmap, URect(0, 0, tile.getWidth(), tile.getHeight()), tile, UBitmap::kDisabled);
        }
}

bool trackControlsSkinColor(const char* name, UColor& out)
{
    UScheme* scheme = UScheme::getDefault();
    return scheme && scheme->findColor(name, out);
}

bool trackControlsCanRun(const char8* category, const char8* name)
{
    GCommandManager& commands = GCommandManager::instance();
    // The command must exist and also be able to run now, so a menu built with this test reflects
    // the state at its opening.
    return commands.findCommand(category, name) &&
           commands.canExecuteCommand(category, name) == Veltraxon::kResultOk;
}

bool trackControlsIsTopLevel(MTrackEvent* track)
{
    MDataNode* node = track ? track->getParentNode() : nullptr;
    MRoot* root = node ? node->getRoot() : nullptr;
    // Only a track directly in the root's child node passes; one with any other parent node fails,
    // and an automation track fails even there.
    return root && node == root->getChildNode() && !track->isAutomationTrack();
}

} // namespace

PTrackControls::PTrackControls() : UView()
{
    readLineColor();
}

PTrackControls::PTrackControls(const Veltraxon::Rect& frame) : UView(frame)
{
    readLineColor();
    URect size;
    updateSizeRect(size);
}

PTrackControls::PTrackControls(UView* templateView) : UView(Veltraxon::Rect(0, 0, 10, 10))
{
    if (!templateView) return;
    const int32 width = templateView->getWidth(), height = templateView->getHeight();
    // The first repeated image that covers the template is the row's
    // background: drawn by the row, it follows the select and record states.
    CmArray images(4, 4);
    // The array only lists views that belong to the template's tree, so it must not own them.
    images.ownership = 0;
    templateView->findViewsOfClass("URepeatedImage", images, true);
    for (int32 i = 0; i < images.count(); ++i)
    {
        auto* image = static_cast<URepeatedImage*>(images.at(i));
        const URect& f = image->getFrameRect();
        if (f.getHeight() < height || f.getWidth() < width) continue;
        backgroundImage = image->getCurrent();
        // Held before the image view is released below, since that release may end the view and
        // its own hold on the bitmap.
        if (backgroundImage) backgroundImage->retain();
        if (UView* holder = image->getParent())
        {
            holder->removeView(image);
            image->releaseRef();
        }
        break;
    }
    readLineColor();
    URect size;
    updateSizeRect(size);
    if (getWidth() != width || getHeight() != height + 1)
    {
        // A template of 200 by 40 gives a frame of 201 by 41: without an entry the depth is 0 and
        // size.left is 1, so the content rectangle comes out as 200 by 40 again.
        const URect f(0, 0, width + size.left, height + 1);
        if (parent)
            parent->setChildFrame(this, f, false);
        else
            setFrameRect(f, false);
    }
    // The template is added only once the row has its frame, so growing from the initial 10 by 10
    // does not stretch it.
    templateView->setAttachment(kAttachAll);
    addView(templateView);
}

PTrackControls::~PTrackControls()
{
    if (backgroundImage) backgroundImage->release();
    if (entry)
    {
        // The controller is reached through the entry's track, so it has to be told before the
        // entry is let go.
        if (entry->getTrack()) detachFromController();
        entry->removeView(this);
        entry->releaseRef();
        entry = nullptr;
    }
}

void PTrackControls::readLineColor()
{
    UColor color;
    // A skin color of black counts as none, and the row then draws no separator lines.
    lineColorSet = trackControlsSkinColor("trackListLine", color) && !(color == UColor(UColor::kBlack));
    if (lineColorSet) lineColor = color;
}

void PTrackControls::setBackgroundImage(UBitmap* image)
{
    if (image == backgroundImage) return;
    if (image) image->retain();
    if (backgroundImage) backgroundImage->release();
    backgroundImage = image;
}

MTrackEvent* PTrackControls::getTrack() const
{
    return entry ? entry->getTrack() : nullptr;
}

int32 PTrackControls::getFolderDepth() const
{
    MTrackEvent* track = getTrack();
    return track ? MFolderTrack::getNestingDepth(track) : 0;
}

void PTrackControls::detachFromController()
{
    MTrackEvent* track = getTrack();
    CmObject* controller = track ? track->peekController() : nullptr;
    if (controller && controller->isA("PTrackController"))
        static_cast<PTrackController*>(controller)->detachView(this);
}

void PTrackControls::setEntry(PTrackListEntry* newEntry)
{
    if (newEntry == entry) return;
    // Clearing the entry also detaches the row from the controller, which must happen while entry
    // still leads to the track.
    if (!newEntry && entry && entry->getTrack()) detachFromController();
    // The new entry is held before the old one is let go, in case the old one's end would take the
    // new one's last reference with it.
    if (newEntry) newEntry->retain();
    if (entry) entry->releaseRef();
    entry = newEntry;
}

URect& PTrackControls::updateSizeRect(URect& out)
{
    out = URect(1, 0, frame.getWidth(), frame.getHeight() - 1);
    // A frame of 201 by 41 two folders deep gives a content of 23, 0, 201, 40: 1 plus 2 times 11
    // at the left, and the bottom pixel row left out for the line.
    out.left += kIndentPerLevel * getFolderDepth();
    contentRect = out;
    return out;
}

void PTrackControls::refreshIndent()
{
    // Copied because updateSizeRect() overwrites contentRect, while the comparison and onSize()
    // both need the old rectangle.
    const URect before = contentRect;
    URect after;
    updateSizeRect(after);
    if (after == before) return;
    onSize(before);
    invalidate();
}

bool PTrackControls::draw(const Veltraxon::Rect& update)
{
    UView::draw(update);
    return true;
}

bool PTrackControls::onMouseDown(const Veltraxon::Point& where)
{
    return UView::onMouseDown(where);
}

bool PTrackControls::drawBackground(const Veltraxon::Rect& area)
{
    // The background covers the whole frame, the indentation and the bottom
    // line outside the content included: it is drawn through the parent's
    // port, in the parent's coordinates (a row without a parent through its
    // own, offset to its frame).
    const int32 width = frame.getWidth(), height = frame.getHeight();
    const int32 depth = getFolderDepth();
    URect rect(1, 0, width, height);
    // Two levels give 22, one less than the content's left edge of 23, and that free column
    // carries the vertical line. At depth 0 the background begins at 1 and there is no vertical
    // line.
    if (depth > 0) rect.left = kIndentPerLevel * depth;
    UView* host = parent ? parent : this;
    // What follows is computed in frame coordinates and shifted by these offsets. Without a parent
    // the port starts at the content, so with a content left of 23 the frame's x of 0 becomes -23.
    const int32 ox = parent ? frame.left : -contentRect.left, oy = parent ? frame.top : -contentRect.top;
    auto place = [ox, oy](URect r)
    {
        r.offset(Veltraxon::Point(ox, oy));
        return r;
    };
    auto at = [ox, oy](int32 x, int32 y) { return Veltraxon::Point(x + ox, y + oy); };
    UDrawPort port(host);
    // The whole frame: the area handed down stops at the content, which
    // leaves out the indentation and the bottom line.
    (void)area;
    const URect clip = place(URect(0, 0, width, height));
    port.setClipRect(clip);
    if (backgroundImage)
    {
        if (depth > 0)
            if (UBitmap* indent = trackControlsSkinBitmap("bmTrackBackIndent"))
                UBitmap::tileBoth(port, indent, place(URect(0, 0, rect.left, height)), clip);
        MTrackEvent* track = getTrack();
        UBitmap* image = nullptr;
        bool dimmed = false;
        // Record comes before selection, so an armed track keeps the record picture when it is
        // selected. Where the skin lacks a picture the choice falls through, from record to
        // selection and from there to the row's own image.
        if (track && track->isRecordArmed()) image = trackControlsSkinBitmap("bmTrackBackRecord");
        if (!image && track && track->isSelected())
        {
            image = trackControlsSkinBitmap("bmTrackBackSelect");
            // A disabled track stays recognisable when selected: its own
            // picture shows through the greyed selection.
            dimmed = image && !track->isTrackEnabled();
        }
        if (!image) image = backgroundImage;
        if (dimmed)
        {
            UBitmap::tileBoth(port, backgroundImage, place(rect), clip);
            trackControlsTileGreyed(port, image, place(rect), clip);
        }
        else
            UBitmap::tileBoth(port, image, place(rect), clip);
    }
    else
    {
        port.setBrush(backgroundBrush);
        port.fillRect(place(rect));
    }
    if (lineColorSet)
    {
        UPen pen(lineColor);
        port.setPen(pen);
        if (depth > 0)
        {
            port.moveTo(at(rect.left, 0));
            port.lineTo(at(rect.left, height - 1));
            port.lineTo(at(width, height - 1));
        }
        else
        {
            port.moveTo(at(rect.left, height - 1));
            port.lineTo(at(width, height - 1));
        }
    }
    return true;
}

bool PTrackControls::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu")) return contextMenu(message);
    if (message.isMessage("MenuSelect"))
    {
        const int64 tag = message.getInt("Tag");
        if (tag == kSelectAllEventsTag)
        {
            FMessage command("Interpret");
            auto* action = new GAction("Edit", "Select All on Tracks");
            // The entry goes along only when its track is not selected; for a selected track the
            // action names no entry.
            if (entry && entry->getTrack() && !entry->getTrack()->isSelected())
                action->setObject("TrackListEntry", entry, 0);
            command.setObject("Action", action, 1);
            GCommandManager::dispatch(command);
            return GCommandManager::answer(message, 1);
        }
        if (tag == kToggleTrackListTag) return GCommandManager::answer(message, toggleTrackList() ? 1 : -1);
    }
    return UView::notify(message);
}

bool PTrackControls::contextMenu(FMessage& message)
{
    CmObject* object = message.getObject("Menu");
    MTrackEvent* track = getTrack();
    // A track also proves that entry is set, so entry->getList() below needs no test of its own.
    if (!object || !object->isA("UMenu") || !track) return GCommandManager::answer(message, -1);
    auto* menu = static_cast<UMenu*>(object);
    PTrackList* list = entry->getList();
    PTrackListCollection* collection = list ? list->getCollection() : nullptr;
    // A menu opened on an unselected track makes it the sole selection, across the whole
    // collection when there is one; on a selected track a multiple selection stays as it is. This
    // comes first because the toggle item below looks at the first selected entry.
    if (!track->isSelected())
    {
        if (collection)
            collection->deselectAll();
        else if (list)
            list->deselectAll();
        if (list) list->setEntrySelected(entry, true);
    }
    menu->addCommandItem(trackControlsSelectAllEvents.getText(), kSelectAllEventsTag, this);
    if (trackControlsCanRun("Project", "Duplicate Tracks"))
        menu->addCommand("Project", "Duplicate Tracks", trackControlsDuplicateTracks.getText());
    if (trackControlsCanRun("Project", "Remove Track"))
        menu->addCommand("Project", "Remove Track", trackControlsRemoveSelectedTracks.getText());
    // Needs at least two track lists. Only the first selected entry is tested here;
    // toggleTrackList() tests each track again and passes over those not at top level.
    if (collection && collection->countTrackLists() > 1 && list)
    {
        PTrackListEntry* first = list->firstSelectedEntry();
        if (first && trackControlsIsTopLevel(first->getTrack()))
            menu->addCommandItem(trackControlsToggleTrackList.getText(), kToggleTrackListTag, this);
    }
    if (track->getAutomationNode())
    {
        menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
        for (const char8* name : {"Show Automation", "Hide Automation"})
            if (trackControlsCanRun("Automation", name))
            {
                const UTranslatedString text(name);
                menu->addCommand("Automation", name, text.getText());
            }
        // Added without the test its neighbours get, so it is there whenever the track has an
        // automation node.
        menu->addCommand("Automation", "Show Used Automation (Selected Tracks)");
        for (const char8* name : {"Show All Used Automation", "Hide All Automation"})
            if (trackControlsCanRun("Automation", name)) menu->addCommand("Automation", name);
    }
    return GCommandManager::answer(message, 2);
}

bool PTrackControls::toggleTrackList()
{
    PTrackList* list = entry ? entry->getList() : nullptr;
    if (!list) return false;
    bool changed = false;
    MRoot* root = nullptr;
    for (int32 i = 0; i < list->count(); ++i)
    {
        MTrackEvent* track = list->entryAt(i)->getTrack();
        if (!track || !track->isSelected() || !trackControlsIsTopLevel(track)) continue;
        MEvent::IDList& attributes = *track;
        int64 id = 0;
        // A missing attribute and a stored 0 mean the same. Each track flips on its own: selected
        // tracks with none, 1 and 0 end up with 1, none and 1.
        if (!attributes.getInt(kTrackControlsListId, id) || id == 0)
            attributes.setInt(kTrackControlsListId, 1);
        else
            attributes.removeAttribute(kTrackControlsListId);
        root = track->getParentNode() ? track->getParentNode()->getRoot() : nullptr;
        changed = true;
    }
    // The node is told once, however many tracks flipped. When none did nothing is sent, yet the
    // answer is still true, as only a missing list counts as failure.
    if (changed && root)
        if (MDataNode* node = root->getChildNode())
        {
            node->setFlags(MDataNode::kChangeMembers);
            node->changed(1);
        }
    return true;
}

namespace
{

void trackControlsFillColor(UDrawDevice& port, const Veltraxon::Rect& rect, const UColor& color)
{
    port.setBrush(UBrush(color));
    port.fillRect(rect);
}

} // namespace

int32 PTrackControls::paintMeter(int32 state, UDrawDevice& port, const Veltraxon::Rect& rect)
{
    if (state == 1)
    {
        trackControlsFillColor(port, rect, PTrackViewColors::meter(PTrackViewColors::kMeterFore));
        return state;
    }
    if (state == 0)
    {
        port.setBrush(UBrush(UColor::kBlack));
        port.fillRect(rect);
        return state;
    }
    // State 3 paints nothing and answers 2.
    return state - 1;
}

int32 PTrackControls::paintMeterWithBack(int32 state, UDrawDevice& port, const Veltraxon::Rect& rect)
{
    if (state == 1)
    {
        trackControlsFillColor(port, rect, PTrackViewColors::meter(PTrackViewColors::kMeterFore));
        return state;
    }
    if (state == 0)
    {
        trackControlsFillColor(port, rect, PTrackViewColors::meter(PTrackViewColors::kMeterBack));
        return state;
    }
    return state - 1;
}

void PTrackControls::drawMeterPart(int32 part, UBarScale* /*scale*/, UDrawPort& port, const URect& rect)
{
    // This form has no result, so the painter's answer is dropped and a part other than 0 or 1
    // simply draws nothing.
    paintMeter(part, port, rect);
}

void PTrackControls::drawMeterPartWithBack(int32 part, UBarScale* /*scale*/, UDrawPort& port,
                                           const URect& rect)
{
    paintMeterWithBack(part, port, rect);
}

// ---------------------------------------------------------------------------
// PTrackControlsFactory

namespace
{

CmObject* trackControlsCreateFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    // A context that is not a track still gets a factory, with a null track and hence no
    // controller.
    auto* object = dynamic_cast<CmObject*>(context);
    return new PTrackControlsFactory(object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object)
                                                                          : nullptr);
}

} // namespace

PTrackControlsFactory::PTrackControlsFactory(MTrackEvent* forTrack) : track(forTrack)
{
    // The reference obtained here is the one the destructor releases.
    if (track) controller = track->getController();
}

PTrackControlsFactory::~PTrackControlsFactory()
{
    if (trackView) trackView->releaseRef();
    if (controller) controller->releaseRef();
}

Veltraxon::IEditUnit* PTrackControlsFactory::createView(int32 index, MContext* parent)
{
    if (index != 0) return nullptr;
    // The parent counts only in the call that makes the view; later calls return that same view
    // whatever parent they pass. The reference from new stays with the factory, and the one added
    // below is the caller's.
    if (!trackView) trackView = new PTrackView(track, parent);
    trackView->addRef();
    return trackView;
}

UView* PTrackControlsFactory::getView()
{
    // Makes nothing itself: the answer is null until createView() has run for index 0.
    if (trackView) trackView->retain();
    return trackView;
}

UView* PTrackControlsFactory::buildRow(const char* name, CmObject* controller)
{
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    if (!name || !description || !description->findTemplate(name)) return nullptr;
    IController* face = nullptr;
    // An object without the interface is no failure, as the template is then built with a null
    // face. The pointer is cleared in case the failed query left something in it.
    if (controller &&
        controller->queryInterface(IController::iid, reinterpret_cast<void**>(&face)) != Veltraxon::kResultOk)
        face = nullptr;
    UView* content = wizard->createView(name, face);
    if (face) face->release();
    return content ? new PTrackControls(content) : nullptr;
}

UView* PTrackControlsFactory::createControls()
{
    return buildRow(kTemplateName, controller);
}

void PTrackControlsFactory::install()
{
    EditUnitFactory::setRowBuilder(buildRow);
    static bool installed = false;
    // The flag stays false while there is no registry or the registration fails, so a later call
    // tries again. The row builder above is set on every call.
    if (installed) return;
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        installed = registry->registerComponent(EditUnitFactory::kCategory, "MTrackEvent", 0x7FFFFFFF,
                                                trackControlsCreateFactory);
}

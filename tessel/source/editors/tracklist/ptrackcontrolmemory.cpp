/*
 * Puts one switch at the bottom of a small view and turns a press of it into a popup menu of track
 * zoom presets. The switch writes to switchValue, which reports to this view as its controller;
 * update() then opens the menu and sets the value back to 0. The menu's items target the view, so
 * a choice comes back through notify() to select(), which sends a Zoom action to the track list or
 * flips its height snapping.
 */
#include "editors/tracklist/ptrackcontrolmemory.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/uswitch.h"
#include "gui/controls/uupdownbox.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"

namespace
{

// Tags 1234 to 1244, in the order of their numbers.
constexpr const char8* kTrackControlMemoryNames[] = {
    "Zoom Tracks 1 Row",   "Zoom Tracks 2 Rows", "Zoom Tracks 3 Rows", "Zoom Tracks 4 Rows",
    "Zoom Tracks N Rows",  "Zoom 4 Tracks",      "Zoom 8 Tracks",      "Zoom N Tracks",
    "Zoom Tracks Minimal", "Zoom Tracks Full",   "Snap Track Heights"};
// The order the menu shows them in.
constexpr int32 kTrackControlMemoryOrder[] = {1234, 1235, 1236, 1237, 1238, 1243, 1239, 1240, 1241, 1242};

constexpr int32 kTrackControlMemoryUpDownStyle = 8;

} // namespace

PTrackControlMemory::PTrackControlMemory(const Veltraxon::Rect& frame, PTrackList* trackList)
    : UView(frame), list(trackList), switchValue(new UIntValue(0, 1))
{
    switchValue->setController(this, 0, false);
    const int32 width = getWidth(), height = getHeight();
    UIDescription* description = UIWizard::instance()->peekDescription();
    // The node is looked up first because getBitmap() answers an unknown name with an empty
    // bitmap, not null, and the up-down box below would then not be chosen.
    UBitmap* bitmap = description && description->findBitmapNode("bmTrackControlOptions")
                          ? UBitmap::getBitmap("bmTrackControlOptions")
                          : nullptr;
    if (bitmap)
    {
        // Two frames, off above on: the switch is one frame high.
        const int32 frameHeight = bitmap->getHeight() / 2;
        // With a bitmap 40 high in a view 100 high, the switch spans 80 to 100, along the bottom
        // edge.
        control = new USwitch(URect(0, height - frameHeight, width, height), switchValue, bitmap, 0);
    }
    else
        control = new UUpDownBox(URect(0, height - width, width, height), kTrackControlMemoryUpDownStyle,
                                 switchValue, nullptr);
    control->setAttachment(kAttachTop | kAttachRight | kAttachBottom);
    addView(control);
}

PTrackControlMemory::~PTrackControlMemory()
{
    // Unregistered before the release: if something else still holds the value, a later change
    // must not reach a view that is gone.
    switchValue->setController(nullptr, 0, false);
    switchValue->releaseRef();
}

const char8* PTrackControlMemory::zoomNameOf(int32 tag)
{
    // Tag 1236 gives index 2, "Zoom Tracks 3 Rows". The snap tag 1244 has a name in the table but
    // lies outside this range, and select() relies on the null to tell it from a preset.
    return tag >= kFirstZoomTag && tag <= kLastZoomTag ? kTrackControlMemoryNames[tag - kFirstZoomTag]
                                                       : nullptr;
}

bool PTrackControlMemory::draw(const Veltraxon::Rect& update)
{
    if (UScheme* scheme = UScheme::getDefault())
    {
        UDrawPort port(this);
        port.setBrush(scheme->getBrush(0));
        URect all;
        getLocalRect(all);
        port.fillRect(all);
    }
    return UView::draw(update);
}

UMenu* PTrackControlMemory::createMenu()
{
    auto* menu = new UMenu;
    for (int32 tag : kTrackControlMemoryOrder)
    {
        const UTranslatedString title(zoomNameOf(tag));
        menu->addCommandItem(title.getText(), tag, this);
    }
    menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
    const UTranslatedString snap(kTrackControlMemoryNames[kSnapTag - kFirstZoomTag]);
    // The check mark shows the state at this moment, so the menu has to be made anew for each
    // opening, as openMenu() does.
    if (UCommandMenuItem* item = menu->addCommandItem(snap.getText(), kSnapTag, this))
        item->setChecked(list && list->isSnapped());
    return menu;
}

void PTrackControlMemory::openMenu()
{
    UMenu* menu = createMenu();
    Veltraxon::Point corner(0, getHeight());
    localToGlobal(corner);
    menu->popup(UPoint(corner), -1, nullptr, UMenu::kNoInitialTag, nullptr);
    menu->releaseRef();
}

void PTrackControlMemory::update(CmObject* sender, int32 message)
{
    if (sender == switchValue)
    {
        // Setting the value back to 0 below can lead in here again; the zero value and the opening
        // flag both keep a second menu from opening.
        if (switchValue->getValue() != 0 && !opening)
        {
            opening = true;
            openMenu();
            switchValue->setValue(0);
            opening = false;
        }
        return;
    }
    UView::update(sender, message);
}

bool PTrackControlMemory::select(int32 tag)
{
    if (!list) return false;
    if (const char8* name = zoomNameOf(tag))
    {
        FMessage message("Interpret");
        message.setObject("Action", new GAction("Zoom", name), 1);
        list->notify(message);
        return true;
    }
    if (tag != kSnapTag) return false;
    // The new state comes from this view's own list and is written to the whole collection, so
    // lists that differed end up alike: with this one off and another on, both are on afterwards.
    const bool snapped = !list->isSnapped();
    PTrackListCollection* collection = list->getCollection();
    if (!collection)
    {
        list->setSnapped(snapped);
        return true;
    }
    for (int32 i = 0; i < collection->countTrackLists(); ++i)
        if (PTrackList* each = collection->getTrackListAt(i)) each->setSnapped(snapped);
    return true;
}

bool PTrackControlMemory::notify(FMessage& message)
{
    if (message.isMessage("MenuSelect"))
    {
        const int32 tag = int32(message.getInt("Tag"));
        if (select(tag)) return GCommandManager::answer(message, 1);
    }
    return UView::notify(message);
}

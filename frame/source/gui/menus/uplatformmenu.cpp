/*
 * Creates the platform menu for a menu or menu bar and supplies the headless kind, which plays a
 * system menu in memory. A replaceable factory decides the kind; with none installed, the
 * recording menu is used. Each recording menu mirrors its own entries in rows, while the log, the
 * queued choice, the pop-up count and the last point are shared between them, so calls on several
 * menus read as one sequence. A choice queued before a pop-up wins over the runner and is used up
 * by that pop-up.
 */
#include "gui/menus/uplatformmenu.h"

#include "base/containers/fidset.h"
#include "gui/controller/ucontroller.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "gui/graphics/urect.h"
#include "gui/menus/uapplicationmenu.h"
#include "gui/menus/umenubar.h"
#include "gui/windows/udesktop.h"

#include <cstdio>
#include <utility>

namespace
{

UPlatformMenu::Factory installedFactory = nullptr;

struct GlyphPair
{
    int32 virtualKey;
    int32 glyph;
};

// Virtual keys without a character and the menu glyph they show, searched
// in order; F1 to F12 follow.
constexpr GlyphPair kGlyphs[] = {{2, 0x02},  {19, 0x04}, {7, 0x09},  {22, 0x0A}, {4, 0x0B},
                                 {6, 0x1B},  {3, 0x1C},  {15, 0x62}, {11, 0x64}, {13, 0x65},
                                 {23, 0x67}, {12, 0x68}, {14, 0x6A}, {16, 0x6B}};

// Converts a copy, so the caller's string keeps its own form. A null text8 becomes "", because a
// std::string must not be built from a null pointer.
std::string narrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

struct RecordingState
{
    std::vector<std::string> log;
    // Kept apart from nextChoice because null is a valid queued answer: without the flag, a queued
    // cancel would look like nothing queued and the runner would be asked.
    bool choicePending = false;
    UMenuItem* nextChoice = nullptr;
    UPoint lastPoint;
    int32 popups = 0;
};

// A function-local static is built on first use, so a menu created during static initialisation
// still finds the state ready.
RecordingState& recording()
{
    static RecordingState state;
    return state;
}

// Menu ids of the recording menus, as the system hands them out: from 10 up.
FIDSet& menuIds()
{
    static FIDSet pool(10, 256);
    return pool;
}

} // namespace

// The type check comes before the factory, so an installed factory is only called with a non-null
// UMenu or UMenuBar. Its answer is returned as it is, null included.
UPlatformMenu* UPlatformMenu::create(CmObject* object)
{
    if (!object || !(object->isA("UMenu") || object->isA("UMenuBar"))) return nullptr;
    if (installedFactory) return installedFactory(object);
    return new URecordingPlatformMenu(object);
}

QUIVRA_SEAM(uPlatformMenuSetFactorySeam, "UPlatformMenu::setFactory", "frame_gui");

// The previous factory is handed back so that a caller can put it in again afterwards. The seam is
// told on each call whether a factory is now in place.
UPlatformMenu::Factory UPlatformMenu::setFactory(Factory factory)
{
    uPlatformMenuSetFactorySeam.setInstalled(factory != nullptr);
    return std::exchange(installedFactory, factory);
}

int32 UPlatformMenu::keyGlyph(int32 virtualKey)
{
    for (const GlyphPair& pair : kGlyphs)
        if (pair.virtualKey == virtualKey) return pair.glyph;
    // The twelve function keys map to consecutive glyphs: 40 gives 0x6F, 45 gives 0x74 and 51
    // gives 0x7A.
    if (virtualKey >= 40 && virtualKey <= 51) return 0x6F + (virtualKey - 40);
    return 0;
}

int32 UPlatformMenu::menuModifiers(int32 keyModifiers)
{
    int32 bits = 0;
    if (keyModifiers & UKeyCode::kShift) bits |= 1;
    if (keyModifiers & UKeyCode::kOption) bits |= 2;
    if (keyModifiers & UKeyCode::kControl) bits |= 4;
    // The command bit is inverted: shift with command gives 1, shift alone gives 1 + 8 = 9, and no
    // modifier at all gives 8.
    if (!(keyModifiers & UKeyCode::kCommand)) bits |= 8;
    return bits;
}

Veltraxon::String UPlatformMenu::keyText(const UKeyCode& key)
{
    Veltraxon::String text;
    text.toWideString();
    if (key.isEmpty()) return text;
    UKeyCode shown = key;
    // A character takes precedence over a virtual key: it is shown in upper case and the virtual
    // key is cleared in the local copy. Only a key without a character needs a glyph to be shown.
    if (shown.character)
    {
        shown.character = Veltraxon::String::toUpper(shown.character);
        shown.virtualKey = 0;
    }
    else if (keyGlyph(shown.virtualKey) == 0)
        return text;
    shown.toString(text, true);
    return text;
}

UPoint UPlatformMenu::placePopup(const UPoint& where, int32 height)
{
    URect area;
    if (!UDesktop::getMonitorRect(UDesktop::getMonitorAt(where), area, false)) area = UDesktop::getWorkArea();
    // For an area 600 high with its top at 0, a pop-up of 200 moves the bottom to 394, so a click
    // at 500 is pulled up. The test is strict: a height of 594 needs exactly 600, does not pass,
    // and the bottom moves by 72 to 528.
    if (height + 6 < area.getHeight())
        area.bottom -= height + 6;
    else
        area.bottom -= 72;
    UPoint placed = where;
    placed.bound(area);
    return placed;
}

// URecordingPlatformMenu --------------------------------------------------------------

URecordingPlatformMenu::URecordingPlatformMenu(CmObject* object)
{
    if (object && object->isA("UMenuBar"))
    {
        bar = static_cast<UMenuBar*>(object);
        // Logged before the build, so that whatever the build records follows this line. A bar
        // takes no menu id; its menuId stays 0.
        record("create bar");
        UApplicationMenu::build(*bar);
        return;
    }
    menu = static_cast<UMenu*>(object);
    menuId = menuIds().newId();
    record("create " + narrow(menu->getTitle()));
}

URecordingPlatformMenu::~URecordingPlatformMenu()
{
    // Reads the title from the menu itself, so the UMenu must outlive its platform menu. The id
    // goes back to the pool for reuse; the 0 of a bar is skipped.
    record(bar ? "delete bar" : "delete " + narrow(menu->getTitle()));
    if (menuId > 0) menuIds().freeId(menuId);
}

std::vector<std::string>& URecordingPlatformMenu::log()
{
    return recording().log;
}

void URecordingPlatformMenu::chooseNext(UMenuItem* entry)
{
    recording().choicePending = true;
    recording().nextChoice = entry;
}

const UPoint& URecordingPlatformMenu::lastPopupPoint()
{
    return recording().lastPoint;
}

int32 URecordingPlatformMenu::popupCount()
{
    return recording().popups;
}

void URecordingPlatformMenu::record(const std::string& line)
{
    recording().log.push_back(line);
}

int32 URecordingPlatformMenu::rowOf(const UMenuItem* entry) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].entry == entry) return static_cast<int32>(i);
    return -1;
}

bool URecordingPlatformMenu::attachToWindow(UWindow*)
{
    record("attach");
    return true;
}

void URecordingPlatformMenu::redrawBar(UWindow*)
{
    if (bar) record("redraw bar");
}

void URecordingPlatformMenu::enableScreenUpdates(bool on)
{
    record(on ? "screen updates on" : "screen updates off");
}

void URecordingPlatformMenu::refreshEnabled(UMenu* refreshed)
{
    if (!refreshed) return;
    record("refresh " + narrow(refreshed->getTitle()));
    // Updates go to the platform menu of the menu passed in, which need not be this object.
    // Entries that are not attached have no row to update and are skipped.
    for (int32 i = 0; i < refreshed->getItemCount(); ++i)
        if (UCommandMenuItem* item = refreshed->getItem(i); item->isAttached())
            if (UPlatformMenu* owner = refreshed->getPlatformMenu())
                owner->updateItem(item, UMenuItem::kAspectEnabled);
    if (refreshed->getParent() && refreshed->getParent()->isA("UMenuBar"))
    {
        auto* owner = static_cast<UMenuBar*>(refreshed->getParent());
        if (UPlatformMenu* platform = owner->getPlatformMenu()) platform->redrawBar(owner->getOwnerWindow());
    }
}

bool URecordingPlatformMenu::insertItem(UMenuItem* entry, int32 position, UMenu* before)
{
    if (!entry) return false;
    // A bar takes only entries whose submenu already has a platform menu, so that one must be
    // created first. A refusal leaves neither a row nor a log line.
    if (bar && !(entry->getSubMenu() && entry->getSubMenu()->getPlatformMenu())) return false;
    Row row;
    row.entry = entry;
    row.title = entry->getTitle();
    row.separator = entry->isSeparator();
    row.enabled = entry->isEnabled();
    row.checked = entry->isChecked();
    UKeyCode key;
    if (entry->getKeyCode(key)) row.keyText = keyText(key);
    // A `before` found among the rows overrides the position; one that is not found leaves it
    // unchanged. With three rows, position -1 and position 7 both end up as 3, which appends.
    int32 at = position < 0 ? static_cast<int32>(rows.size()) : position;
    if (before)
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].entry == before) at = static_cast<int32>(i);
    if (at > static_cast<int32>(rows.size())) at = static_cast<int32>(rows.size());
    rows.insert(rows.begin() + at, row);
    record("insert " + narrow(entry->getTitle()) + " at " + std::to_string(at));
    return true;
}

bool URecordingPlatformMenu::removeItem(UMenuItem* entry, int32 position)
{
    record("remove " + narrow(entry ? entry->getTitle() : Veltraxon::String()) + " at " +
           std::to_string(position));
    // The row is found by its entry, and the position is only logged. An entry without a row
    // changes nothing and still answers true.
    if (const int32 row = rowOf(entry); row >= 0) rows.erase(rows.begin() + row);
    return true;
}

UMenuItem* URecordingPlatformMenu::popup(UMenu* shown, const UPoint* where)
{
    RecordingState& state = recording();
    state.popups++;
    state.lastPoint = where ? *where : UPoint();
    record("popup " + narrow(shown ? shown->getTitle() : Veltraxon::String()) + " at " +
           std::to_string(state.lastPoint.x) + "," + std::to_string(state.lastPoint.y));
    UMenuItem* chosen = nullptr;
    if (state.choicePending)
    {
        // The flag and the entry are cleared together, so the choice serves one pop-up and the
        // next one asks the runner again.
        state.choicePending = false;
        chosen = std::exchange(state.nextChoice, nullptr);
    }
    else if (const UMenu::PopupRunner& runner = UMenu::getPopupRunner(); runner && shown)
    {
        // A negative answer is the user cancelling.
        const int32 tag = runner(*shown, state.lastPoint);
        if (tag >= 0) chosen = shown->findItem(tag);
    }
    // The pop-up has ended: the arrow is back and no menu is tracked.
    UController& controller = UController::instance();
    controller.setCursor(-1, nullptr);
    controller.setMenuTracking(false);
    return chosen;
}

void URecordingPlatformMenu::setInitialItem(UMenuItem* entry, int32 position)
{
    record("initial " + narrow(entry ? entry->getTitle() : Veltraxon::String()) + " at " +
           std::to_string(position));
}

bool URecordingPlatformMenu::setModal(bool modal)
{
    // A plain menu has nothing to switch and answers true without a log line. For a bar the sense
    // turns round: modal on disables the standard entries.
    if (!bar) return true;
    record(modal ? "modal on" : "modal off");
    UApplicationMenu::setStandardEnabled(*bar, !modal);
    return true;
}

bool URecordingPlatformMenu::updateItem(UMenuItem* entry, int32 aspect)
{
    if (!entry) return false;
    if (aspect < 0 || aspect > 5) return false;
    record("update " + narrow(entry->getTitle()) + " " + std::to_string(aspect));
    // In a bar, only an entry that is its own submenu goes on to the row update; others are logged
    // and answered true.
    if (bar && entry->getSubMenu() != entry) return true;
    // Only the aspect named is read again from the entry, so the row's other fields keep their
    // earlier values. An entry without a row still answers true.
    if (const int32 row = rowOf(entry); row >= 0)
    {
        Row& shown = rows[static_cast<size_t>(row)];
        switch (aspect)
        {
        case UMenuItem::kAspectTitle:
            shown.title = entry->getTitle();
            shown.separator = entry->isSeparator();
            break;
        case UMenuItem::kAspectEnabled:
            shown.enabled = entry->isEnabled();
            break;
        case UMenuItem::kAspectChecked:
            shown.checked = entry->isChecked();
            break;
        case UMenuItem::kAspectKeyCode:
        {
            UKeyCode key;
            shown.keyText = entry->getKeyCode(key) ? keyText(key) : Veltraxon::String();
            break;
        }
        case UMenuItem::kAspectHidden:
            shown.hidden = entry->isHidden();
            break;
        default:
            break;
        }
    }
    return true;
}

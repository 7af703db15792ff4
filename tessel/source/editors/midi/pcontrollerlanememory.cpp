/*
 * Puts a button at the right edge of a view and opens a menu from it that stores, recalls and
 * organizes controller lane setups. A press changes the button's value, which calls back into the
 * view; the view then builds the menu and shows it. Fixed entries return as messages carrying a
 * tag, while presets go through a preset value that uses this view as its storage. Both routes end
 * in the editor, which captures or applies the setup, and without an editor they change no lanes.
 */
#include "editors/midi/pcontrollerlanememory.h"

#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/midi/mmidieditcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/uoptiontoggle.h"
#include "gui/controls/uswitch.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/uorganizepresetsdialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "midi/setup/pcontrollerlanesetup.h"

#include <algorithm>

namespace
{

constexpr int32 kLaneMemorySwitchStyle = USwitchBase::kButton;
constexpr int32 kLaneMemoryToggleStyle = 72;

const UTranslatedString strLaneMemoryAdd(u"Add");
const UTranslatedString strLaneMemoryOrganize(u"Organize...");
const UTranslatedString strLaneMemoryNoLanes(u"No Controller Lanes");
const UTranslatedString strLaneMemoryVelocityOnly(u"Velocity Only");
const UTranslatedString strLaneMemoryUsedControllers(u"Show Used Controllers");

} // namespace

PControllerLaneMemory::PControllerLaneMemory(const Veltraxon::Rect& frame, MMidiEditController* owner,
                                             const char8* bitmapName)
    : UView(frame), editor(owner), buttonValue(new UValue)
{
    // The list is created if it does not exist yet, so the preset value has one to work on from
    // the start.
    FPresetList* list = FPresetPool::instance().findList(kPresetListName, FPresetPool::kCreate);
    presetValue = new UPresetListValue(editor, list, static_cast<Veltraxon::IPresetStorage*>(this));

    buttonValue->setController(this, 0, false);
    const int32 width = getWidth(), height = getHeight();
    const char8* name = bitmapName ? bitmapName : kDefaultBitmap;
    UIDescription* description = UIWizard::instance()->peekDescription();
    // The bitmap is requested only when the description has a node of that name; otherwise the
    // button falls back to the plain toggle.
    UBitmap* bitmap = description && description->findBitmapNode(name) ? UBitmap::getBitmap(name) : nullptr;
    if (bitmap)
    {
        auto* bitmapButton = new USwitch(URect(0, 0, width, height), buttonValue, bitmap, kLaneMemorySwitchStyle);
        // Right-aligned at the bitmap's own width: a view 60 wide with a bitmap of 18 starts the
        // button at 42, and a bitmap wider than the view starts it at 0.
        const int32 left = std::max(0, width - bitmap->getWidth());
        bitmapButton->setFrameRect(URect(left, 0, width, height), false);
        button = bitmapButton;
    }
    else
    {
        const int32 left = std::max(0, width - height);
        button = new UOptionToggle(URect(left, 0, width, height), kLaneMemoryToggleStyle, buttonValue, nullptr, 0);
        // The toggle sizes itself to a text it does not have: keep the square.
        button->setFrameRect(URect(left, 0, width, height), false);
    }
    // Tied to the right edge but not the left, so the button keeps its width and moves along when
    // the view is resized.
    button->setAttachment(kAttachTop | kAttachRight | kAttachBottom);
    addView(button);
    GCommandManager::instance().addHandler(this);
}

// Undoes the constructor's registrations. The value loses its controller before the reference is
// given up, so another holder of the value cannot call back into a destroyed view.
PControllerLaneMemory::~PControllerLaneMemory()
{
    presetValue->releaseRef();
    GCommandManager::instance().removeHandler(this);
    buttonValue->setController(nullptr, 0, false);
    buttonValue->releaseRef();
}

tresult PControllerLaneMemory::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The caller receives its own reference and has to release it.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return UView::queryInterface(iid, obj);
}

FPresetList* PControllerLaneMemory::getPresetList() const
{
    return presetValue->getList();
}

bool PControllerLaneMemory::draw(const Veltraxon::Rect& update)
{
    // The background goes down first, since the base class draws afterwards on top of it. The
    // inner scope ends the port before that call.
    if (UScheme* scheme = UScheme::getDefault())
    {
        UDrawPort port(this);
        port.setBrush(scheme->getBrush(0));
        port.fillRect(URect(update));
    }
    return UView::draw(update);
}

CmObject* PControllerLaneMemory::createPresetObject(CmObject* /*context*/)
{
    return editor ? editor->captureLaneSetup() : nullptr;
}

bool PControllerLaneMemory::applyPresetObject(CmObject* /*context*/, CmObject* presetObject)
{
    // The class check guards the cast below; an object of another kind is refused and the lanes
    // stay as they are.
    if (!editor || !presetObject || !presetObject->isA("PControllerLaneSetup")) return false;
    editor->applyLaneSetup(*static_cast<PControllerLaneSetup*>(presetObject));
    return true;
}

// The caller owns the returned menu and must release it, as openMenu does. Fixed entries name this
// view as their target, so their tags must match the cases in notify.
UMenu* PControllerLaneMemory::createMenu()
{
    // No preset shows as chosen, and choosing the last one again applies it.
    presetValue->enableNotify(false);
    // Notifications are off just for this reset, so it is not taken for a user's choice; they must
    // be on again before the menu is used.
    presetValue->setValue(UPresetListValue::kNoPreset);
    presetValue->enableNotify(true);
    UMenu* menu = presetValue->createMenu();
    // The separator is added only below existing entries, so an empty preset list does not leave
    // one at the top.
    if (menu->getItemCount() > 0) menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    menu->addCommandItem(strLaneMemoryNoLanes.getText(), kNoLanesTag, this);
    menu->addCommandItem(strLaneMemoryVelocityOnly.getText(), kVelocityOnlyTag, this);
    menu->addCommandItem(strLaneMemoryUsedControllers.getText(), kUsedControllersTag, this);
    menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    menu->addCommandItem(strLaneMemoryAdd.getText(), kAddTag, this);
    menu->addCommandItem(strLaneMemoryOrganize.getText(), kOrganizeTag, this);
    return menu;
}

void PControllerLaneMemory::openMenu()
{
    UMenu* menu = createMenu();
    // The lower left corner of the whole view, not of the button, converted because the popup is
    // placed in global coordinates.
    Veltraxon::Point corner(0, getHeight());
    localToGlobal(corner);
    menu->popup(UPoint(corner), -1, nullptr, UMenu::kNoInitialTag, nullptr);
    menu->releaseRef();
}

void PControllerLaneMemory::update(CmObject* sender, int32 code)
{
    if (sender == buttonValue)
    {
        // Setting the value back to 0 below can lead here again; both the zero test and the flag
        // stop that from opening a second menu.
        if (buttonValue->getValue() != 0 && !opening)
        {
            opening = true;
            // A menu choice may close the editor's window.
            retain();
            openMenu();
            // Without this reset the button would stay on and the next press would not bring a
            // fresh change to non-zero.
            buttonValue->setValue(0);
            opening = false;
            // Has to come last: it may drop the final reference, after which no member may be
            // touched.
            releaseRef();
        }
        return;
    }
    UView::update(sender, code);
}

bool PControllerLaneMemory::notify(FMessage& message)
{
    if (message.isMessage("MenuSelect"))
    {
        const int32 tag = static_cast<int32>(message.getInt("Tag"));
        switch (tag)
        {
        case kAddTag:
            // The new preset's content is supplied by createPresetObject, through the storage
            // interface given to the preset value.
            presetValue->storePreset(nullptr);
            break;
        case kOrganizeTag:
        {
            auto* dialog = new UOrganizePresetsDialog(getPresetList());
            dialog->run();
            dialog->releaseRef();
            break;
        }
        case kNoLanesTag:
        case kVelocityOnlyTag:
            if (editor)
            {
                // Both entries start from an empty setup: applied as it is, it stands for no
                // lanes, and the velocity entry first adds one lane of default height. The local
                // reference is released once the editor has applied it.
                auto* setup = new PControllerLaneSetup;
                if (tag == kVelocityOnlyTag) setup->addLane(editor->defaultLaneHeight(), 0, 0);
                editor->applyLaneSetup(*setup);
                setup->releaseRef();
            }
            break;
        case kUsedControllersTag:
            if (editor) editor->showUsedControllers();
            break;
        default:
            break;
        }
        // Every menu choice is answered, including unknown tags and those that had no editor to
        // act on.
        return GCommandManager::answer(message, 1);
    }
    const bool interpret = message.isMessage("Interpret");
    if (interpret || message.isMessage("CanInterpret"))
        return GCommandManager::answer(message, message.getObject("Action") ? 0 : -1);
    return false;
}

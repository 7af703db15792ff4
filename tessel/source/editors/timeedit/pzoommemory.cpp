/*
 * Puts a button in a time editor that opens a menu of stored zoom factors, and applies such a
 * factor to the controller. Pressing the button changes buttonValue, and the update this brings
 * opens the menu. The preset value supplies the menu's presets and is given this view as its
 * IPresetStorage, which makes and applies the preset objects. The Add and Organize items come back
 * through notify, as do numbered preset commands, since the view is also a command handler. Apart
 * from this, PZoomLocations reads a list of named time spans from an archive.
 */
#include "editors/timeedit/pzoommemory.h"

#include "base/actions/gaction.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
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
#include "gui/views/uwindow.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

constexpr const char8* kZoomMemoryBitmap = "bmZoomMemory";
constexpr const char8* kZoomMemoryFactorKey = "Zoom Factor";
constexpr const char8* kZoomMemoryPresetPrefix = "Zoom Preset";
constexpr int32 kZoomMemorySwitchStyle = USwitchBase::kButton;
constexpr int32 kZoomMemoryToggleStyle = 8;

const UTranslatedString strZoomMemoryAdd(u"Add");
const UTranslatedString strZoomMemoryOrganize(u"Organize...");
const UTranslatedString strZoomMemoryOrganizeTitle(u"Organize Zoom Presets");

PTimeEditController* zoomMemoryControllerOf(CmObject* object)
{
    return object && object->isA("PTimeEditController") ? static_cast<PTimeEditController*>(object) : nullptr;
}

} // namespace

PZoomMemory::PZoomMemory(const Veltraxon::Rect& frame, PTimeEditController* owner)
    : UView(frame), controller(owner), buttonValue(new UValue)
{
    FPresetList* list = FPresetPool::instance().findList(presetListName(controller), FPresetPool::kCreate);
    presetValue = new UPresetListValue(controller, list, static_cast<Veltraxon::IPresetStorage*>(this));

    buttonValue->setController(this, 0, false);
    const int32 width = getWidth(), height = getHeight();
    UIDescription* description = UIWizard::instance()->peekDescription();
    UBitmap* bitmap = description && description->findBitmapNode(kZoomMemoryBitmap)
                          ? UBitmap::getBitmap(kZoomMemoryBitmap)
                          : nullptr;
    if (bitmap)
    {
        auto* bitmapButton =
            new USwitch(URect(0, 0, width, height), buttonValue, bitmap, kZoomMemorySwitchStyle);
        const int32 buttonHeight = bitmapButton->getFrameHeight();
        // The button keeps its own height and sits at the bottom: 14 pixels in a view 20 high
        // start at 6. In a view lower than the button it starts at 0 and reaches below the view.
        const int32 top = std::max(0, height - buttonHeight);
        bitmapButton->setFrameRect(URect(0, top, width, top + buttonHeight), false);
        button = bitmapButton;
    }
    else
    {
        const int32 top = std::max(0, height - width);
        button = new UOptionToggle(URect(0, top, width, top + width), kZoomMemoryToggleStyle, buttonValue,
                                   nullptr, 0);
        // The toggle sizes itself to a text it does not have: keep the square.
        button->setFrameRect(URect(0, top, width, top + width), false);
    }
    button->setAttachment(kAttachTop | kAttachRight | kAttachBottom);
    addView(button);
    GCommandManager::instance().addHandler(this);
}

// Leaves the command manager first, so that no command arrives while the values are being
// released. The button may hold buttonValue beyond this body, so the value's pointer back to the
// view is cleared before the reference is dropped.
PZoomMemory::~PZoomMemory()
{
    GCommandManager::instance().removeHandler(this);
    buttonValue->setController(nullptr, 0, false);
    buttonValue->releaseRef();
    presetValue->releaseRef();
}

tresult PZoomMemory::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return UView::queryInterface(iid, obj);
}

// Builds the name under which the presets are kept: a window state key of "Arrange" gives
// "Arrange/Zoom". Without a usable key the owner's class name takes its place. The key's number is
// left out, so windows that differ only in number get the same name.
Veltraxon::String PZoomMemory::presetListName(PTimeEditController* owner)
{
    Veltraxon::String name;
    int32 number = 0;
    if (!owner || !owner->getWindowStateKey(name, number) || name.isEmpty())
        name.assign(owner ? owner->className() : "PTimeEditController");
    name.toMultiByte();
    name.append("/Zoom");
    return name;
}

FPresetList* PZoomMemory::getPresetList() const
{
    return presetValue->getList();
}

bool PZoomMemory::draw(const Veltraxon::Rect& update)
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

// Stores seconds per pixel rather than the raw zoom, so a preset keeps its meaning when a scale
// counts its zoom in another domain. The result is null when the context has no time scale to
// read.
CmObject* PZoomMemory::createPresetObject(CmObject* context)
{
    PTimeEditController* target = zoomMemoryControllerOf(context);
    PTimeScale* scale = target ? target->getTimeScale() : nullptr;
    if (!scale) return nullptr;
    auto* attributes = new FAttributes;
    attributes->setFloat(
        kZoomMemoryFactorKey,
        TTimeDomain::convert(scale->getZoomDomain(), TTimeDomain::secondsDomain, scale->getZoom()));
    return attributes;
}

// False is kept for a null object or one of the wrong kind. A missing scale or factor gives true
// although nothing is zoomed.
bool PZoomMemory::applyPresetObject(CmObject* context, CmObject* presetObject)
{
    if (!presetObject || !presetObject->isA("FAttributes")) return false;
    PTimeEditController* target = zoomMemoryControllerOf(context);
    PTimeScale* scale = target ? target->getTimeScale() : nullptr;
    double secondsPerPixel = 0.0;
    if (!scale || !static_cast<FAttributes*>(presetObject)->getFloat(kZoomMemoryFactorKey, secondsPerPixel))
        return true;
    const double zoom =
        TTimeDomain::convert(TTimeDomain::secondsDomain, scale->getZoomDomain(), secondsPerPixel);
    // The history entry must be pushed before setZoom, while the editor still shows the state to
    // go back to.
    target->pushZoomHistory();
    // The centre: the point the controller follows, else where the transport is.
    TTime centre(target->getCursorTime());
    // The cursor time stays the centre when kPointFollow is set, and also when there is no global
    // transport.
    if (!(target->getStateFlags() & PTimeEditController::kPointFollow))
        if (TGTransport* transport = TGTransport::getGlobal())
            centre = TTime(TTimeDomain::secondsDomain, transport->getPositionSeconds());
    target->setZoom(centre, zoom, true, true, 0);
    return true;
}

UMenu* PZoomMemory::createMenu()
{
    // No preset shows as chosen, and choosing the last one again applies it.
    presetValue->enableNotify(false);
    // With notification off, this reset isn't taken for the choice of a preset.
    presetValue->setValue(UPresetListValue::kNoPreset);
    presetValue->enableNotify(true);
    UMenu* menu = presetValue->createMenu();
    // Without presets the menu would open with a separator.
    if (menu->getItemCount() > 0) menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    GCommandManager& manager = GCommandManager::instance();
    for (const char8* name : {"Zoom to Locators", "Zoom Full"})
    {
        GCommand* command = manager.findCommand("Zoom", name);
        if (command && command->isEnabled()) menu->addCommand("Zoom", name);
    }
    menu->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    menu->addCommandItem(strZoomMemoryAdd.getText(), kAddTag, this);
    menu->addCommandItem(strZoomMemoryOrganize.getText(), kOrganizeTag, this);
    return menu;
}

void PZoomMemory::openMenu()
{
    UMenu* menu = createMenu();
    Veltraxon::Point corner(0, getHeight());
    localToGlobal(corner);
    menu->popup(UPoint(corner), -1, nullptr, UMenu::kNoInitialTag, nullptr);
    menu->releaseRef();
}

void PZoomMemory::update(CmObject* sender, int32 code)
{
    if (sender == buttonValue)
    {
        if (buttonValue->getValue() != 0 && !opening)
        {
            // The flag also covers the reset to 0 below, so a notice that comes back here
            // meanwhile can't open a second menu. The extra reference keeps the view alive if a
            // menu choice drops it, since opening is still written afterwards.
            opening = true;
            retain();
            openMenu();
            buttonValue->setValue(0);
            opening = false;
            releaseRef();
        }
        return;
    }
    UView::update(sender, code);
}

// Every view of this kind registers with the command manager, so a preset command can reach
// several of them; these tests let only one in the active project and window act. A view without a
// window is judged by its project alone.
bool PZoomMemory::isForActiveProject()
{
    if (!controller || !controller->isA("MTimeEditController")) return false;
    MRoot* root = static_cast<MTimeEditController*>(controller)->getRoot();
    if (!root || !root->isActive()) return false;
    UWindow* window = getWindow();
    return !window || window->isActive();
}

// Returns -1 for a message without an action, 0 for a command that is not this view's to handle,
// and 1 for one that is. A mere check stops before the number is looked at, so a name with the
// prefix is accepted even when no preset has that number.
int32 PZoomMemory::interpretCommand(FMessage& message, bool checkOnly)
{
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return -1;
    auto* action = static_cast<GAction*>(object);
    const char8* name = action->getName().text8();
    if (action->getCategory() != "Zoom" || !name ||
        std::strncmp(name, kZoomMemoryPresetPrefix, std::strlen(kZoomMemoryPresetPrefix)) != 0)
        return 0;
    if (!isForActiveProject()) return 0;
    if (checkOnly) return 1;
    int number = 0;
    // "Zoom Preset 3" gives the index 2. A name without a number, or with one below 1, is still
    // answered with 1 but applies nothing.
    if (std::sscanf(name, "Zoom Preset %d", &number) != 1 || number < 1) return 1;
    int32 flat = number - 1;
    FPresetList* in = getPresetList();
    // The number counts through the presets of the value; resolveIndex turns it into a list and an
    // index within that list, changing both arguments.
    if (flat >= presetValue->countPresets() || !UPresetListValue::resolveIndex(flat, in) || !in) return 1;
    applyPresetObject(controller, in->getObject(flat));
    return 1;
}

bool PZoomMemory::notify(FMessage& message)
{
    if (message.isMessage("MenuSelect"))
    {
        const int32 tag = static_cast<int32>(message.getInt("Tag"));
        if (tag == kAddTag)
            presetValue->storePreset(nullptr);
        else if (tag == kOrganizeTag)
        {
            auto* dialog = new UOrganizePresetsDialog(getPresetList(), strZoomMemoryOrganizeTitle.getText());
            dialog->run();
            dialog->releaseRef();
        }
        return GCommandManager::answer(message, 1);
    }
    const bool interpret = message.isMessage("Interpret");
    if (interpret || message.isMessage("CanInterpret"))
        return GCommandManager::answer(message, interpretCommand(message, !interpret));
    return false;
}

// Each record is a name, a start, a length and two integers, read in that order. They go into
// locals, so what a successful call leaves is the stream standing after the last record. A failed
// read ends the call at once with false; a count of zero or less reads no records and gives true.
bool PZoomLocations::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 count = 0;
    if (!stream || !stream->readInt32(count)) return false;
    for (int32 i = 0; i < count; ++i)
    {
        FString name;
        TTime start;
        TTime length;
        int32 first = 0;
        int32 second = 0;
        if (!name.readBinary(archive) || !start.readBinary(archive) || !length.readBinary(archive) ||
            !stream->readInt32(first) || !stream->readInt32(second) || archive.getError() != 0)
            return false;
    }
    return true;
}

CM_IMPLEMENT_CLASS(PZoomLocations, CmObject, 0);

#include "model/tracks/mtrackeventcolorcontroller.h"

#include "base/containers/cmarray.h"
#include "base/object/fseam.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/schemes/uscheme.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/minserttrackcommand.h"
#include "model/project/pcolorcontroller.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <cstring>
#include <random>

namespace
{

int32 gAutoColorMode = MTrackEventColorController::kUseDefaultColor;
MTrackEventColorController::CurrentColorFinder gCurrentColorFinder = nullptr;

// Entry options 1 and 2: never stored, never copied.
constexpr int32 kColorTransientEntry = 3;

const char16* const kColorControllerTexts[] = {u"Change Track Color",
                                               u"Auto Track Color Mode",
                                               u"Project & Mixer",
                                               u"Editing",
                                               u"Use Default Event Color",
                                               u"Use Previous Track Color",
                                               u"Use Previous Track Color +1",
                                               u"Use Last Applied Color",
                                               u"Use Random Track Color"};
// The first of the five automatic colour choices.
constexpr int32 kColorFirstModeText = 4;
constexpr int32 kColorModeCount = 5;

const char16 kColorSeparator[] = u"|";

MTrackEventColorController* colorControllerOf(MTrackEvent* track)
{
    CmObject* controller = track ? track->ensureColorController() : nullptr;
    return controller && controller->isA("MTrackEventColorController")
               ? static_cast<MTrackEventColorController*>(controller)
               : nullptr;
}

CmObject* makeTrackColorController(MTrackEvent* track)
{
    return new MTrackEventColorController(track);
}

void colorPreferenceHandler(UValue* value, int32 direction)
{
    if (direction == GPreferenceValue::kWriteState)
        MTrackEventColorController::setAutoColorMode(value->getValue());
    else
        value->setValue(MTrackEventColorController::getAutoColorMode());
}

void registerTrackColorController()
{
    if (UTranslator* translator = UTranslator::global())
        for (const char16* text : kColorControllerTexts)
            translator->translate(text);
    MTrackEvent::setColorControllerMaker(makeTrackColorController);
    MTrackEventColorController::registerPreferences();
}

FInitializer gTrackColorControllerRecord(registerTrackColorController, "MTrackEventColorController");

} // namespace

MTrackEventColorController::MTrackEventColorController(MTrackEvent* track)
    : track(track), root(track ? track->getChildRoot() : nullptr),
      colorSet(root ? PColorController::instance().getEventColors(root) : nullptr), defaultColor(0)
{
    parent = findParentController();
    if (parent)
    {
        parent->retain();
        if (UValue* parentColor = parent->findValue("color")) parentColor->addDependent(this);
        defaultColor = parent->getDefaultColor();
        update(parent->color, UValue::kChanged);
    }
    else if (UScheme* scheme = UScheme::getDefault())
    {
        UColor back;
        if (scheme->getColor("eventBack", back)) defaultColor = back;
    }
    applyAutoColor();
}

MTrackEventColorController::MTrackEventColorController(const MTrackEventColorController& other)
    : FController(other), track(other.track), root(other.root), colorSet(other.colorSet),
      defaultColor(other.defaultColor)
{
}

MTrackEventColorController::~MTrackEventColorController()
{
    stopObservingRoot();
    if (color) color->removeDependent(this);
    if (colorSpec) colorSpec->removeDependent(this);
    if (color) color->releaseRef();
    if (colorSpec) colorSpec->releaseRef();
    if (inverse) inverse->releaseRef();
    if (parent)
    {
        if (parent->color) parent->color->removeDependent(this);
        parent->releaseRef();
    }
}

bool MTrackEventColorController::coloursShown() const
{
    int64 shown = 0;
    return root && root->getInt(kShowColorsId, shown) && shown == 1;
}

int32 MTrackEventColorController::storedIndex() const
{
    int64 index = -1;
    if (!track || !track->getInt(MEvent::kColorIndexId, index)) return -1;
    return static_cast<int32>(index);
}

MTrackEventColorController* MTrackEventColorController::findParentController() const
{
    MDataNode* node = track ? track->getParentNode() : nullptr;
    if (!node || !node->isA("MAutomationNode")) return nullptr;
    MEvent* owner = node->getFirstOwner();
    if (!owner || owner == track || !owner->isA("MTrackEvent")) return nullptr;
    return colorControllerOf(static_cast<MTrackEvent*>(owner));
}

bool MTrackEventColorController::hasNoColour() const
{
    return !color || color->getValue() == -1;
}

void MTrackEventColorController::startObservingRoot()
{
    if (observingRoot || !root) return;
    root->addDependent(this);
    observingRoot = true;
}

void MTrackEventColorController::stopObservingRoot()
{
    if (!observingRoot) return;
    root->removeDependent(this);
    observingRoot = false;
}

int32 MTrackEventColorController::getColorIndex() const
{
    return color ? color->getValue() : storedIndex();
}

UColor MTrackEventColorController::getColor() const
{
    const int32 index = getColorIndex();
    if (index == -1 || !colorSet) return defaultColor;
    return colorSet->getColor(index);
}

int32 MTrackEventColorController::getPreviousTrackColorIndex() const
{
    PTrackListCollection* lists = root ? root->getTrackListCollection() : nullptr;
    MTrackEvent* above =
        lists ? lists->getPreviousTrack(track) : PTrackListCollection::previousTrackInNode(track);
    if (!above) return -1;
    int32 index = -1;
    MTrackEventColorController* controller = colorControllerOf(above);
    if (!controller && lists)
        if (CmObject* entry = lists->getEntryColorController(above))
            if (entry->isA("MTrackEventColorController"))
                controller = static_cast<MTrackEventColorController*>(entry);
    if (controller)
    {
        index = controller->getColorIndex();
        if (index == -1 && controller->parent) index = controller->parent->getColorIndex();
    }
    return index;
}

int32 MTrackEventColorController::getLastAppliedColorIndex() const
{
    UValue* current = gCurrentColorFinder ? gCurrentColorFinder(root) : nullptr;
    if (!current || !colorSet || !current->isA("UColorValue")) return -1;
    UColor chosen(static_cast<uint32>(current->getValue()));
    return colorSet->findColor(chosen);
}

int32 MTrackEventColorController::getAutoColorIndex() const
{
    if (!root || root->isActivating() || !coloursShown() || parent) return -1;
    const int32 colours = colorSet ? colorSet->countColors() : 0;
    switch (gAutoColorMode)
    {
    case kUsePreviousColor:
    {
        const int32 above = getPreviousTrackColorIndex();
        return above == -1 ? kFallbackColorIndex : above;
    }
    case kUsePreviousColorPlusOne:
    {
        const int32 above = getPreviousTrackColorIndex();
        if (above == -1) return kFallbackColorIndex;
        return colours > 0 ? (above + 1) % colours : -1;
    }
    case kUseLastAppliedColor:
        return getLastAppliedColorIndex();
    case kUseRandomColor:
    {
        // One colour leaves no other choice and none gives no colour: the
        // draw could never end.
        if (colours < 2) return colours == 1 ? 0 : -1;
        const int32 above = getPreviousTrackColorIndex();
        static std::minstd_rand generator{std::random_device{}()};
        std::uniform_int_distribution<int32> pick(0, colours - 1);
        int32 index = pick(generator);
        while (index == above)
            index = pick(generator);
        return index;
    }
    default:
        return -1;
    }
}

void MTrackEventColorController::applyAutoColor()
{
    if (!track) return;
    int32 index = -1;
    int64 pending = 0;
    if (track->getInt(kAutoColorId, pending))
    {
        track->FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>::removeAttribute(kAutoColorId);
        index = getAutoColorIndex();
    }
    if (index == -1) return;
    if (color)
    {
        color->enableNotify(false);
        color->setValue(index);
        color->enableNotify(true);
    }
    track->setInt(MEvent::kColorIndexId, index);
}

void MTrackEventColorController::syncColorValue()
{
    if (!color) return;
    const int32 colours = colorSet ? colorSet->countColors() : 0;
    color->setMax(colours - 1);
    color->setValue(storedIndex());
}

void MTrackEventColorController::syncColorSpec()
{
    if (!colorSpec) return;
    const UColor shown = getColor();
    const uint32 rgb = (static_cast<uint32>(shown.getRed() >> 8) << 16) |
                       (static_cast<uint32>(shown.getGreen() >> 8) << 8) | (shown.getBlue() >> 8);
    colorSpec->setValue(static_cast<int32>(rgb));
}

int32 MTrackEventColorController::computeInverse()
{
    if (!coloursShown())
    {
        if (inverse) inverse->setValue(1);
        return 1;
    }
    const UColor shown = getColor();
    const auto luminance =
        static_cast<int32>(0.299 * shown.getRed() + 0.587 * shown.getGreen() + 0.114 * shown.getBlue());
    const int32 light = luminance < kLightTextLuminance ? 1 : 0;
    if (inverse) inverse->setValue(light);
    return light;
}

UValue* MTrackEventColorController::findValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "color") == 0)
    {
        if (!color)
        {
            const int32 colours = colorSet ? colorSet->countColors() : 0;
            color = new UIntValue(-1, colours);
            color->setValue(-1);
            applyAutoColor();
            syncColorValue();
            color->setEnabled(coloursShown());
            color->addDependent(this);
        }
        return color;
    }
    if (std::strcmp(name, "colorspec") == 0)
    {
        if (!colorSpec)
        {
            findValue("color");
            colorSpec = new UIntValue(0, 0xFFFFFF);
            colorSpec->setEnabled(coloursShown());
            colorSpec->addDependent(this);
            syncColorSpec();
        }
        else
            colorSpec->setEnabled(coloursShown());
        return colorSpec;
    }
    if (std::strcmp(name, "invcolor") == 0)
    {
        if (!inverse)
        {
            inverse = new UValue;
            computeInverse();
        }
        return inverse;
    }
    return FController::findValue(name);
}

bool MTrackEventColorController::notify(FMessage& message)
{
    if (!message.isMessage("showcolorschange")) return false;
    const bool shown = coloursShown();
    if (color) color->setEnabled(shown);
    if (colorSpec) colorSpec->setEnabled(shown);
    if (inverse) computeInverse();
    syncColorSpec();
    return true;
}

void MTrackEventColorController::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    if (color && sender == color && code == UValue::kChanged)
    {
        // The value also announces what the controller set from the track:
        // only a colour other than the stored one is the user's choice.
        const int32 chosen = color->getValue();
        if (chosen != storedIndex() && track)
        {
            auto* command = new MColorCommand(track, chosen, track->getParentNode());
            MCommand::execute(command, UTranslator::global()->translate(kColorControllerTexts[0]), root);
            command->releaseRef();
        }
        syncColorSpec();
        computeInverse();
        return;
    }
    if (root && sender == root)
    {
        syncColorValue();
        syncColorSpec();
        return;
    }
    if (parent && parent->color && sender == parent->color)
    {
        defaultColor = parent->getColor();
        if (color) color->changed(UValue::kChanged);
        return;
    }
    if (color && sender == color)
        computeInverse();
    else if (colorSpec && sender == colorSpec)
        syncColorSpec();
}

void MTrackEventColorController::autoColorInsertedTracks(MCommand* command)
{
    if (!command || gAutoColorMode == kUseDefaultColor) return;
    CmArray inserts;
    command->collectKind("MInsertTrackCommand", &inserts);
    for (int32 i = 0; i < inserts.count(); ++i)
    {
        MEvent* inserted = static_cast<MInsertTrackCommand*>(inserts.at(i))->getTrack();
        if (!inserted || !inserted->isA("MTrackEvent")) continue;
        int64 index = 0;
        if (inserted->getInt(MEvent::kColorIndexId, index)) continue;
        inserted->setInt(kAutoColorId, 1, kColorTransientEntry);
    }
    inserts.removeAll();
}

int32 MTrackEventColorController::getAutoColorMode()
{
    return gAutoColorMode;
}

void MTrackEventColorController::setAutoColorMode(int32 mode)
{
    gAutoColorMode = mode >= 0 && mode <= kUseCategoryColor ? mode : kUseDefaultColor;
}

void MTrackEventColorController::registerPreferences()
{
    auto* modes = new UStringListValue;
    for (int32 i = 0; i < kColorModeCount; ++i)
        modes->appendString(kColorControllerTexts[kColorFirstModeText + i]);
    // The program's category mode has no text but is kept: stored as what it
    // is, not as the last mode offered.
    modes->setMax(kUseCategoryColor);
    // The callback shows the current mode at once.
    auto* preference = new GPreferenceValue(GPreferenceValue::kChoice, kColorControllerTexts[1],
                                            colorPreferenceHandler, kAutoColorModeTag, modes);
    preference->setDefaultsLocation("Track", "Auto Color Mode");
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager)
    {
        preference->releaseRef();
        return;
    }
    const char16* path[] = {u"Editing", u"Project & Mixer", nullptr};
    manager->addPreference(preference, path);
}

int32 MTrackEventColorController::countTexts()
{
    return static_cast<int32>(sizeof(kColorControllerTexts) / sizeof(kColorControllerTexts[0]));
}

const char16* MTrackEventColorController::getText(int32 index)
{
    return index >= 0 && index < countTexts() ? kColorControllerTexts[index] : nullptr;
}

const char16* MTrackEventColorController::getSeparator()
{
    return kColorSeparator;
}

QUIVRA_SEAM(mTrackEventColorControllerSetCurrentColorFinderSeam,
            "MTrackEventColorController::setCurrentColorFinder", "tessel_model");

MTrackEventColorController::CurrentColorFinder
MTrackEventColorController::setCurrentColorFinder(CurrentColorFinder finder)
{
    mTrackEventColorControllerSetCurrentColorFinderSeam.setInstalled(finder != nullptr);
    CurrentColorFinder previous = gCurrentColorFinder;
    gCurrentColorFinder = finder;
    return previous;
}

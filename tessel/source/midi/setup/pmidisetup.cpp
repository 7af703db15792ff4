/*
 * Keeps the MIDI preferences in one shared object, created by the first instance() call. startUp()
 * registers its command, loads the stored settings and hooks load() and store() into the default
 * pool's automatic loading and saving. Simple settings are fields, while editor settings are named
 * value objects whose names double as storage keys. The current quantize is made on first request
 * and swapped under a lock. Features of other layers, the quantize panel and the colour sets, are
 * reached through function pointers that stay null until installed.
 */
#include "midi/setup/pmidisetup.h"

#include "base/object/fseam.h"
#include "midi/quantize/plengthsnapvalue.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr const char8* kCategory = "MIDI";
// Both the command table and canInterpret() use this pair of names, so registering and recognising
// the command cannot drift apart.
constexpr const char8* kQuantizeSetup = "Quantize Setup";

const GCommandEntry kCommands[] = {
    {kCategory, kQuantizeSetup, 0, 0, 0, 0},
};

// Atomic, so a hook can be installed on one thread while another reads it. Readers load the
// pointer once into a local, then test and call that copy.
std::atomic<PMidiSetup::QuantizePanelOpener> quantizePanelOpener{nullptr};
std::atomic<PMidiSetup::ColorSetLookup> colorSetLookup{nullptr};

// Keys of the group besides the editor values, which go under their names.
namespace Key
{
// These strings are the stored format. If one is changed, loadFrom() no longer finds the old entry
// and the setting keeps its default.
constexpr const char8* nonQuantize = "nonQuantize";
constexpr const char8* randomQuantize = "randomQuantize";
constexpr const char8* iterativeStrength = "iterativeStrength";
constexpr const char8* preQuantize = "preQuantize";
constexpr const char8* origPosition = "origPosition";
constexpr const char8* maxMove = "maxMove";
constexpr const char8* positionAmount = "positionAmount";
constexpr const char8* lengthAmount = "lengthAmount";
constexpr const char8* velocityAmount = "velocityAmount";
constexpr const char8* autoQuantize = "autoQuantize";
constexpr const char8* legatoOverlap = "legatoOverlap";
constexpr const char8* legatoSelected = "legatoSelected";
constexpr const char8* lengthCorrection = "lengthCorrection";
constexpr const char8* recordCatchRange = "recordCatchRange";
constexpr const char8* replaceMode = "replaceModeInEditors";
constexpr const char8* options = "options";
constexpr const char8* stateFlags = "stateFlags";
constexpr const char8* chaseFilter = "chaseFilter";
constexpr const char8* resetEvents = "resetEvents";
constexpr const char8* eventColorMode = "eventColorMode";
constexpr const char8* menuControllers = "menuControllers";
constexpr const char8* inputFilter = "inputFilter";
constexpr const char8* fileFilter = "fileFilter";
constexpr const char8* defaultLanes = "defaultLanes";
} // namespace Key

// The caller receives the new value's first reference and has to release it or pass it to
// addValue().
UValue* onOff(bool state)
{
    auto* value = new UValue;
    value->setValue(state ? 1 : 0);
    return value;
}

UValue* range(int32 minimum, int32 maximum, int32 initial)
{
    auto* value = new UIntValue(minimum, maximum);
    value->setValue(initial);
    return value;
}

// 128 characters '0' and '1', controller 0 first.
std::string bitsText(const CmBitSet& bits)
{
    // Character i stands for controller i. The controller text of PMidiFilterSetup runs the other
    // way, from 127 down, so the two formats cannot be exchanged.
    std::string text(std::size_t(bits.size()), '0');
    for (int32 i = 0; i < bits.size(); ++i)
        if (bits.getBit(i)) text[std::size_t(i)] = '1';
    return text;
}

void readBits(CmBitSet& bits, const char8* text)
{
    // A null text keeps the present bits. Any other text replaces all of them, and controllers
    // beyond its end are left clear.
    if (!text) return;
    bits.clearAll();
    const int32 count = std::min<int32>(int32(std::strlen(text)), bits.size());
    for (int32 i = 0; i < count; ++i)
        if (text[i] == '1') bits.setBit(i);
}

void startUpRecord()
{
    PMidiSetup::startUp();
}

FInitializer gMidiSetupStartUp(&startUpRecord, "PMidiSetup");

} // namespace

PMidiSetup::PMidiSetup()
{
    makeValues();
    // The null ends the list. The chosen mode is stored as a number, so reordering the names would
    // change what saved settings mean.
    static const char16* const modes[] = {u"Velocity", u"Pitch", u"Channel", u"Part", u"GridMatch", nullptr};
    eventColorMode = new UStringListValue(modes);
    eventColorMode->setValue(0);
    resetEvents = onOff(true);
    // What the lane menus offer until the user chooses: modulation, volume,
    // pan, expression and sustain.
    for (int32 controller : {1, 7, 10, 11, 64})
        menuControllers.setBit(controller);
    defaultLanes.addLane(52, 0, 0); // note velocities
}

PMidiSetup::~PMidiSetup()
{
    if (quantize) quantize->release();
    for (auto& [name, value] : values)
        value->release();
    if (eventColorMode) eventColorMode->release();
    if (resetEvents) resetEvents->release();
}

void PMidiSetup::makeValues()
{
    // Each name is also a storage key and the text that findValue() is called with, so renaming a
    // value means changing its lookups and loses its stored setting.
    addValue("pitchFilter", onOff(true));
    addValue("onVeloFilter", onOff(true));
    addValue("offVeloFilter", onOff(true));
    // The range begins at 1 because in MIDI a note-on with velocity 0 counts as a note-off.
    addValue("insertVelocity", range(1, 127, kDefaultInsertVelocity));
    // Its entries come with the editors' velocity menu.
    addValue("insertVeloList", new UStringListValue);
    // A choice among the length snaps (the quantize link first), written into
    // the snap the value owns.
    addValue("lengthSnap", new PLengthSnapValue);
    addValue("editFeedback", onOff(true));
    addValue("maxFeedbackTime", range(0, 10000, 1000));
    addValue("moveInsert", onOff(false));
    addValue("moveInsertMode", onOff(false));
}

// The language runs the initializer of the local static once, even if several threads make the
// first call together.
PMidiSetup* PMidiSetup::instance()
{
    // Lives for the whole run: values and editors refer to it until the end.
    static PMidiSetup* setup = new PMidiSetup;
    return setup;
}

// ---------------------------------------------------------------------------
// Quantize

CmObject* PMidiSetup::getQuantize()
{
    // The lock covers both the test and the creation, so two threads cannot each make a quantize.
    // If there is no registry or creation fails, null is returned and the next call tries again.
    // The result carries no extra reference for the caller.
    std::lock_guard<std::mutex> guard(quantizeLock);
    if (!quantize)
        if (FClassRegistry* registry = FClassRegistry::instance())
            quantize = registry->createInstance(kQuantizeClass);
    return quantize;
}

CmObject* PMidiSetup::getGridQuantize()
{
    CmObject* current = getQuantize();
    // setQuantize() accepts an object of any class, so the current one need not be a grid
    // quantize; null then tells the caller so.
    return current && current->isA(kQuantizeClass) ? current : nullptr;
}

void PMidiSetup::setQuantize(CmObject* value)
{
    // Retained before the old one is released, so passing the current quantize again cannot
    // destroy it. A null value empties the slot, and the next getQuantize() creates a default.
    if (value) value->retain();
    CmObject* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(quantizeLock);
        old = quantize;
        quantize = value;
    }
    // Released after the lock is given up: if this destroys the object and its destructor calls
    // getQuantize(), a lock still held would block forever, since std::mutex is not recursive.
    if (old) old->release();
}

// ---------------------------------------------------------------------------
// Recording, chase and editors

void PMidiSetup::setRecordCatchRange(int32 milliseconds)
{
    recordCatchRange = std::clamp(milliseconds, 0, kMaximumRecordCatchRange);
}

void PMidiSetup::setReplaceMode(int32 mode)
{
    replaceMode = std::clamp(mode, int32(kReplaceNone), int32(kReplaceAll));
}

bool PMidiSetup::isChaseFiltered(uint8 status) const
{
    // A data byte has no kind bit, so it is never reported as filtered.
    return (getChaseFilter() & PMidiStatusKind::bitOf(status)) != 0;
}

UValue* PMidiSetup::findValue(const char8* name) const
{
    if (!name) return nullptr;
    for (const auto& [key, value] : values)
        if (key == name) return value;
    return nullptr;
}

void PMidiSetup::addValue(const char8* name, UValue* value)
{
    if (!name || !value) return;
    // A name occurs once, so a later value replaces the earlier one. The list takes over the
    // caller's reference, with no retain here, and gives it up in removeValue() or the destructor.
    removeValue(name);
    values.emplace_back(name, value);
}

void PMidiSetup::removeValue(const char8* name)
{
    if (!name) return;
    for (auto entry = values.begin(); entry != values.end(); ++entry)
        if (entry->first == name)
        {
            entry->second->release();
            values.erase(entry);
            // The erase invalidates the iterator, so the loop must end here; as names are unique,
            // nothing is left to find.
            return;
        }
}

int16 PMidiSetup::getInsertVelocity() const
{
    const UValue* value = findValue("insertVelocity");
    // Values can be removed by name, so the default stands in when this one is gone.
    return value ? int16(value->getValue()) : int16(kDefaultInsertVelocity);
}

bool PMidiSetup::isEditFeedbackOn() const
{
    const UValue* value = findValue("editFeedback");
    return value && value->getValue() > 0;
}

void PMidiSetup::enableStepInputOptions(bool state, bool withInsertMode)
{
    // Names without a value are skipped. The insert mode is changed only on request, so other
    // callers leave its state alone.
    for (const char8* name : {"pitchFilter", "onVeloFilter", "offVeloFilter"})
        if (UValue* value = findValue(name)) value->setEnabled(state);
    if (withInsertMode)
        if (UValue* value = findValue("moveInsertMode")) value->setEnabled(state);
}

CmObject* PMidiSetup::getColorSet(int32 index) const
{
    ColorSetLookup lookup = colorSetLookup.load();
    // Sets are numbered from 1, so indexes 0 and 5 both give null without reaching the lookup.
    return lookup && index >= 1 && index <= 4 ? lookup(index) : nullptr;
}

void PMidiSetup::setInputRouting(bool editorActive, bool step)
{
    editorInput.store(editorActive);
    stepInput.store(step);
}

void PMidiSetup::addSelectView(CmObject* selector)
{
    // Adding a selector twice has no effect, so it is notified once per change. The list keeps a
    // plain pointer without a reference, so a selector must be removed before it is destroyed.
    if (selector && std::find(selectViews.begin(), selectViews.end(), selector) == selectViews.end())
        selectViews.push_back(selector);
}

void PMidiSetup::removeSelectView(CmObject* selector)
{
    selectViews.erase(std::remove(selectViews.begin(), selectViews.end(), selector), selectViews.end());
}

void PMidiSetup::notifySelectViews(CmObject* except)
{
    // A selector's handler may add or remove selectors: walk a copy, and skip
    // those that left meanwhile.
    const std::vector<CmObject*> selectors = selectViews;
    // A selector added by a handler during this walk is not in the copy and first hears of the
    // next change.
    for (CmObject* selector : selectors)
    {
        if (selector == except) continue;
        // The copy may still hold a selector that an earlier handler removed and destroyed. Only
        // its address is compared here, so it is not touched before the test has passed.
        if (std::find(selectViews.begin(), selectViews.end(), selector) == selectViews.end()) continue;
        FMessage message("ControllersSetup Changed");
        selector->notify(message);
    }
}

// ---------------------------------------------------------------------------
// Commands

bool PMidiSetup::notify(FMessage& message)
{
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
    {
        CmObject* object = message.getObject("Action");
        // A request without a usable action is answered with false here and does not go on to the
        // base class.
        if (!object || !object->isA("GAction")) return false;
        auto* action = static_cast<GAction*>(object);
        return message.isMessage("Interpret") ? interpret(action) : canInterpret(action);
    }
    return CmObject::notify(message);
}

bool PMidiSetup::canInterpret(GAction* action) const
{
    // Not available until the quantize layer installs its panel.
    return action && action->isAction(kCategory, kQuantizeSetup) && quantizePanelOpener.load() != nullptr;
}

bool PMidiSetup::interpret(GAction* action)
{
    if (!canInterpret(action)) return false;
    QuantizePanelOpener opener = quantizePanelOpener.load();
    // The opener is tested again because it may have been taken out since canInterpret() looked.
    // getQuantize() creates the default if there is none, so the panel normally has something to
    // show.
    return opener && opener(getQuantize());
}

QUIVRA_SEAM(pMidiSetupSetQuantizePanelOpenerSeam, "PMidiSetup::setQuantizePanelOpener", "tessel_app");

void PMidiSetup::setQuantizePanelOpener(QuantizePanelOpener opener)
{
    pMidiSetupSetQuantizePanelOpenerSeam.setInstalled(opener != nullptr);
    // Null is accepted and takes the opener out, after which canInterpret() reports the command as
    // unavailable.
    quantizePanelOpener.store(opener);
}

bool PMidiSetup::openQuantizePanel(CmObject* quantize)
{
    // Here the caller chooses the quantize; the parameter hides the member of the same name, so
    // the setup's own one is not involved.
    QuantizePanelOpener opener = quantizePanelOpener.load();
    return opener && opener(quantize);
}

QUIVRA_SEAM(pMidiSetupSetColorSetLookupSeam, "PMidiSetup::setColorSetLookup", "tessel_editors");

void PMidiSetup::setColorSetLookup(ColorSetLookup lookup)
{
    pMidiSetupSetColorSetLookupSeam.setInstalled(lookup != nullptr);
    colorSetLookup.store(lookup);
}

// ---------------------------------------------------------------------------
// Storage

void PMidiSetup::storeTo(FDefaults& group)
{
    const QuantizeOptions& q = quantizeOptions;
    group.setInt(Key::nonQuantize, q.nonQuantize);
    group.setInt(Key::randomQuantize, q.randomQuantize);
    group.setFloat(Key::iterativeStrength, q.iterativeStrength);
    group.setInt(Key::preQuantize, q.preQuantize);
    group.setInt(Key::origPosition, q.origPosition);
    group.setInt(Key::maxMove, q.maxMove);
    group.setInt(Key::positionAmount, q.positionAmount);
    group.setInt(Key::lengthAmount, q.lengthAmount);
    group.setInt(Key::velocityAmount, q.velocityAmount);
    group.setInt(Key::autoQuantize, autoQuantize ? 1 : 0);
    group.setInt(Key::legatoOverlap, legatoOverlap);
    group.setInt(Key::legatoSelected, legatoSelected ? 1 : 0);
    group.setInt(Key::lengthCorrection, lengthCorrection);
    group.setInt(Key::recordCatchRange, recordCatchRange);
    group.setInt(Key::replaceMode, replaceMode);
    // The flag words are unsigned 32-bit and go out as 64-bit numbers: 0x80000000 is 2147483648,
    // which a signed 32-bit entry could not hold.
    group.setInt64(Key::options, options);
    group.setInt64(Key::stateFlags, stateFlags);
    group.setInt64(Key::chaseFilter, getChaseFilter());
    group.setInt(Key::resetEvents, resetEvents->getValue());
    group.setInt(Key::eventColorMode, eventColorMode->getValue());
    group.setString8(Key::menuControllers, bitsText(menuControllers).c_str());
    for (const auto& [name, value] : values)
        group.setInt(name.c_str(), value->getValue());
    // The group is handed copies, so later changes to the setup do not alter what was stored.
    group.setObject(Key::inputFilter, new PMidiFilterSetup(filterSetup));
    group.setObject(Key::fileFilter, new PMidiFileFilterSetup(fileFilterSetup));
    group.setObject(Key::defaultLanes, new PControllerLaneSetup(defaultLanes));
}

void PMidiSetup::loadFrom(FDefaults& group)
{
    // A missing key keeps what the setup holds.
    auto readInt = [&group](const char8* key, int32& field) { group.getInt(key, field); };
    auto readFlag = [&group](const char8* key, bool& field)
    {
        // Read through a number, so any stored value other than 0 counts as on, and a missing key
        // leaves the flag as it was.
        int32 number = 0;
        if (group.getInt(key, number)) field = number != 0;
    };
    auto readWord = [&group](const char8* key, uint32& field)
    {
        int64 number = 0;
        if (group.getInt64(key, number)) field = uint32(number);
    };
    QuantizeOptions& q = quantizeOptions;
    readInt(Key::nonQuantize, q.nonQuantize);
    readInt(Key::randomQuantize, q.randomQuantize);
    double strength = q.iterativeStrength;
    if (group.getFloat(Key::iterativeStrength, strength)) q.iterativeStrength = float(strength);
    readInt(Key::preQuantize, q.preQuantize);
    // The other quantize amounts are taken as stored, but this one is held in 0 to 10, so a stored
    // 12 becomes 10.
    q.preQuantize = std::clamp(q.preQuantize, 0, 10);
    readInt(Key::origPosition, q.origPosition);
    readInt(Key::maxMove, q.maxMove);
    readInt(Key::positionAmount, q.positionAmount);
    readInt(Key::lengthAmount, q.lengthAmount);
    readInt(Key::velocityAmount, q.velocityAmount);
    readFlag(Key::autoQuantize, autoQuantize);
    readInt(Key::legatoOverlap, legatoOverlap);
    readFlag(Key::legatoSelected, legatoSelected);
    readInt(Key::lengthCorrection, lengthCorrection);
    // Preset with the current value, so a missing key passes the old setting through the setter
    // unchanged, while a stored one is clamped on its way in.
    int32 number = recordCatchRange;
    readInt(Key::recordCatchRange, number);
    setRecordCatchRange(number);
    number = replaceMode;
    readInt(Key::replaceMode, number);
    setReplaceMode(number);
    readWord(Key::options, options);
    readWord(Key::stateFlags, stateFlags);
    uint32 chase = getChaseFilter();
    readWord(Key::chaseFilter, chase);
    setChaseFilter(chase);
    // From here the variable still holds an earlier number when a key is missing, so each value is
    // set only after a successful read.
    if (group.getInt(Key::resetEvents, number)) resetEvents->setValue(number);
    if (group.getInt(Key::eventColorMode, number)) eventColorMode->setValue(number);
    readBits(menuControllers, group.getString8(Key::menuControllers));
    // Only values registered by now are read; one added later keeps its initial number until the
    // next load.
    for (const auto& [name, value] : values)
        if (group.getInt(name.c_str(), number)) value->setValue(number);
    if (auto* stored = static_cast<PMidiFilterSetup*>(group.getObject(Key::inputFilter, "PMidiFilterSetup")))
    {
        filterSetup.recordTypes = stored->recordTypes;
        filterSetup.thruTypes = stored->thruTypes;
        filterSetup.channels = stored->channels;
        filterSetup.controllers = stored->controllers;
    }
    if (auto* stored =
            static_cast<PMidiFileFilterSetup*>(group.getObject(Key::fileFilter, "PMidiFileFilterSetup")))
    {
        fileFilterSetup.importFlags = stored->importFlags;
        fileFilterSetup.exportFlags = stored->exportFlags;
        // Goes through the setter, which is the only way in from outside the class and clamps the
        // number again.
        fileFilterSetup.setExportResolution(stored->getExportResolution());
    }
    if (auto* stored =
            static_cast<PControllerLaneSetup*>(group.getObject(Key::defaultLanes, "PControllerLaneSetup")))
    {
        // The stored lanes replace the velocity lane from the constructor. A stored setup without
        // lanes therefore leaves none, whereas a missing one keeps the present lanes.
        defaultLanes.clear();
        int32 height = 0;
        int16 kind = 0;
        int16 controller = 0;
        for (int32 i = 0; stored->getLane(i, height, kind, controller); ++i)
            defaultLanes.addLane(height, kind, controller);
    }
}

void PMidiSetup::store(FDefaultPool& pool)
{
    if (FDefaults* group = pool.getDefaults(kGroup)) storeTo(*group);
}

void PMidiSetup::load(FDefaultPool& pool)
{
    // Without a group nothing is changed, and the setup keeps its present settings.
    if (FDefaults* group = pool.getDefaults(kGroup, 0, false)) loadFrom(*group);
}

void PMidiSetup::startUp()
{
    static bool started = false;
    if (started) return;
    // Set before the work begins, so a call made from within it returns at once, and the command,
    // interpreter and pool hooks are not registered again.
    started = true;
    PMidiSetup* setup = instance();
    GCommandManager::instance().registerCommands(kCommands, int32(std::size(kCommands)));
    GCommandManager::instance().addInterpreter(setup);
    // Loads at once if the pool already exists; the loader added next covers later loads.
    if (FDefaultPool* pool = FDefaultPool::instance()) setup->load(*pool);
    FDefaultPool::addAutoLoader(
        []
        {
            if (FDefaultPool* pool = FDefaultPool::instance()) PMidiSetup::instance()->load(*pool);
        });
    // The callbacks capture nothing and look up pool and setup when they run, so a pool that is
    // gone by then is simply skipped.
    FDefaultPool::addAutoSaver(
        []
        {
            if (FDefaultPool* pool = FDefaultPool::instance()) PMidiSetup::instance()->store(*pool);
        });
}

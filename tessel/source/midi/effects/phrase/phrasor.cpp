/*
 * Builds the switch-driven front of the phrase player on top of PIps. A changed switch reaches
 * acceptValueChange, applySwitch turns its tag into an index for the matching list value, and
 * updateSettings publishes the result for the engines. The way back is syncControls, which sets
 * the switches from the list values after a restore or a change of source. Both directions set
 * several values at once and hold `applying` meanwhile, so that their own changes do not come back
 * in as clicks. During playback playEngine reads the published source type and sends the engine to
 * the phrase or to a standard pattern.
 */
#include "midi/effects/phrase/phrasor.h"

#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "midi/effects/base/pmidieffectpresets.h"
#include "midi/effects/builtin/pparaeffects.h"
#include "model/devices/events/pevent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass Phrasor::classRecord(
    "Phrasor", &PIps::classRecord, []() -> CmObject* { return new Phrasor; }, sizeof(Phrasor), 1);

const Veltraxon::FUID Phrasor::kClassId(0x01000519, 0x04567112, 0x00321313, 0x00000116);

namespace
{

const UTranslatedString gPhrasorName("Sporvin QV");

// Indexed by tag minus 4000, so the order must follow the switch tags. The three null entries are
// tags 4006 to 4008; findValueByPath skips them, so this table gives them no name.
const char8* const kPhrasorNames[Phrasor::kSwitchCount] = {"PhrasorUsePhrase",
                                                           "PhrasorStd1",
                                                           "PhrasorStd2",
                                                           "PhrasorStd3",
                                                           "PhrasorStd4",
                                                           "PhrasorStd5",
                                                           nullptr,
                                                           nullptr,
                                                           nullptr,
                                                           "PhrasorTransposeOff",
                                                           "PhrasorTransposerUp",
                                                           "PhrasorTransposerDown",
                                                           "PhrasorTransposerUpDown",
                                                           "PhrasorTransposerDownUp",
                                                           "PhrasorVelocitySourcePhrase",
                                                           "PhrasorVelocitySourceInput",
                                                           "PhrasorVelocitySourceFix",
                                                           "PhrasorSortLowest",
                                                           "PhrasorSortHighest",
                                                           "PhrasorSortFirst",
                                                           "PhrasorSortLast",
                                                           "PhrasorSortLowestVelocity",
                                                           "PhrasorSortHighestVelocity"};

// The groups: first tag and number of switches.
constexpr int32 kPhrasorGroupFirst[5] = {4000, 4006, 4009, 4014, 4017};
// Parallel to the first tags: group 3 starts at 4014 and has 3 switches, so it covers 4014 to
// 4016. The sizes add up to 23, the length of the switch array.
constexpr int32 kPhrasorGroupSize[5] = {6, 3, 5, 3, 6};
// Oscillator type for an index of the position list. Index 2 gives type 4, which setOscillator
// runs over the phrase length in ticks; the others are 8 or more and run over the phrase's steps.
constexpr int32 kPhrasorPositionTypes[6] = {8, 9, 4, 10, 11, 12};

struct PhrasorTitle
{
    int32 tag;
    UTranslatedString text;
};
PhrasorTitle gPhrasorTitles[] = {
    {0x2001, UTranslatedString("Play Mode")},    {0x2002, UTranslatedString("Sort Mode")},
    {0x2005, UTranslatedString("MIDI Thru")},    {0x2006, UTranslatedString("Quantize")},
    {0x2007, UTranslatedString("Length")},       {0x2010, UTranslatedString("Arp Style")},
    {0x2021, UTranslatedString("Octave Range")}, {0x2022, UTranslatedString("Transpose Steps")},
};

CmObject* makePhrasor(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    auto* effect = new Phrasor;
    effect->setEffectName(gPhrasorName.getText());
    effect->initialize();
    return effect;
}

// The exchange lets the first call through and turns later ones away, so a second run of the
// initializer does not register the component twice.
void registerPhrasor()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    PMidiEffectBase::registerEffectComponent("Sporvin QV", Phrasor::kClassId, &makePhrasor);
}

FInitializer gPhrasorInitializer(&registerPhrasor, "Phrasor", "MModulBase");

// Answers the group a switch tag falls in, or -1: 4015 gives 3, while 4023, the transpose mode
// value, gives -1 because the last group ends at 4022.
int32 phrasorGroupOf(int32 tag)
{
    for (int32 g = 0; g < 5; ++g)
        if (tag >= kPhrasorGroupFirst[g] && tag < kPhrasorGroupFirst[g] + kPhrasorGroupSize[g]) return g;
    return -1;
}

} // namespace

// While the base constructor runs, virtual calls stay in PIps, so Phrasor's own phraseChanged()
// and syncControls() have not run yet. They are made up for here.
Phrasor::Phrasor()
{
    setClassId(kClassId);
    setEffectName(gPhrasorName.getText());
    // The position oscillator follows its list from the start.
    phraseChanged();
    syncControls();
}

// Delegating first makes this a complete Phrasor, so the virtual calls during the restore reach
// Phrasor's overrides.
Phrasor::Phrasor(const Phrasor& other) : Phrasor()
{
    takeSettingsOf(other);
}

void Phrasor::initialize()
{
    PIps::initialize();
    syncControls();
}

UValue* Phrasor::getParameterByTag(int32 tag)
{
    if (tag >= kUsePhrase && tag < kUsePhrase + kSwitchCount)
    {
        UValue& value = switches[size_t(tag - kUsePhrase)];
        // A switch gets its owner and tag when it is first asked for; later calls return the same
        // value as it is.
        if (!value.getOwner()) bindOwnValue(value, tag);
        return &value;
    }
    if (tag == kTransposeModeTag) return &transposeMode;
    return PIps::getParameterByTag(tag);
}

UValue* Phrasor::findValueByPath(const char8* path)
{
    if (path)
    {
        for (int32 i = 0; i < kSwitchCount; ++i)
            if (kPhrasorNames[i] && std::strcmp(path, kPhrasorNames[i]) == 0)
                return getParameterByTag(kUsePhrase + i);
        if (std::strcmp(path, "PhrasorTransposeMode") == 0) return getParameterByTag(kTransposeModeTag);
        // The source list has an empty name in the table of PIps, so its path is answered here.
        if (std::strcmp(path, "PhrasorSourceType") == 0) return getParameterByTag(kSourceType);
    }
    return PIps::findValueByPath(path);
}

bool Phrasor::getParameterName(int32 tag, Veltraxon::String& out)
{
    for (const PhrasorTitle& title : gPhrasorTitles)
        if (title.tag == tag) return ParaEffects::laneName(*this, title.text.getText(), false, out);
    return false;
}

bool Phrasor::usesPhrase() const
{
    // Reads the published copy, not the list value, because playEngine asks this on the thread
    // that drives the engine.
    return settings.sourceType.load(std::memory_order_relaxed) == 0;
}

// Turns one switch of a group on and the rest off. selectIn(3, 1) sets 4015, clears 4014 and 4016
// and stores 4015 as current. An index outside the group clears the whole group and stores -1.
void Phrasor::selectIn(int32 group, int32 index)
{
    // The earlier state is put back instead of false: applySwitch calls this with `applying`
    // already set and still has values to change afterwards.
    const bool was = applying;
    applying = true;
    for (int32 i = 0; i < kPhrasorGroupSize[group]; ++i)
        switches[size_t(kPhrasorGroupFirst[group] - kUsePhrase + i)].setValue(i == index ? 1 : 0);
    current[size_t(group)] =
        index >= 0 && index < kPhrasorGroupSize[group] ? kPhrasorGroupFirst[group] + index : -1;
    applying = was;
}

// Carries a switch into its list value; the index is the tag minus the first tag of the group, so
// 4016 gives 4016 - 4014 = 2, the third velocity source. Group 1 has no branch, as
// acceptValueChange does not send it here.
void Phrasor::applySwitch(int32 tag)
{
    setModified();
    const int32 group = phrasorGroupOf(tag);
    const bool was = applying;
    applying = true;
    if (tag == kSourceType || group == 0)
    {
        if (group == 0)
        {
            valueOf(kSourceType)->setValue(tag - kUsePhrase);
            selectIn(0, tag - kUsePhrase);
        }
        else
            current[0] = -1;
        // With the phrase as source, quantize and length go to 0. `applying` keeps
        // PIps::applyParameter out, so quantizeTicks is stored by hand. The minimum of the length,
        // which a quantize change raises, has to drop before the value can.
        if (valueOf(kSourceType)->getValue() == 0)
        {
            valueOf(kQuantize)->setValue(0);
            quantizeTicks.store(0);
            valueOf(kLength)->setMin(0);
            valueOf(kLength)->setValue(0);
        }
        applying = was;
        // syncControls() then selects the source switch again, which is needed when the list
        // itself was changed and current[0] was cleared above, and publishes once more after
        // filling in the values a pattern needs.
        updateSettings();
        syncControls();
    }
    else if (tag == kTransposeModeTag || group == 2)
    {
        if (group == 2)
        {
            transposeMode.setValue(tag - kTransposeOff);
            selectIn(2, tag - kTransposeOff);
        }
        else
            current[2] = -1;
    }
    else if (group == 3)
    {
        valueOf(kVelocitySource)->setValue(tag - kVelocityPhrase);
        selectIn(3, tag - kVelocityPhrase);
    }
    else if (group == 4)
    {
        valueOf(kOrderingMode)->setValue(tag - kSortFirstTag);
        // PIps stores the sort mode when its list changes, but `applying` holds that back here.
        // Without this store updateSettings() would publish the old ordering.
        sortMode.store(tag - kSortFirstTag);
        selectIn(4, tag - kSortFirstTag);
    }
    applying = was;
    updateSettings();
}

bool Phrasor::acceptValueChange(UValue* value, double time)
{
    if (applying || !value) return true;
    for (int32 i = 0; i < kSwitchCount; ++i)
        if (value == &switches[size_t(i)])
        {
            const int32 tag = kUsePhrase + i;
            // Turning a switch off by hand changes nothing; the group shows it again.
            if (value->getValue() == 0 || phrasorGroupOf(tag) == 1)
                syncControls();
            else
                applySwitch(tag);
            return true;
        }
    if (value == &transposeMode)
    {
        applySwitch(kTransposeModeTag);
        return true;
    }
    // The base goes first, so the new source is stored and published before applySwitch() adds
    // what the source implies for quantize, length and the switches.
    PIps::acceptValueChange(value, time);
    if (value == valueOf(kSourceType)) applySwitch(kSourceType);
    return true;
}

// Sets the switches from the list values, the reverse of applySwitch(), and enables the controls
// that fit the source. It does nothing as long as the values do not exist.
void Phrasor::syncControls()
{
    if (!valueOf(kSourceType)) return;
    selectIn(0, valueOf(kSourceType)->getValue());
    selectIn(1, valueOf(kArpeggiatorMode)->getValue());
    selectIn(2, transposeMode.getValue());
    selectIn(3, valueOf(kVelocitySource)->getValue());
    selectIn(4, valueOf(kOrderingMode)->getValue());
    const bool was = applying;
    applying = true;
    const bool phraseSource = valueOf(kSourceType)->getValue() == 0;
    if (!phraseSource)
    {
        // After the phrase source both length and quantize are 0. A value below 2 becomes 120, a
        // sixteenth note at 480 ticks per quarter; a larger one stays as chosen.
        if (valueOf(kLength)->getValue() < 2)
        {
            valueOf(kLength)->setMin(0);
            valueOf(kLength)->setValue(120);
        }
        if (quantizeTicks.load() < 2)
        {
            quantizeTicks.store(120);
            valueOf(kQuantize)->setValue(120);
        }
    }
    valueOf(kPositionOsc)->setEnabled(phraseSource);
    valueOf(kPlayMode)->setEnabled(phraseSource);
    switches[size_t(kVelocityPhrase - kUsePhrase)].setEnabled(phraseSource);
    applying = was;
    updateSettings();
}

void Phrasor::phraseChanged()
{
    // The base goes first because it refreshes phraseStepCount, which setOscillator() takes as the
    // cycle of the step types. The check below is there because setOscillator() uses the engines
    // without testing them.
    PIps::phraseChanged();
    if (!sliceEngine) return;
    positionOscType = kPhrasorPositionTypes[std::clamp(valueOf(kPositionOsc)->getValue(), 0, 5)];
    setOscillator(2, positionOscType);
}

void Phrasor::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    // The values follow on the GUI thread (the base's handling of automation).
    PIps::handleParameterEvent(event);
}

CmObject* Phrasor::getPresetController(const char8* name)
{
    bool made = false;
    CmObject* controller = MidiEffectPresets::controllerFor(name, gPhrasorName.getText(), this, this,
                                                            presetList, presetController, &made);
    // A newly made controller has to show the stored preset. The flag makes loadPreset() return at
    // once, so showing the index does not load the preset over the current settings.
    if (made && presetIndex != -1)
    {
        presetLoadSuppressed = true;
        presetList->setValue(presetIndex);
        presetLoadSuppressed = false;
    }
    return controller;
}

CmObject* Phrasor::openView(int32 kind, const char16* title)
{
    if (kind != 1) return nullptr;
    return openStandardView(kind, title, "SporvinQV View", "SporvinQV View");
}

void Phrasor::playEngine(IPSEngine& engine, double from, double to) QUIVRA_NONBLOCKING
{
    // Nothing is played while a restore replaces the phrase and the values. The source is read
    // anew for each slice, so a change of source counts from the next slice on.
    if (isRestoring()) return;
    if (usesPhrase())
        engine.playPhrase(from, to);
    else
        engine.playPattern(from, to);
}

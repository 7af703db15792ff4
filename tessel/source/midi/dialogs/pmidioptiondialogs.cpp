/*
 * Holds the state and rules of the MIDI option dialogs, apart from any drawing. A dialog creates
 * its values, most dialogs load them from a named defaults group, and describe lists them as
 * controls for whoever shows the dialog. run passes the dialog to the installed runner; changes
 * and button presses come back through update, which tells them apart by the sender's tag. OK
 * publishes the result and, where a dialog has a group, stores it there, while Cancel stores
 * nothing. Initialisers seed the groups, and the dialog constructors rely on that seeding for
 * their first values.
 */
#include "midi/dialogs/pmidioptiondialogs.h"

#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "midi/functions/mmidifunctiontexts.h"
#include "midi/values/pmidinotevalue.h"

namespace
{

// These hand over the functions that seed the option groups. A dialog whose group is not there
// keeps the values set by its own constructor, so the seeding has to come before the first dialog
// is built.
FInitializer gOptionTransposeInit(&PMidiOptionGroups::initTranspose, "PTransposeSetupDialog");
FInitializer gOptionVelocityInit(&PMidiOptionGroups::initVelocity, "PVelocitySetupDialog");
FInitializer gOptionRemoveNotesInit(&PMidiOptionGroups::initRemoveNotes, "PRemoveNotesSetupDialog");
FInitializer gOptionTapTempoInit(&PMidiOptionGroups::initTapTempo, "PTapTempoOptionsDialog");
FInitializer gOptionMergeInit(&PMidiOptionGroups::initMerge, "PMidiMergeOptionsDialog");
FInitializer gOptionLegatoInit(&PMidiOptionGroups::initLegato, "PLegatoOptionsDialog");

// One runner serves all dialogs. As a function-local static it is created on first use, so it can
// also be installed from another file's static initialiser. The reference lets setRunner replace
// it.
PMidiOptionDialog::Runner& optionDialogRunner()
{
    static PMidiOptionDialog::Runner runner;
    return runner;
}

struct OptionDefault
{
    const char8* key;
    int32 value;
};

// Writes every key, but only into an empty group.
void optionFillEmpty(const char8* name, std::initializer_list<OptionDefault> keys)
{
    // All or nothing: a group that already holds a single key is left exactly as it is, and its
    // other keys are not added.
    FDefaults* group = FDefaultPool::instance()->getDefaults(name);
    if (!group || !group->isEmpty()) return;
    for (const OptionDefault& key : keys)
        group->setInt(key.key, key.value);
}

// Writes each missing key.
void optionFillMissing(const char8* name, std::initializer_list<OptionDefault> keys)
{
    // Works key by key, unlike optionFillEmpty. A merge group holding just "EraseDest" keeps that
    // setting and gains the other three.
    FDefaults* group = FDefaultPool::instance()->getDefaults(name);
    if (!group) return;
    for (const OptionDefault& key : keys)
        group->initInt(key.key, key.value);
}

// May give null. Callers test for that and then keep their built-in values when loading, or skip
// storing on OK.
FDefaults* optionExistingGroup(const char8* name)
{
    return FDefaultPool::instance()->getDefaults(name, 0, false);
}

// The caller owns the new value; the dialogs release theirs in their destructors.
UValue* optionSwitch(bool on)
{
    auto* value = new UValue;
    value->setValue(on ? 1 : 0);
    return value;
}

// The position in this list is what the "Combination" key stores, so reordering the texts would
// change the meaning of saved settings. The null ends the list.
const char16* const kOptionCombinations[] = {u"Both", u"One of", nullptr};

} // namespace

// ---------------------------------------------------------------------------

bool PMidiOptionGroups::initTranspose()
{
    // 127 and 0 span the whole MIDI note range. "Old Scale" is not seeded here because its start
    // value has to be asked from a PMidiScaleValue; the transpose dialog's constructor adds it.
    optionFillEmpty(kTranspose, {{"Amount", 0},
                                 {"Top Note", 127},
                                 {"Bottom Note", 0},
                                 {"Use Range", 0},
                                 {"Use Scale Correction", 0},
                                 {"Key Note", 0},
                                 {"Scale Number", 0},
                                 {"Key Context", 0}});
    return true;
}

bool PMidiOptionGroups::initVelocity()
{
    optionFillEmpty(kVelocity, {{"Type", 0}, {"Value 1", 0}, {"Value 2", 0}});
    return true;
}

bool PMidiOptionGroups::initRemoveNotes()
{
    // Both criteria start switched on, and Combination 0 selects "Both".
    optionFillEmpty(kRemoveNotes, {{"Minimum Ticks", 120},
                                   {"Minimum Velocity", 20},
                                   {"Use Ticks", 1},
                                   {"Use Velocity", 1},
                                   {"Combination", 0}});
    return true;
}

bool PMidiOptionGroups::initTapTempo()
{
    optionFillMissing(kTapTempo, {{"Quantize", 3}, {"MoveToStart", 0}});
    return true;
}

bool PMidiOptionGroups::initMerge()
{
    // The key names must match kOptionMergeKeys, and the values agree with the merge dialog's own
    // start state, where just the inserts are included.
    optionFillMissing(kMerge,
                      {{"IncludeInserts", 1}, {"IncludeSends", 0}, {"EraseDest", 0}, {"IncludeChase", 0}});
    return true;
}

bool PMidiOptionGroups::initLegato()
{
    optionFillMissing(kLegato, {{"Contextual", 0}});
    return true;
}

// ---------------------------------------------------------------------------

QUIVRA_SEAM(pMidiOptionDialogSetRunnerSeam, "PMidiOptionDialog::setRunner", "tessel_midi");

// Returns the runner that was installed before, so a caller can put it back later. An empty runner
// uninstalls the current one.
PMidiOptionDialog::Runner PMidiOptionDialog::setRunner(Runner runner)
{
    // The test must come before the move below, which may leave runner empty.
    pMidiOptionDialogSetRunnerSeam.setInstalled(runner != nullptr);
    Runner previous = optionDialogRunner();
    optionDialogRunner() = std::move(runner);
    return previous;
}

// Returns when the dialog is finished, whether by OK, by Cancel or by a runner that simply came
// back. Clearing the flag first lets the same dialog object run again.
void PMidiOptionDialog::run()
{
    closed = false;
    Runner& runner = optionDialogRunner();
    if (runner) runner(*this);
    // A runner that left it open, or none at all: the user cancelled.
    if (!closed)
    {
        // A temporary on the stack stands in for the Cancel button. An update method may read its
        // tag but must not keep the pointer, which dies with this block.
        UValue cancel;
        cancel.setTag(kCancelTag);
        update(&cancel);
    }
    // Holds even for a dialog whose update ignores the cancel tag.
    closed = true;
}

void PMidiOptionDialog::tag(UValue* value, int32 number)
{
    value->setTag(number);
}

// ---------------------------------------------------------------------------

PRemoveNotesSetupDialog::PRemoveNotesSetupDialog()
    : PMidiOptionDialog(u"Delete Notes", u"midi/remove notes"), minimumTicks(new UIntValue(1, 10000)),
      minimumVelocity(new UIntValue(0, 127)), useTicks(optionSwitch(false)), useVelocity(optionSwitch(false)),
      combination(new UStringListValue(kOptionCombinations))
{
    // Only the two switches need tags, because update has a rule for them. The thresholds and the
    // combination are simply read when OK arrives.
    tag(useTicks, kUseTicksTag);
    tag(useVelocity, kUseVelocityTag);
    if (FDefaults* group = optionExistingGroup(kGroup))
    {
        // A missing key reads 0.
        minimumTicks->setValue(group->getInt("Minimum Ticks"));
        minimumVelocity->setValue(group->getInt("Minimum Velocity"));
        useTicks->setValue(group->getInt("Use Ticks") != 0 ? 1 : 0);
        useVelocity->setValue(group->getInt("Use Velocity") != 0 ? 1 : 0);
        combination->setValue(group->getInt("Combination"));
    }
    // Brings the enabled states in line with the loaded switches and repairs a state with both
    // off. In that case the first call turns the velocity criterion on, and the second finds it on
    // and leaves it so.
    applyRule(useTicks);
    applyRule(useVelocity);
}

PRemoveNotesSetupDialog::~PRemoveNotesSetupDialog()
{
    // The casts give the braced list a single element type, which the loop needs because the
    // members have different pointer types.
    for (CmObject* value : {static_cast<CmObject*>(minimumTicks), static_cast<CmObject*>(minimumVelocity),
                            static_cast<CmObject*>(useTicks), static_cast<CmObject*>(useVelocity),
                            static_cast<CmObject*>(combination)})
        value->releaseRef();
}

// Enables the threshold of a criterion that is on and disables that of one that is off. The
// combination is enabled only while both are on, since it has no meaning for a single criterion.
void PRemoveNotesSetupDialog::applyRule(UValue* criterion)
{
    UValue* other = criterion == useTicks ? useVelocity : useTicks;
    UValue* threshold = criterion == useTicks ? minimumTicks : minimumVelocity;
    if (criterion->getValue() != 0)
    {
        threshold->setEnabled(true);
        if (other->getValue() != 0) combination->setEnabled(true);
        return;
    }
    threshold->setEnabled(false);
    combination->setEnabled(false);
    if (other->getValue() == 0)
    {
        // At least one criterion stays on; the switch is told like a click.
        other->setValue(1);
        // Runs this method again for the other switch. That call sees it on, enables its threshold
        // and returns, so the recursion stops after one step.
        update(other);
    }
}

void PRemoveNotesSetupDialog::update(UValue* sender)
{
    if (!sender) return;
    switch (sender->getTag())
    {
    case kUseTicksTag:
        applyRule(useTicks);
        break;
    case kUseVelocityTag:
        applyRule(useVelocity);
        break;
    // Disabled values are stored too, so a threshold keeps its number while its criterion is off
    // and shows it again next time.
    case kOkTag:
        confirmed = true;
        if (FDefaults* group = optionExistingGroup(kGroup))
        {
            group->setInt("Minimum Ticks", minimumTicks->getValue());
            group->setInt("Minimum Velocity", minimumVelocity->getValue());
            group->setInt("Use Ticks", useTicks->getValue());
            group->setInt("Use Velocity", useVelocity->getValue());
            group->setInt("Combination", combination->getValue());
        }
        close();
        break;
    case kCancelTag:
        confirmed = false;
        close();
        break;
    default:
        break;
    }
}

// The controls refer to the dialog's own value objects, so an edit needs no copying back. Two of
// them share minimumTicks and therefore show and change the same length.
void PRemoveNotesSetupDialog::describe(std::vector<Control>& controls) const
{
    using C = Control;
    controls = {
        {C::kCheckBox, useTicks, u"", u"", 0, 0},
        {C::kValueBox, minimumTicks, MMidiFunctionTexts::get(u"Minimum Length"), u"", 0, 1},
        // The same length as a part of a bar, with a menu of spans.
        {C::kBarRange, minimumTicks, u"", u"", 1, 0, kLengthBarStyle},
        {C::kCheckBox, useVelocity, u"", u"", 2, 0},
        {C::kValueBox, minimumVelocity, MMidiFunctionTexts::get(u"Minimum Velocity"), u"", 2, 1},
        {C::kOptionMenu, combination, MMidiFunctionTexts::get(u"Remove when under"), u"", 3, 0},
    };
}

// ---------------------------------------------------------------------------

PMidiDissolveOptionsDialog::PMidiDissolveOptionsDialog(bool canSeparateChannels, bool canSeparatePitches,
                                                       bool* optimizedDisplayOut)
    : PMidiOptionDialog(u"Dissolve Part", u"midi/dissolve parts"), choice(new UIntValue(0, 1)),
      optimizedDisplay(optionSwitch(true)), channelsEnabled(canSeparateChannels),
      pitchesEnabled(canSeparatePitches), optimizedDisplayOut(optimizedDisplayOut)
{
    // Channels are preferred; an option that cannot apply is never offered.
    if (canSeparateChannels)
        choice->setValue(kSeparateChannels);
    else if (canSeparatePitches)
        choice->setValue(kSeparatePitches);
}

PMidiDissolveOptionsDialog::~PMidiDissolveOptionsDialog()
{
    choice->releaseRef();
    optimizedDisplay->releaseRef();
}

// The caller's flag is written on OK alone and may be null. Cancel closes without touching it or
// the cancelled state.
void PMidiDissolveOptionsDialog::update(UValue* sender)
{
    if (!sender) return;
    if (sender->getTag() == kOkTag)
    {
        cancelled = false;
        if (optimizedDisplayOut) *optimizedDisplayOut = optimizedDisplay->getValue() != 0;
        close();
    }
    else if (sender->getTag() == kCancelTag)
        close();
}

void PMidiDissolveOptionsDialog::describe(std::vector<Control>& controls) const
{
    using C = Control;
    // Both radio buttons work on the one choice value and differ in the number they stand for. The
    // last field greys out a separation the caller ruled out.
    controls = {
        {C::kRadioButton, choice, MMidiFunctionTexts::get(u"Separate Channels"), u"", 0, 0, kSeparateChannels,
         channelsEnabled},
        {C::kRadioButton, choice, MMidiFunctionTexts::get(u"Separate Pitches"), u"", 1, 0, kSeparatePitches,
         pitchesEnabled},
        {C::kCheckBox, optimizedDisplay, MMidiFunctionTexts::get(u"Optimized Display"), u"", 2, 0},
    };
}

// ---------------------------------------------------------------------------

namespace
{
// Position i here, in boxes and in the texts of describe means the same option, so the three must
// keep one order.
const char8* const kOptionMergeKeys[] = {"IncludeInserts", "IncludeSends", "EraseDest", "IncludeChase"};
}

PMidiMergeOptionsDialog::PMidiMergeOptionsDialog(bool showWarning)
    : PMidiOptionDialog(u"MIDI Merge Options", u"midi/merge midi"), showWarning(showWarning)
{
    // These start values count only without a defaults group. With one, all four boxes are
    // overwritten, and a missing key would switch its box off; initMerge prevents that by adding
    // missing keys.
    for (int32 i = 0; i < 4; ++i)
        boxes[i] = optionSwitch(i == kIncludeInserts);
    if (FDefaults* group = optionExistingGroup(PMidiOptionGroups::kMerge))
        for (int32 i = 0; i < 4; ++i)
            boxes[i]->setValue(group->getInt(kOptionMergeKeys[i]) != 0 ? 1 : 0);
}

PMidiMergeOptionsDialog::~PMidiMergeOptionsDialog()
{
    for (UValue* box : boxes)
        box->releaseRef();
}

// Ticking a box needs no reaction here, since the boxes are independent of one another. They are
// read and stored together on OK.
void PMidiMergeOptionsDialog::update(UValue* sender)
{
    if (!sender) return;
    if (sender->getTag() == kOkTag)
    {
        cancelled = false;
        if (FDefaults* group = optionExistingGroup(PMidiOptionGroups::kMerge))
            for (int32 i = 0; i < 4; ++i)
                group->setInt(kOptionMergeKeys[i], boxes[i]->getValue());
        close();
    }
    else if (sender->getTag() == kCancelTag)
        close();
}

void PMidiMergeOptionsDialog::describe(std::vector<Control>& controls) const
{
    const char16* const texts[] = {u"Include Inserts", u"Include Sends", u"Erase Destination",
                                   u"Include Chase"};
    // Entries are appended below, so a vector that is passed in again must be emptied first.
    controls.clear();
    for (int32 i = 0; i < 4; ++i)
        controls.push_back({Control::kCheckBox, boxes[i], MMidiFunctionTexts::get(texts[i]), u"", i, 0});
}

// ---------------------------------------------------------------------------

namespace
{
const char16* const kOptionVelocityTypes[] = {u"Add/Subtract", u"Compress/Expand", u"Limit", nullptr};

// The list of the three types, made once and translated.
const char16* const* optionVelocityTypes()
{
    // Static storage keeps the list valid after the return. It starts as all nulls: the first
    // entry tells whether the list has been filled, and the fourth stays null as the end mark. The
    // texts keep the language of the first call.
    static const char16* texts[4] = {};
    if (!texts[0])
        for (int32 i = 0; i < 3; ++i)
            texts[i] = MMidiFunctionTexts::get(kOptionVelocityTypes[i]);
    return texts;
}
} // namespace

PVelocitySetupDialog::PVelocitySetupDialog()
    : PMidiOptionDialog(MMidiFunctionTexts::get(u"Velocity"), u"midi/velocity"),
      type(new UStringListValue(optionVelocityTypes())), value1(new UIntValue(0, 1)),
      value2(new UIntValue(0, 1))
{
    tag(type, kTypeTag);
    tag(value1, kValue1Tag);
    tag(value2, kValue2Tag);
    // Applies when there is no defaults group to load a type from.
    type->setValue(kAddSubtract);
    if (FDefaults* group = optionExistingGroup(kGroup))
    {
        type->setValue(group->getInt("Type"));
        // Must come before the values are loaded. value1 is created with the range 0 to 1, and a
        // stored amount such as -20 lies in range only after the type has widened it to -127..127.
        applyTypeRange(type->getValue());
        value1->setValue(group->getInt("Value 1"));
        value2->setValue(group->getInt("Value 2"));
    }
    // Sets the labels and the unit for the loaded type. Without a group it is also the step that
    // gives value1 its proper range.
    update(type);
}

PVelocitySetupDialog::~PVelocitySetupDialog()
{
    type->releaseRef();
    value1->releaseRef();
    value2->releaseRef();
}

// value1 serves all three types with a different range: a signed amount, a percentage up to 300,
// or an upper velocity. value2 is the lower velocity and is enabled just for the limit type. An
// unknown kind changes nothing.
void PVelocitySetupDialog::applyTypeRange(int32 kind)
{
    switch (kind)
    {
    case kAddSubtract:
        value1->setMin(-127);
        value1->setMax(127);
        value2->setEnabled(false);
        break;
    case kCompressExpand:
        value1->setMin(0);
        value1->setMax(300);
        value2->setEnabled(false);
        break;
    case kLimit:
        value1->setMin(0);
        value1->setMax(127);
        value2->setMin(0);
        value2->setMax(127);
        value2->setEnabled(true);
        break;
    default:
        break;
    }
}

void PVelocitySetupDialog::update(UValue* sender)
{
    if (!sender) return;
    switch (sender->getTag())
    {
    case kTypeTag:
        // The range goes with the label: switching the type alters both what value1 means and
        // which numbers it accepts.
        applyTypeRange(type->getValue());
        switch (type->getValue())
        {
        case kAddSubtract:
            value1Label = MMidiFunctionTexts::get(u"Amount");
            value1Unit = u"";
            value2Label = u"";
            break;
        case kCompressExpand:
            value1Label = MMidiFunctionTexts::get(u"Ratio");
            value1Unit = u"%";
            value2Label = u"";
            break;
        case kLimit:
            value1Label = MMidiFunctionTexts::get(u"Upper");
            value1Unit = u"";
            value2Label = MMidiFunctionTexts::get(u"Lower");
            break;
        default:
            break;
        }
        break;
    // Keeps the upper limit at or above the lower one, and the value just edited wins. Setting the
    // upper limit to 40 while the lower is 60 pulls the lower down to 40; other types have no such
    // pair.
    case kValue1Tag:
        if (type->getValue() == kLimit && value1->getValue() < value2->getValue())
            value2->setValue(value1->getValue());
        break;
    // The mirror case: raising the lower limit to 90 while the upper is 70 lifts the upper to 90.
    // The two are equal afterwards, so a repeated call would change nothing.
    case kValue2Tag:
        if (type->getValue() == kLimit && value1->getValue() < value2->getValue())
            value1->setValue(value2->getValue());
        break;
    case kOkTag:
        confirmed = true;
        if (FDefaults* group = optionExistingGroup(kGroup))
        {
            group->setInt("Type", type->getValue());
            group->setInt("Value 1", value1->getValue());
            group->setInt("Value 2", value2->getValue());
        }
        close();
        break;
    case kCancelTag:
        confirmed = false;
        close();
        break;
    default:
        break;
    }
}

// Labels and unit are taken as the last type change left them, so the list has to be fetched again
// after the type changes.
void PVelocitySetupDialog::describe(std::vector<Control>& controls) const
{
    using C = Control;
    controls = {
        {C::kOptionMenu, type, MMidiFunctionTexts::get(u"Type"), u"", 0, 0},
        {C::kValueBox, value1, value1Label, value1Unit, 1, 0},
        {C::kValueBox, value2, value2Label, u"", 2, 0},
    };
}

// ---------------------------------------------------------------------------

PTransposeSetupDialog::PTransposeSetupDialog(PTransposeSettings& settings)
    : PMidiOptionDialog(MMidiFunctionTexts::get(u"Transpose"), u"midi/transpose"),
      amount(new UIntValue(-127, 127)), useScaleCorrection(optionSwitch(false)), keyContext(new PMidiKeyValue),
      oldScale(new PMidiScaleValue), keyNote(new PMidiKeyValue), scaleNumber(new PMidiScaleValue),
      useRange(optionSwitch(false)), topNote(new PMidiNoteValue(0, 127)), bottomNote(new PMidiNoteValue(0, 127)),
      settings(settings)
{
    amount->setDisplayOnly(true);
    // Without a defaults group the upper barrier starts at the highest MIDI note.
    topNote->setValue(127);
    if (FDefaults* group = optionExistingGroup(kGroup))
    {
        // Adds the key if it is missing, and must do so before "Old Scale" is read below: a
        // missing key reads 0 instead of the "no scale" index. This writes to the group even if
        // the dialog is cancelled later.
        group->initInt("Old Scale", static_cast<PMidiScaleValue*>(oldScale)->getNoScaleIndex());
        amount->setValue(group->getInt("Amount"));
        topNote->setValue(group->getInt("Top Note"));
        bottomNote->setValue(group->getInt("Bottom Note"));
        useRange->setValue(group->getInt("Use Range") != 0 ? 1 : 0);
        useScaleCorrection->setValue(group->getInt("Use Scale Correction") != 0 ? 1 : 0);
        keyNote->setValue(group->getInt("Key Note"));
        scaleNumber->setValue(group->getInt("Scale Number"));
        oldScale->setValue(group->getInt("Old Scale"));
        keyContext->setValue(group->getInt("Key Context"));
    }
    // amount gets no tag because no other value depends on it.
    tag(topNote, kTopNoteTag);
    tag(bottomNote, kBottomNoteTag);
    tag(useRange, kUseRangeTag);
    tag(useScaleCorrection, kUseScaleCorrectionTag);
    tag(keyNote, kKeyNoteTag);
    tag(scaleNumber, kScaleNumberTag);
    tag(keyContext, kKeyContextTag);
    tag(oldScale, kOldScaleTag);
    // Runs after loading, so the enabled states follow the stored switches, or the switched-off
    // start state when there is no group.
    enableRange();
    enableScale();
}

PTransposeSetupDialog::~PTransposeSetupDialog()
{
    for (UValue* value :
         {amount, useScaleCorrection, keyContext, oldScale, keyNote, scaleNumber, useRange, topNote, bottomNote})
        value->releaseRef();
}

// Disabling leaves the numbers alone; they are still stored on OK and return when the range is
// switched on again.
void PTransposeSetupDialog::enableRange()
{
    const bool on = useRange->getValue() != 0;
    topNote->setEnabled(on);
    bottomNote->setEnabled(on);
}

// The current key and scale are switched together with the new ones, since a correction needs both
// sides.
void PTransposeSetupDialog::enableScale()
{
    const bool on = useScaleCorrection->getValue() != 0;
    for (UValue* value : {scaleNumber, keyNote, oldScale, keyContext})
        value->setEnabled(on);
}

void PTransposeSetupDialog::update(UValue* sender)
{
    if (!sender) return;
    switch (sender->getTag())
    {
    case kTopNoteTag:
        // Keeps the barriers in order by moving the one that was not edited. With the lower
        // barrier at 72, setting the upper to 60 moves the lower to 60 as well.
        if (topNote->getValue() < bottomNote->getValue()) bottomNote->setValue(topNote->getValue());
        break;
    case kBottomNoteTag:
        if (topNote->getValue() < bottomNote->getValue()) topNote->setValue(bottomNote->getValue());
        break;
    case kUseRangeTag:
        enableRange();
        break;
    case kUseScaleCorrectionTag:
        enableScale();
        break;
    case kOkTag:
        confirmed = true;
        // The settings are filled whether or not a defaults group exists, and the group is then
        // written from them, so both hold the same numbers. Cancel changes neither.
        settings.amount = amount->getValue();
        settings.topNote = topNote->getValue();
        settings.bottomNote = bottomNote->getValue();
        settings.useRange = useRange->getValue() != 0;
        settings.useScaleCorrection = useScaleCorrection->getValue() != 0;
        settings.keyNote = keyNote->getValue();
        settings.scaleNumber = scaleNumber->getValue();
        settings.keyContext = keyContext->getValue();
        settings.oldScale = oldScale->getValue();
        if (FDefaults* group = optionExistingGroup(kGroup))
        {
            group->setInt("Amount", settings.amount);
            group->setInt("Top Note", settings.topNote);
            group->setInt("Bottom Note", settings.bottomNote);
            group->setInt("Use Range", settings.useRange ? 1 : 0);
            group->setInt("Use Scale Correction", settings.useScaleCorrection ? 1 : 0);
            group->setInt("Key Note", settings.keyNote);
            group->setInt("Scale Number", settings.scaleNumber);
            group->setInt("Key Context", settings.keyContext);
            group->setInt("Old Scale", settings.oldScale);
        }
        close();
        break;
    case kCancelTag:
        confirmed = false;
        close();
        break;
    default:
        break;
    }
}

// keyContext and oldScale are the current key and scale, keyNote and scaleNumber the new ones.
// Swapping a pair here would mislabel the menus without any other sign, as all four are option
// menus.
void PTransposeSetupDialog::describe(std::vector<Control>& controls) const
{
    using C = Control;
    // The keys and scales stand two by two, the current ones above the new.
    controls = {
        {C::kValueBox, amount, MMidiFunctionTexts::get(u"Semitones"), u"", 0, 0},
        {C::kCheckBox, useScaleCorrection, MMidiFunctionTexts::get(u"Scale Correction"), u"", 1, 0},
        {C::kOptionMenu, keyContext, MMidiFunctionTexts::get(u"Current Key"), u"", 2, 0},
        {C::kOptionMenu, oldScale, MMidiFunctionTexts::get(u"Current Scale"), u"", 2, 1},
        {C::kOptionMenu, keyNote, u"", u"", 3, 0},
        {C::kOptionMenu, scaleNumber, MMidiFunctionTexts::get(u"New Scale"), u"", 3, 1},
        {C::kCheckBox, useRange, MMidiFunctionTexts::get(u"Keep Notes in Range"), u"", 4, 0},
        {C::kValueBox, topNote, MMidiFunctionTexts::get(u"Upper Barrier"), u"", 5, 0},
        {C::kValueBox, bottomNote, MMidiFunctionTexts::get(u"Lower Barrier"), u"", 6, 0},
    };
}

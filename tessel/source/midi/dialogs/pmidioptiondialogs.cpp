#include "midi/dialogs/pmidioptiondialogs.h"

#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"

namespace
{

FInitializer gOptionTransposeInit(&PMidiOptionGroups::initTranspose, "PTransposeSetupDialog");
FInitializer gOptionVelocityInit(&PMidiOptionGroups::initVelocity, "PVelocitySetupDialog");
FInitializer gOptionRemoveNotesInit(&PMidiOptionGroups::initRemoveNotes, "PRemoveNotesSetupDialog");
FInitializer gOptionTapTempoInit(&PMidiOptionGroups::initTapTempo, "PTapTempoOptionsDialog");
FInitializer gOptionMergeInit(&PMidiOptionGroups::initMerge, "PMidiMergeOptionsDialog");
FInitializer gOptionLegatoInit(&PMidiOptionGroups::initLegato, "PLegatoOptionsDialog");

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
    FDefaults* group = FDefaultPool::instance()->getDefaults(name);
    if (!group || !group->isEmpty()) return;
    for (const OptionDefault& key : keys)
        group->setInt(key.key, key.value);
}

// Writes each missing key.
void optionFillMissing(const char8* name, std::initializer_list<OptionDefault> keys)
{
    FDefaults* group = FDefaultPool::instance()->getDefaults(name);
    if (!group) return;
    for (const OptionDefault& key : keys)
        group->initInt(key.key, key.value);
}

FDefaults* optionExistingGroup(const char8* name)
{
    return FDefaultPool::instance()->getDefaults(name, 0, false);
}

UValue* optionSwitch(bool on)
{
    auto* value = new UValue;
    value->setValue(on ? 1 : 0);
    return value;
}

const char16* const kOptionCombinations[] = {u"Both", u"One of", nullptr};

} // namespace

// ---------------------------------------------------------------------------

bool PMidiOptionGroups::initTranspose()
{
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

PMidiOptionDialog::Runner PMidiOptionDialog::setRunner(Runner runner)
{
    Runner previous = optionDialogRunner();
    optionDialogRunner() = std::move(runner);
    return previous;
}

void PMidiOptionDialog::run()
{
    closed = false;
    Runner& runner = optionDialogRunner();
    if (runner) runner(*this);
    // A runner that left it open, or none at all: the user cancelled.
    if (!closed)
    {
        UValue cancel;
        cancel.setTag(kCancelTag);
        update(&cancel);
    }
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
    applyRule(useTicks);
    applyRule(useVelocity);
}

PRemoveNotesSetupDialog::~PRemoveNotesSetupDialog()
{
    for (CmObject* value : {static_cast<CmObject*>(minimumTicks), static_cast<CmObject*>(minimumVelocity),
                            static_cast<CmObject*>(useTicks), static_cast<CmObject*>(useVelocity),
                            static_cast<CmObject*>(combination)})
        value->releaseRef();
}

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

// ---------------------------------------------------------------------------

namespace
{
const char8* const kOptionMergeKeys[] = {"IncludeInserts", "IncludeSends", "EraseDest", "IncludeChase"};
}

PMidiMergeOptionsDialog::PMidiMergeOptionsDialog(bool showWarning)
    : PMidiOptionDialog(u"MIDI Merge Options", u"midi/merge midi"), showWarning(showWarning)
{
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

// ---------------------------------------------------------------------------

PVelocitySetupDialog::PVelocitySetupDialog() : value1(new UIntValue(-127, 127)), value2(new UIntValue(0, 127))
{
}

PVelocitySetupDialog::~PVelocitySetupDialog()
{
    value1->releaseRef();
    value2->releaseRef();
}

void PVelocitySetupDialog::applyTypeRange(int32 type)
{
    switch (type)
    {
    case 0:
        value1->setMin(-127);
        value1->setMax(127);
        value2->setEnabled(false);
        break;
    case 1:
        value1->setMin(0);
        value1->setMax(300);
        value2->setEnabled(false);
        break;
    case 2:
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

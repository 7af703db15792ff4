#include "midi/effects/base/pmidieffectpresets.h"

#include "midi/effects/arpeggiator/pmidiarpeggiator.h"
#include "midi/effects/autopan/pautopanner.h"
#include "midi/effects/chord/chordprocessor.h"
#include "midi/effects/echo/pechogenerator.h"
#include "midi/effects/phrase/phrasor.h"
#include "midi/effects/phrase/pips.h"
#include "midi/effects/tuner/hmtprocessor.h"

#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// The pool's folder list an effect's presets found stays for the session;
// after a test it goes as at the program's end, so that the leak check sees
// none.
void endSessionList(const char16* name)
{
    FPresetList* list = FPresetPool::instance().findList(name, FPresetPool::kFolder);
    if (!list) return;
    // Every finder's use, this one's last: then it leaves the pool.
    while (list->getRefCount() > 1)
        list->releaseUse();
    list->releaseUse();
}

template <class Effect>
std::function<bool()> presetControllerOutlives()
{
    return []
    {
        auto* effect = new Effect;
        CmObject* controller = effect->getPresetController("Preset");
        const bool made = controller && effect->getPresetController("Preset") == controller &&
                          !effect->getPresetController("Other");
        // The effect lets go of its controller and its list: each once.
        effect->releaseRef();
        return made;
    };
}

} // namespace

TEST(MidiEffectPresets, AnEffectWithItsPresetControllerGoesCleanly)
{
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"arpeggiator", presetControllerOutlives<PMidiArpeggiator>()},
        {"AutoPan", presetControllerOutlives<PAutoPanner>()},
        {"chord", presetControllerOutlives<ChordProcessor>()},
        {"MidiEcho", presetControllerOutlives<PEchoGenerator>()},
        {"phrase player", presetControllerOutlives<PIps>()},
        {"phrase module", presetControllerOutlives<Phrasor>()},
        {"micro tuner", presetControllerOutlives<HmtProcessor>()},
    };
    for (const auto& [name, run] : cases)
        EXPECT_TRUE(run()) << name;
    for (const char16* list :
         {u"Sporvin 5", u"AutoPan", u"Tribano", u"MidiEcho", u"IPS", u"Sporvin QV", u"Micro Tunings"})
        endSessionList(list);
}

TEST(MidiEffectPresets, EffectsShareTheirListOfThePoolWhileOneLives)
{
    auto* first = new PEchoGenerator;
    auto* second = new PEchoGenerator;
    ASSERT_NE(first->getPresetController("Preset"), nullptr);
    ASSERT_NE(second->getPresetController("Preset"), nullptr);
    first->releaseRef();
    // The list the first one found is still the second one's.
    ASSERT_NE(second->getPresetController("Preset"), nullptr);
    second->releaseRef();
    // Found again after both went.
    auto* third = new PEchoGenerator;
    EXPECT_NE(third->getPresetController("Preset"), nullptr);
    third->releaseRef();
    endSessionList(u"MidiEcho");
}

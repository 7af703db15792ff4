// Seeds of the logical preset harness: presets as our writer stores them,
// with lines of every class that has a stored form of its own, and one of
// the older form.
#include "seeds/seeds.h"

#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalpreset.h"

namespace
{

Seeds::Bytes logicalSeedOf(logicalPreset& preset)
{
    FMemoryStream stream;
    preset.savePreset(stream);
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(logicalpresets)
{
    std::vector<Seeds::Seed> seeds;
    auto* preset = new logicalPreset;
    seeds.push_back({"empty", logicalSeedOf(*preset)});

    preset->setComment(u"octave");
    preset->getExpertValue()->setValue(1);
    preset->setFunction(logicalPreset::kInsert);
    CmLinkedList& conditions = preset->getConditions();
    conditions.append(new leToken(logicalPreset::kOpenBracket));
    auto* range = new leValue1Target;
    range->setOperatorCode(207);
    range->setParameters(new LeUIntValue(0, 127), new LeUIntValue(0, 127));
    range->getParameter2()->setValue(72);
    conditions.append(range);
    conditions.append(new leToken(104));
    auto* type = new leTypesTarget;
    type->setOperatorCode(200);
    type->setText(u"PMidiNoteEvent");
    type->setParameters(new LeTypeValue, nullptr);
    conditions.append(type);
    conditions.append(new leToken(logicalPreset::kCloseBracket));
    auto* add = new leActionTargetValue1;
    add->setOperationCode(304);
    add->setParameters(new LeUIntValue(0, 127), new LeUFloatValue(0.0f, 100.0f));
    preset->getActions().append(add);
    auto* retype = new leActionTargetTypes;
    retype->setOperationCode(312);
    retype->text.assign(u"PMidiControllerEvent");
    preset->getActions().append(retype);
    Seeds::Bytes lined = logicalSeedOf(*preset);
    seeds.push_back({"lines", lined});

    // The older form: the function first, no domain and no reserved words.
    Seeds::Bytes older(lined.begin(), lined.end() - 24);
    older[0] = 5;
    older[1] = older[2] = older[3] = 0;
    seeds.push_back({"older", older});
    preset->releaseRef();
    return seeds;
}

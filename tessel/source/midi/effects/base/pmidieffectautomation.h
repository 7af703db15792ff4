#pragma once
// The automation reader of MIDI effects: it plays the lanes of the automation
// track that automates an effect into the effect on the player thread, as the
// MIDI channel's reader plays a channel's. A slice's values go into the
// effect's input at the slice's end tick, so the effect takes them in time
// order with the notes from there; a locate's (and a chased slice's start)
// apply at once.

#include "midi/effects/base/pmidieffectbase.h"

namespace PMidiEffectAutomation
{

// The reader the start-up installs (PMidiEffectBase::setAutomationReader).
const PMidiEffectBase::AutomationReader& reader();

} // namespace PMidiEffectAutomation

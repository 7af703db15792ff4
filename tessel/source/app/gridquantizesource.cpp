// The audio edits below the MIDI library snap to the MIDI setup's current
// grid quantize: the start-up installs the setup as the model's source.

#include "base/object/finitializer.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mgridquantize.h"

namespace
{

MGridQuantize* gridQuantizeOfMidiSetup()
{
    PMidiSetup* setup = PMidiSetup::instance();
    CmObject* grid = setup ? setup->getGridQuantize() : nullptr;
    return grid && grid->isA("MGridQuantize") ? static_cast<MGridQuantize*>(grid) : nullptr;
}

void installGridQuantizeSource()
{
    MGridQuantize::setCurrentSource(&gridQuantizeOfMidiSetup);
}

FInitializer gGridQuantizeSource(&installGridQuantizeSource, "GridQuantizeSource", "PMidiSetup");

} // namespace

// The layers below the MIDI library (the audio edits, the length snap, the
// groove quantize) read the MIDI setup's current quantize and groove
// options: the start-up installs the setup as the model's sources. The MIDI
// editors' time scales snap with the same quantize through the wrapper.

#include "app/arrange/pquantizewrapper.h"
#include "base/object/finitializer.h"
#include "editors/midi/mmidieditcontroller.h"
#include "midi/setup/pmidisetup.h"
#include "model/quantize/mgridquantize.h"
#include "model/quantize/mquantizepattern.h"

namespace
{

MGridQuantize* gridQuantizeOfMidiSetup()
{
    PMidiSetup* setup = PMidiSetup::instance();
    CmObject* grid = setup ? setup->getGridQuantize() : nullptr;
    return grid && grid->isA("MGridQuantize") ? static_cast<MGridQuantize*>(grid) : nullptr;
}

MMidiQuantize* quantizeOfMidiSetup()
{
    PMidiSetup* setup = PMidiSetup::instance();
    CmObject* quantize = setup ? setup->getQuantize() : nullptr;
    return quantize && quantize->isA("MMidiQuantize") ? static_cast<MMidiQuantize*>(quantize) : nullptr;
}

void grooveOptionsOfMidiSetup(MQuantizePattern::GrooveOptions& options)
{
    PMidiSetup* setup = PMidiSetup::instance();
    if (!setup) return;
    const PMidiSetup::QuantizeOptions& q = setup->getQuantizeOptions();
    options.preQuantize = q.preQuantize;
    options.origPosition = q.origPosition != 0;
    options.maxMove = q.maxMove;
    options.positionAmount = q.positionAmount;
    options.lengthAmount = q.lengthAmount;
    options.velocityAmount = q.velocityAmount;
}

ITimeScaleQuantizer* makeEditorQuantizer(MMidiQuantize* quantize)
{
    return new PQuantizeWrapper(quantize);
}

void disposeEditorQuantizer(ITimeScaleQuantizer* quantizer)
{
    delete static_cast<PQuantizeWrapper*>(quantizer);
}

void installGridQuantizeSource()
{
    MMidiEditController::setQuantizerMaker(&makeEditorQuantizer, &disposeEditorQuantizer);
    MGridQuantize::setCurrentSource(&gridQuantizeOfMidiSetup);
    MMidiQuantize::setCurrentQuantizeSource(&quantizeOfMidiSetup);
    MQuantizePattern::setGrooveOptionsSource(&grooveOptionsOfMidiSetup);
}

FInitializer gGridQuantizeSource(&installGridQuantizeSource, "GridQuantizeSource", "PMidiSetup");

} // namespace

/*
 * Merges MIDI from the device's input port and from the program itself into one output. Both
 * onMidiEvent and inject send an event to the monitor first and then to the output. startUp makes
 * the shared instance, publishes it through gMerged and PMidiSystem and offers it to the studio;
 * the destructor withdraws it from gMerged and PMidiSystem if it is still the one they hold.
 */
#include "midi/pmergedmidiinput.h"
#include "base/object/fclass.h"

#include "base/object/finitializer.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "model/devices/studio/pstudio.h"

#include <atomic>

CM_IMPLEMENT_CLASS(PMergedMidiInput, PDevice, 1);

namespace
{

// The merged output: subtype "merged", so that the registry neither stores it
// as a connection nor offers it as a system port.
class PMergedMidiOutput : public PMidiOutput
{
public:
    PMergedMidiOutput(FNode* device) : PMidiOutput(device, "All MIDI Inputs", 0, "merged") {}
};

std::atomic<PMergedMidiInput*> gMerged{nullptr};

FInitializer gMergedStartUp(&PMergedMidiInput::startUp, "PMergedMidiInput", "PMidiSystem");

// Studio flags: state not in the project, not removable.
constexpr uint32 kStudioFlags = PStudio::kNotRemovable;

} // namespace

PMergedMidiInput::PMergedMidiInput() : PDevice(kDeviceName)
{
    input = new PMidiInput(this, "In", 0, this, 0);
    addInputPort(input, false);
    output = new PMergedMidiOutput(this);
    addOutputPort(output, true);
    monitor = new PMergedMidiOutput(this);
}

// The copy starts without ports of its own: while output is null, onMidiEvent and inject return at
// once, and the destructor skips the null pointers.
PMergedMidiInput::PMergedMidiInput(const PMergedMidiInput& other)
    : PDevice(other), input(nullptr), output(nullptr), monitor(nullptr)
{
}

PMergedMidiInput::~PMergedMidiInput()
{
    if (PMidiSystem::instance().getMergedInput() == this) PMidiSystem::instance().setMergedInput(nullptr);
    if (input) input->setReceiver(nullptr);
    if (monitor)
    {
        monitor->disconnectAll();
        monitor->release();
    }
    PMergedMidiInput* self = this;
    // Clears the global only if it still points to this object, so that destroying a copy leaves
    // the published instance in place.
    gMerged.compare_exchange_strong(self, nullptr);
}

int32 PMergedMidiInput::onMidiEvent(std::intptr_t, PMidiEvent* event)
{
    if (!output || !event) return 0;
    if (monitor) monitor->send(event);
    output->send(event);
    return 0;
}

void PMergedMidiInput::inject(PMidiEvent* event)
{
    if (!output || !event) return;
    if (monitor) monitor->send(event);
    output->send(event);
}

PMergedMidiInput* PMergedMidiInput::getInstance()
{
    return gMerged.load();
}

void PMergedMidiInput::startUp()
{
    if (gMerged.load()) return;
    auto* merged = new PMergedMidiInput;
    gMerged.store(merged);
    PMidiSystem::instance().setMergedInput(merged);
    if (PStudio* studio = PStudio::instance())
    {
        // This extra reference is meant for the studio; when addDevice refuses the device, it is
        // given back, and gMerged keeps pointing to the object.
        merged->retain();
        if (!studio->addDevice(merged, kStudioFlags)) merged->releaseRef();
    }
}

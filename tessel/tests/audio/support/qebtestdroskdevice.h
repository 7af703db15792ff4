/*
 * Code under test reaches the ports through the device's interface, while the test holds the
 * concrete types and sets or reads their public fields directly. The device owns its ports in one
 * list per direction and hands out plain pointers to them. Reference counting never frees anything
 * here: a port only keeps a tally and the device reports a constant, so the device has to outlive
 * every use of its ports.
 */
#pragma once
// A scripted driver device for tests: ports the test adds or names by count,
// whose buffers exist only while the port is active, and whose references,
// activations, clock source and direct monitoring the test can read back.

#include "audio/drosk/idrosk.h"

#include <memory>
#include <string>
#include <vector>

class QebTestDroskPort final : public Veltraxon::Drosk::IPort, public Veltraxon::Drosk::IPortIndex
{
public:
    // An `index` below 0 hides the port index interface.
    QebTestDroskPort(std::string name, std::string label, int32 index = -1, int32 frames = 512)
        : name(std::move(name)), label(std::move(label)), index(index),
          buffer(static_cast<size_t>(frames), 0.0f)
    {
    }
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // Compared with the current `index`, so a test can reveal or hide the interface after
        // construction by changing the field.
        if (index >= 0 && Veltraxon::iidEqual(iid, Veltraxon::Drosk::IPortIndex::iid))
        {
            // A successful query counts as a reference, so the caller owes a release(); a tally
            // back at 1 means all were returned.
            ++references;
            *obj = static_cast<Veltraxon::Drosk::IPortIndex*>(this);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }
    Veltraxon::tresult setActive(bool state) override
    {
        active = state;
        // Counts calls, not changes: switching on and then off gives 2, and repeating a state
        // counts again.
        ++activations;
        return Veltraxon::kResultOk;
    }
    bool supportsDirectMonitoring() override { return directMonitoring; }
    // The storage outlives deactivation, so samples written earlier are still there when the port
    // is activated again.
    float* getBuffer() override { return active ? buffer.data() : nullptr; }
    const char8* getName() override { return name.c_str(); }
    const char8* getLabel() override { return label.c_str(); }
    int32 getPortIndex() override { return index; }

    std::string name;
    std::string label;
    int32 index;
    uint32 references = 1;
    bool active = false;
    int32 activations = 0;
    // Whether the hardware can route the port by itself.
    bool directMonitoring = false;
    std::vector<float> buffer;
};

class QebTestDroskDevice : public Veltraxon::Drosk::IDevice
{
public:
    QebTestDroskDevice() = default;
    // `outputs` ports named "Out 1"... and `inputs` named "In 1"...
    QebTestDroskDevice(int32 outputs, int32 inputs)
    {
        for (int32 i = 0; i < outputs; ++i)
            add(Veltraxon::Drosk::kOutputPorts, "Out " + std::to_string(i + 1));
        for (int32 i = 0; i < inputs; ++i)
            add(Veltraxon::Drosk::kInputPorts, "In " + std::to_string(i + 1));
    }
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // `direction` indexes the array unchecked and must be 0 or 1.
    int32 getPortCount(int32 direction) override { return static_cast<int32>(ports[direction].size()); }
    Veltraxon::Drosk::IPort* getPort(int32 direction, int32 index) override
    {
        auto& list = ports[direction];
        // An index outside the list gives null; a valid one gives the port without adding to its
        // tally.
        return index >= 0 && index < static_cast<int32>(list.size()) ? list[static_cast<size_t>(index)].get()
                                                                      : nullptr;
    }
    Veltraxon::tresult getLatencies(int64& output, int64& input) override
    {
        output = outputLatency;
        input = inputLatency;
        return Veltraxon::kResultOk;
    }
    Veltraxon::Drosk::ITimeCodeInput* getTimeCodeInput() override { return nullptr; }
    int32 getClockSource() override { return clockSource; }
    Veltraxon::tresult setClockSource(int32 value) override
    {
        clockSource = value;
        return Veltraxon::kResultOk;
    }
    Veltraxon::tresult setDirectMonitor(bool on) override
    {
        directMonitor = on;
        return Veltraxon::kResultOk;
    }
    bool getDirectMonitor() override { return directMonitor; }

    QebTestDroskPort* add(int32 direction, const std::string& name, const std::string& label = "")
    {
        // Ports made here have index -1 and 512 frames; set `index` on the returned port to expose
        // IPortIndex. An empty label repeats the name.
        ports[direction].push_back(std::make_unique<QebTestDroskPort>(name, label.empty() ? name : label));
        return ports[direction].back().get();
    }

    // Held by pointer so that ports keep their addresses when a later add() grows the list.
    std::vector<std::unique_ptr<QebTestDroskPort>> ports[2];
    int64 outputLatency = 0;
    int64 inputLatency = 0;
    int32 clockSource = 0;
    bool directMonitor = false;
};

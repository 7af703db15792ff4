// The older binary blocks of the audio devices: a device with two outputs and
// two inputs reads the device block (port records into its ports, the rest
// into scratch ports), and the driver manager skips its own block.
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "base/archive/fnewarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <string>

namespace {

// Stands in for a driver's port with no hardware behind it: calls succeed without effect, and
// there is no audio buffer to hand out.
class FuzzDriverPort : public Veltraxon::Drosk::IPort
{
public:
    explicit FuzzDriverPort(const char* name) : name(name) {}
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // The count is a constant because the ports are members of the driver's array; a release must
    // never delete one.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    Veltraxon::tresult setActive(bool) override { return Veltraxon::kResultOk; }
    bool supportsDirectMonitoring() override { return false; }
    float* getBuffer() override { return nullptr; }
    // The pointer is into the port's own string, so it holds only while the port lives and its
    // name is unchanged.
    const char8* getName() override { return name.c_str(); }
    const char8* getLabel() override { return name.c_str(); }
    std::string name;
};

class FuzzDriverDevice : public Veltraxon::Drosk::IDevice
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // Must agree with the bound in getPort and the second dimension of the ports array; the
    // direction makes no difference.
    int32 getPortCount(int32) override { return 2; }
    Veltraxon::Drosk::IPort* getPort(int32 direction, int32 index) override
    {
        // The direction picks the row, 0 for outputs and 1 for inputs: (1, 0) gives "Input 1",
        // while index 2 or -1 gives null.
        return index >= 0 && index < 2 ? &ports[direction][index] : nullptr;
    }
    Veltraxon::tresult getLatencies(int64& output, int64& input) override
    {
        output = input = 0;
        return Veltraxon::kResultOk;
    }
    Veltraxon::Drosk::ITimeCodeInput* getTimeCodeInput() override { return nullptr; }
    int32 getClockSource() override { return 0; }
    Veltraxon::tresult setClockSource(int32) override { return Veltraxon::kResultOk; }
    Veltraxon::tresult setDirectMonitor(bool) override { return Veltraxon::kResultOk; }
    bool getDirectMonitor() override { return false; }
    FuzzDriverPort ports[2][2] = {{FuzzDriverPort("Output 1"), FuzzDriverPort("Output 2")},
                                  {FuzzDriverPort("Input 1"), FuzzDriverPort("Input 2")}};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    // One driver serves every run and outlives each device given its address. Its methods change
    // none of its members, so nothing carries over from one input to the next.
    static FuzzDriverDevice driver;
    {
        auto* device = new PDroskDevice(u"Fuzz Device", &driver);
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        device->readBinary(archive);
        device->releaseRef();
    }
    {
        auto* manager = new PDroskManager;
        // A new stream over the same bytes, so that the manager's read does not depend on where
        // the device's read stopped.
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        manager->readBinary(archive);
        manager->releaseRef();
    }
    return 0;
}

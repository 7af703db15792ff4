#pragma once
// Shared pieces of the preset tests: a list of the preset pool made for one
// test (removed with it), presets holding a parameter snapshot, and a device
// node with two parameters whose preset source is a host preset bank.

#include "base/archive/fattributes.h"
#include "gui/presets/fpresetpool.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/presets/ppresetbank.h"

#include <string>

namespace PresetTesting
{

// A preset holding one parameter's normalized value, and an extra key that
// makes presets with the same value differ when asked.
inline FAttribPreset* snapshot(int32 tag, double normalized, const char8* mark = nullptr)
{
    auto* preset = new FAttribPreset;
    preset->addInt("Parameter Tags", tag);
    preset->addFloat("Parameter Values", normalized);
    if (mark) preset->setString("Mark", mark);
    return preset;
}

// A pool list of its own for the length of a test.
class PoolList
{
public:
    PoolList()
    {
        static int32 serial = 0;
        id = "test presets " + std::to_string(++serial);
        list = FPresetPool::instance().findList(id.c_str(), FPresetPool::kCreate);
    }
    ~PoolList() { FPresetPool::instance().removeList(id.c_str()); }
    PoolList(const PoolList&) = delete;
    PoolList& operator=(const PoolList&) = delete;

    // Presets named "<prefix> 0" ... each holding tag 1025 at i / 100.
    static void fill(FPresetList* target, const char16* prefix, int32 count)
    {
        for (int32 i = 0; i < count; ++i)
        {
            std::u16string name = std::u16string(prefix) + u" " + std::u16string(1, char16(u'0' + i % 10));
            target->addPreset(snapshot(1025, i / 100.0, std::to_string(i).c_str()), name.c_str(), true);
        }
    }

    std::string id;
    FPresetList* list;
};

// A node with volume (1025, 0..127) and pan (1026, -64..63) and an optional
// preset source; it records the preset hooks.
class BankNode : public PDeviceNode
{
public:
    explicit BankNode(const char8* name = "BankNode")
        : PDeviceNode(name, nullptr), volume(0, 127), pan(-64, 63)
    {
    }
    ~BankNode() override
    {
        if (bank) bank->releaseRef();
    }

    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override
    {
        if (selector == kInfoCount) return 2;
        return lookupInfo(this, selector, indexOrTag, name, table(), 2);
    }
    CmObject* getPresetSource(int32 index) override { return index == 0 ? bank : nullptr; }
    bool willApplyPreset(int32 index, CmObject* preset, PPresetBank* source) override
    {
        hooks.push_back("will");
        return PDeviceNode::willApplyPreset(index, preset, source) && !refuseBefore;
    }
    bool didApplyPreset(int32 index, CmObject* preset, PPresetBank* source) override
    {
        hooks.push_back("did");
        return PDeviceNode::didApplyPreset(index, preset, source);
    }

    // Takes over the bank.
    void setBank(PPresetBank* newBank)
    {
        if (bank) bank->releaseRef();
        bank = newBank;
    }

    static const PParamInfo* table()
    {
        static const PParamInfo rows[2] = {
            {1025, PPARAM_MEMBER(BankNode, volume), "volume", nullptr, nullptr, 1, 0},
            {1026, PPARAM_MEMBER(BankNode, pan), "pan", nullptr, nullptr, 1, 0},
        };
        return rows;
    }

    UIntValue volume;
    UIntValue pan;
    PPresetBank* bank = nullptr;
    std::vector<std::string> hooks;
    bool refuseBefore = false;
};

} // namespace PresetTesting

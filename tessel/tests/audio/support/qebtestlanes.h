#pragma once
// A device's automation track as the engine plays it, for tests: read on,
// write off, every change accepted and nothing recorded. `QebTestLanes`
// holds its curves by value; a test overrides what it watches.

#include "model/automation/iautomationcurve.h"
#include "model/devices/nodes/idevice.h"

#include <cstddef>
#include <vector>

class QebTestLaneList : public IAutomationCurveList, public IDeviceAutomation
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 count() QUIVRA_NONBLOCKING override { return 0; }
    IAutomationCurve* getCurve(int32) QUIVRA_NONBLOCKING override { return nullptr; }
    void reserveCurves(int32) override {}
    IAutomationCurveList* getCurveList() QUIVRA_NONBLOCKING override { return this; }
    bool parameterChanged(double, PDeviceNode*, UValue*) override { return true; }
    bool writeValue(double, UValue*, bool) override { return true; }
    void removeAutomationOf(PDeviceNode*) override {}
    CmObject* createTrackFor(PDeviceNode*) override { return nullptr; }
    void setWrite(bool) override {}
    void setRead(bool) override {}
    bool isRead() override { return true; }
    bool isWrite() override { return false; }
    bool isIsolated() override { return false; }
    void setIsolated(bool) override {}
};

template <class Curve>
class QebTestLanes : public QebTestLaneList
{
public:
    int32 count() QUIVRA_NONBLOCKING override { return static_cast<int32>(curves.size()); }
    IAutomationCurve* getCurve(int32 index) QUIVRA_NONBLOCKING override
    {
        return index >= 0 && index < count() ? &curves[static_cast<size_t>(index)] : nullptr;
    }

    std::vector<Curve> curves;
};

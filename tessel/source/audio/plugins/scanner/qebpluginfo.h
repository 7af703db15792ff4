#pragma once
// What the host knows about one plug-in class without loading it: latency,
// bus counts, side-chain inputs, the first input and output arrangements and
// whether it is an instrument; and the live-instance counter of one class.
//
// A record can carry the "scanning" mark: it is written to the list file
// before the class is instantiated for its scan and taken off once the scan
// ended, so that a record still marked at the next start names a class whose
// scan never came back (it crashed the program) and which is not tried again.

#include "base/object/cmobject.h"
#include "base/object/fuid.h"

class FComponentDescription;

class QebPlugInfo : public CmObject
{
    CM_DECLARE_CLASS(QebPlugInfo, CmObject)

    static constexpr int32 kInstrument = 1;

    explicit QebPlugInfo(const Veltraxon::FUID& classId = Veltraxon::FUID()) : classId(classId) {}
    QebPlugInfo(const QebPlugInfo& other) = default;
    ~QebPlugInfo() override = default;

    bool storeAttributes(FAttributes& attributes) override;
    // A missing or malformed class identifier reads as the zero identifier.
    bool restoreAttributes(FAttributes& attributes) override;

    int32 latency = 0;
    int32 sideChainInputs = 0;
    int32 flags = 0;
    uint64 inputArrangement = 0;
    uint64 outputArrangement = 0;
    int32 inputBuses = 0;
    int32 outputBuses = 0;
    Veltraxon::FUID classId;
    // Set while the class is being scanned.
    bool scanning = false;

    bool isInstrument() const { return (flags & kInstrument) != 0; }

    static constexpr const char* kInputBusesKey = "Number of Input Busses";
    static constexpr const char* kOutputBusesKey = "Number of Output Busses";
    static constexpr const char* kInputArrangementKey = "Input Speaker Arrangement";
    static constexpr const char* kOutputArrangementKey = "Output Speaker Arrangement";
    static constexpr const char* kLatencyKey = "Latency";
    static constexpr const char* kSideChainKey = "Side chain input busses";
    static constexpr const char* kFlagsKey = "Flags";
    static constexpr const char* kClassIdKey = "uid";
    // Stored only while set.
    static constexpr const char* kScanningKey = "Scanning";
};

class ComponentInstanceCounter : public CmObject
{
    CM_DECLARE_CLASS(ComponentInstanceCounter, CmObject)

    // A new counter counts the instance it was made for.
    explicit ComponentInstanceCounter(FComponentDescription* description = nullptr,
                                      const Veltraxon::FUID& classId = Veltraxon::FUID())
        : description(description), classId(classId)
    {
    }
    ComponentInstanceCounter(const ComponentInstanceCounter& other) = default;
    ~ComponentInstanceCounter() override = default;

    // Not owned.
    FComponentDescription* description;
    Veltraxon::FUID classId;
    int32 live = 1;
    int32 created = 1;
};

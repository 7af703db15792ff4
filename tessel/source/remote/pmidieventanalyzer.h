#pragma once
// PMidiEventAnalyzer finds the hardware control a user moves while a remote
// learns: it keeps the latest candidate (status kind, channel, address) of
// the events its owner passes, marks the second half of a 14-bit controller
// pair, and reports the candidate to its owner ("descriptionDetermined") as
// soon as the same message comes twice in a row, or once more than 250 ms
// have passed since the first candidate of the sequence (checked in the idle
// pass). A report ends learn mode. GUI thread only.

#include "base/object/cmobject.h"

class PMidiEvent;
struct UniControlData;

class PMidiEventAnalyzer : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PMidiEventAnalyzer, CmObject)

    static constexpr const char8* kReportMessage = "descriptionDetermined";
    static constexpr const char8* kRecordKey = "descriptionPointer";
    static constexpr int32 kTimeout = 250;

    // The target receives the reports; not owned.
    explicit PMidiEventAnalyzer(CmObject* target = nullptr);
    PMidiEventAnalyzer(const PMidiEventAnalyzer& other);
    PMidiEventAnalyzer& operator=(const PMidiEventAnalyzer&) = delete;
    ~PMidiEventAnalyzer() override;
    CmObject* clone() const override { return new PMidiEventAnalyzer(*this); }

    // Handles "Idle"; answers not handled.
    bool notify(FMessage& message) override;

    void setActive(bool on);
    bool isActive() const { return active; }
    void setIdleRegistered(bool on);
    bool isIdleRegistered() const { return idleRegistered; }
    void analyze(const PMidiEvent& event);

    const UniControlData* getCandidate() const { return candidate; }

private:
    void report(UniControlData* record);
    void dropCandidate();

    CmObject* target = nullptr;
    UniControlData* candidate = nullptr;
    bool idleRegistered = false;
    bool active = false;
    int32 firstTime = 0;
};

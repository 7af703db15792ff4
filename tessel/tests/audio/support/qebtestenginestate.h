#pragma once
// The program's engine state as an audio test finds it: the pre-initializers
// run, the root suspended with no resumes pending from earlier tests, the
// channel unit factory (made empty unless kept) and the global mixer device.
// Going away puts the factory and the mixer device back, carries out the
// resumes the test left pending and expects the root's suspend count to be
// the one found. Hold it in a std::optional that the fixture fills in SetUp
// and empties in TearDown where the restoring belongs; a fixture without a
// root to test on ends its SetUp with ASSERT_NE(root(), nullptr).

#include "audio/channels/qebchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/object/finitializer.h"

#include <gtest/gtest.h>

class QebTestEngineState
{
public:
    enum Units
    {
        kWithoutUnits, // channels are made without units
        kKeepUnits     // the factory stays; the test (or start-up) sets its own
    };

    explicit QebTestEngineState(Units units = kWithoutUnits)
    {
        FPreInitializer::runAll();
        engineRoot = QebProcessRoot::instance();
        if (engineRoot)
        {
            // Resumes other tests left pending are carried out first, so
            // that only this test's own are counted.
            engineRoot->flushPendingResumes();
            if (!engineRoot->isSuspended()) engineRoot->suspend();
            suspendCount = engineRoot->getSuspendCount();
        }
        previousFactory = QEBChannel::getUnitFactory();
        if (units == kWithoutUnits) QEBChannel::setUnitFactory(nullptr);
        previousDevice = QEBMixerDevice::getInstance();
    }
    ~QebTestEngineState()
    {
        QEBMixerDevice::setInstance(previousDevice);
        QEBChannel::setUnitFactory(previousFactory);
        if (!engineRoot) return;
        // Every suspension the test made was paired with a deferred resume.
        engineRoot->flushPendingResumes();
        EXPECT_EQ(engineRoot->getSuspendCount(), suspendCount);
    }
    QebTestEngineState(const QebTestEngineState&) = delete;
    QebTestEngineState& operator=(const QebTestEngineState&) = delete;

    QebProcessRoot* root() const { return engineRoot; }
    // The root's suspend count when the test began.
    int32 suspendsBefore() const { return suspendCount; }

private:
    QebProcessRoot* engineRoot = nullptr;
    int32 suspendCount = 0;
    QEBChannel::UnitFactory previousFactory = nullptr;
    QEBMixerDevice* previousDevice = nullptr;
};

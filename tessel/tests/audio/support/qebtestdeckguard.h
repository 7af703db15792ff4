#pragma once
// Leaves the audio device's global state as a test found it: the global deck,
// the global recorder and the device's settings group. A test that makes a
// deck releases it before the guard goes.

#include "audio/deck/qebdeck.h"
#include "audio/recording/qebrecorder.h"
#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"

class QebTestDeckGuard
{
public:
    QebTestDeckGuard() : previousDeck(QebDeck::instance()), previousRecorder(QEBRecorder::instance())
    {
        if (FDefaults* group = QebDeck::getSettingsGroup(false))
        {
            hadGroup = true;
            group->storeAttributes(savedGroup);
        }
        FDefaultPool::instance()->removeDefaults(QebDeck::kSettingsGroup);
    }
    ~QebTestDeckGuard()
    {
        FDefaultPool::instance()->removeDefaults(QebDeck::kSettingsGroup);
        if (hadGroup)
            if (FDefaults* group = QebDeck::getSettingsGroup(true)) group->restoreAttributes(savedGroup);
        QebDeck::setInstance(previousDeck);
        QEBRecorder::setInstance(previousRecorder);
    }
    QebTestDeckGuard(const QebTestDeckGuard&) = delete;
    QebTestDeckGuard& operator=(const QebTestDeckGuard&) = delete;

private:
    QebDeck* previousDeck;
    QEBRecorder* previousRecorder;
    bool hadGroup = false;
    FAttributes savedGroup;
};

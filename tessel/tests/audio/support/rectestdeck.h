#pragma once
// An audio device for the length of a test: it becomes the program's deck,
// and its recorder the program's recorder; both are put back as they were
// found, also when an assertion ends the test early.

#include "audio/deck/qebdeck.h"
#include "audio/recording/qebrecorder.h"

class RecTestDeck
{
public:
    explicit RecTestDeck(double rate = 44100.0)
        : previousDeck(QebDeck::instance()), previousRecorder(QEBRecorder::instance())
    {
        // The deck's recorder takes the global place only when it is free.
        QEBRecorder::setInstance(nullptr);
        deck = new QebDeck;
        QebDeck::setInstance(deck);
        deck->setSampleRate(rate, 1.0);
    }
    ~RecTestDeck()
    {
        deck->release();
        QebDeck::setInstance(previousDeck);
        QEBRecorder::setInstance(previousRecorder);
    }
    RecTestDeck(const RecTestDeck&) = delete;
    RecTestDeck& operator=(const RecTestDeck&) = delete;

    QebDeck* get() const { return deck; }
    QEBRecorder* recorder() const { return QEBRecorder::instance(); }

private:
    QebDeck* previousDeck;
    QEBRecorder* previousRecorder;
    QebDeck* deck = nullptr;
};

#pragma once
// An audio device for the length of a test: it becomes the program's deck,
// and its recorder the program's recorder. The deck guard puts back what it
// found, also when an assertion ends the test early.

#include "tessel/tests/audio/support/qebtestdeckguard.h"

class RecTestDeck
{
public:
    explicit RecTestDeck(double rate = 44100.0)
    {
        // The deck's recorder takes the global place.
        QEBRecorder::setInstance(nullptr);
        deck = new QebDeck;
        QebDeck::setInstance(deck);
        deck->setSampleRate(rate, 1.0);
    }
    // Goes before the guard restores the globals.
    ~RecTestDeck() { deck->release(); }
    RecTestDeck(const RecTestDeck&) = delete;
    RecTestDeck& operator=(const RecTestDeck&) = delete;

    QebDeck* get() const { return deck; }
    QEBRecorder* recorder() const { return QEBRecorder::instance(); }

private:
    QebTestDeckGuard guard;
    QebDeck* deck = nullptr;
};

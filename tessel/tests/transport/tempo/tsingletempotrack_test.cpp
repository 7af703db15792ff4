/*
 * Checks a tempo track that has one fixed tempo: conversion in both directions, the rehearsal
 * setters reached through its tempo track interface, and cloning. The conversions rest on 480
 * ticks to a quarter note, so 1440 ticks at 90 bpm are three beats, or 2 s. The tracks live on the
 * stack except for the clone, which its receiver has to release.
 */
#include "transport/tempo/tsingletempotrack.h"

#include <gtest/gtest.h>

using namespace Veltraxon;

TEST(TSingleTempoTrack, ConvertsAtItsTempo)
{
    const struct
    {
        float bpm;
        double ticks;
        double seconds;
    } cases[] = {{120.0f, 480.0, 0.5}, {120.0f, 960.0, 1.0}, {60.0f, 480.0, 1.0}, {90.0f, 1440.0, 2.0}};
    for (const auto& test : cases)
    {
        TSingleTempoTrack track(test.bpm);
        EXPECT_DOUBLE_EQ(track.ppqToSeconds(test.ticks), test.seconds) << test.bpm;
        EXPECT_DOUBLE_EQ(track.secondsToPpq(test.seconds), test.ticks) << test.bpm;
        EXPECT_EQ(track.getTempo(test.ticks), test.bpm);
        EXPECT_EQ(track.getTempoAtTime(test.seconds), test.bpm);
    }
}

TEST(TSingleTempoTrack, TheFixedTempoSlotsAndTheirLimits)
{
    TSingleTempoTrack track(120.0f);
    ITempoTrack& face = track;
    face.setRehearsalTempo(90.0f);
    EXPECT_DOUBLE_EQ(face.secondsToPpq(2.0), 1440.0);
    // Switching the mode off has no effect: the track goes on reporting rehearsal mode.
    face.setRehearsalMode(false);
    EXPECT_TRUE(face.isRehearsalMode());
    EXPECT_FALSE(face.isChangePending());
    EXPECT_FALSE(track.hasTempoChanges());

    // Zero and negative tempos are ignored, so the 90 set above stays.
    face.setRehearsalTempo(0.0f);
    face.setRehearsalTempo(-30.0f);
    EXPECT_EQ(face.getRehearsalTempo(), 90.0f);

    // Built with tempo 0, the track takes 120 instead, so its conversions still have a usable
    // tempo.
    TSingleTempoTrack zero(0.0f);
    EXPECT_EQ(zero.getRehearsalTempo(), 120.0f);
    EXPECT_DOUBLE_EQ(zero.ppqToSeconds(480.0), 0.5);
}

TEST(TSingleTempoTrack, AnswersTheTempoTrackInterfaceAndClones)
{
    TSingleTempoTrack track(75.0f);
    void* face = nullptr;
    ASSERT_EQ(track.queryInterface(ITempoTrack::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<ITempoTrack*>(&track));
    static_cast<ITempoTrack*>(face)->release();

    CmObject* copy = track.clone();
    ASSERT_TRUE(copy->isA("TSingleTempoTrack"));
    EXPECT_EQ(static_cast<TSingleTempoTrack*>(copy)->getRehearsalTempo(), 75.0f);
    copy->releaseRef();
}

// The query path of the tempo and signature maps runs on the audio thread:
// the realtime tree checks that it neither allocates nor locks.

#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ModelTesting;

namespace
{

double queryAll(MTempoTrackEvent* tempo, MSignatureTrackEvent* signature, int count) QUIVRA_NONBLOCKING
{
    double sum = 0.0;
    Veltraxon::BarBeatPosition info;
    for (int i = 0; i < count; ++i)
    {
        const double ppq = i * 37.5 - 500.0;
        sum += tempo->ppqToSeconds(ppq) + tempo->secondsToPpq(ppq / 480.0) + tempo->getTempo(ppq) +
               tempo->getTempoAtTime(ppq / 960.0);
        if (signature->getBarInfo(ppq, info)) sum += static_cast<double>(info.bar);
    }
    return sum;
}

} // namespace

TEST(TempoQueries, ConvertWithoutAllocatingOrLocking)
{
    TempoProject project;
    project.setMap({{0, 120.f, 0}, {1920, 90.f, 1}, {3840, 140.f, 0}});
    project.root->getSignatureTrackEvent()->setSignature(3840, 3, 4);
    const double sum = queryAll(project.tempo(), project.root->getSignatureTrackEvent(), 2000);
    EXPECT_TRUE(std::isfinite(sum));
}

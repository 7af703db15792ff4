/*
 * Pins down the binary and calling contract of the pitch classes: the place of their virtual
 * functions in the method table, which arguments the factories accept, and which analyser class a
 * variant or rate selects. slotOf reads a slot number out of a member function pointer, so the
 * slot test needs no objects. The other tests create analysers on one shared list, which must
 * outlive each of them and is destroyed last.
 */
#include "audio/dsp/pitch/ceq.h"
#include "audio/dsp/pitch/cfft.h"
#include "audio/dsp/pitch/ckkf.h"
#include "audio/dsp/pitch/cpitchmarks.h"
#include "audio/dsp/pitch/cpsolaanalysis.h"
#include "audio/dsp/pitch/cresample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{

// The method-table slot of a virtual member function (the Itanium C++ ABI
// stores 1 + the byte offset in the table).
template <typename F>
size_t slotOf(F f)
{
    // A member function pointer is two words here, the function part and an adjustment to the
    // object pointer; only the first is used.
    struct
    {
        uintptr_t ptr;
        ptrdiff_t adjust;
    } rep;
    // Stops the build where member function pointers have another size and the copy below would
    // misread them.
    static_assert(sizeof(f) == sizeof(rep));
    std::memcpy(&rep, &f, sizeof(rep));
    // With 8-byte pointers, slot 3 is stored as 1 + 24 = 25, and (25 - 1) / 8 gives 3 again. The
    // function must be virtual, since otherwise the word is an address and the result means
    // nothing.
    return (rep.ptr - 1) / sizeof(void*);
}

} // namespace

TEST(PitchInterfaces, SlotOrders)
{
    // After the two destructors.
    EXPECT_EQ(2u, slotOf(&CPitchMarksIf::reset));
    // Slots follow the order of declaration, so inserting or moving a virtual function shifts
    // those after it and breaks callers built against the old order.
    EXPECT_EQ(3u, slotOf(&CPitchMarksIf::keepLast));
    EXPECT_EQ(4u, slotOf(&CPitchMarksIf::init));
    EXPECT_EQ(5u, slotOf(&CPitchMarksIf::getMarks));
    EXPECT_EQ(6u, slotOf(&CPitchMarksIf::getNumMarks));
    EXPECT_EQ(7u, slotOf(&CPitchMarksIf::setMarks));
    EXPECT_EQ(8u, slotOf(&CPitchMarksIf::addMark));
    EXPECT_EQ(9u, slotOf(&CPitchMarksIf::addMarkWithPeriod));
    EXPECT_EQ(10u, slotOf(&CPitchMarksIf::removeLast));
    EXPECT_EQ(11u, slotOf(&CPitchMarksIf::getLastPosition));
    EXPECT_EQ(12u, slotOf(&CPitchMarksIf::getPosition));
    EXPECT_EQ(13u, slotOf(&CPitchMarksIf::getDistanceToNext));
    EXPECT_EQ(14u, slotOf(&CPitchMarksIf::getPeriod));
    EXPECT_EQ(15u, slotOf(&CPitchMarksIf::getOnsetStrength));
    EXPECT_EQ(16u, slotOf(&CPitchMarksIf::getLevel));
    EXPECT_EQ(17u, slotOf(&CPitchMarksIf::getHarmonicity));
    EXPECT_EQ(18u, slotOf(&CPitchMarksIf::getPitchChange));
    EXPECT_EQ(19u, slotOf(&CPitchMarksIf::findNearest));
    EXPECT_EQ(20u, slotOf(&CPitchMarksIf::advance));

    EXPECT_EQ(2u, slotOf(&CPSOLAAnalysisIf::reset));
    EXPECT_EQ(3u, slotOf(&CPSOLAAnalysisIf::process));
    EXPECT_EQ(4u, slotOf(&CPSOLAAnalysisIf::addSpacerMark));
    EXPECT_EQ(5u, slotOf(&CPSOLAAnalysisIf::finish));

    // The private classes keep the orders they were written with.
    EXPECT_EQ(0u, slotOf(&CEqIf::processInterleaved));
    EXPECT_EQ(1u, slotOf(&CEqIf::processChannels));
    EXPECT_EQ(2u, slotOf(&CEqIf::setParameters));
    EXPECT_EQ(3u, slotOf(&CEqIf::getParameters));
    EXPECT_EQ(4u, slotOf(&CEqIf::getType));
    EXPECT_EQ(5u, slotOf(&CEqIf::reset));
    // The count starts afresh for each class. Here the checked functions begin at 2, whereas those
    // of CEqIf begin at 0.
    EXPECT_EQ(2u, slotOf(&CFFT::forward));
    EXPECT_EQ(3u, slotOf(&CFFT::inverse));
    EXPECT_EQ(4u, slotOf(&CFFT::magnitudes));
    EXPECT_EQ(5u, slotOf(&CFFT::powers));
    EXPECT_EQ(6u, slotOf(&CFFT::scale));
    EXPECT_EQ(7u, slotOf(&CFFT::init));
    EXPECT_EQ(8u, slotOf(&CFFT::applyWindow));
    EXPECT_EQ(0u, slotOf(&CResampleBase::process));
    EXPECT_EQ(1u, slotOf(&CResampleBase::reset));
    EXPECT_EQ(4u, slotOf(&CResampleBase::buildFilterTable));
    EXPECT_EQ(2u, slotOf(&CKKF::multiplySpectra));
    EXPECT_EQ(2u, slotOf(&CSimpleFIRFilter::process));
    EXPECT_EQ(2u, slotOf(&CSimpleIIRFilter::process));
}

TEST(PitchInterfaces, FactoryArguments)
{
    CPitchMarksIf* marks = nullptr;
    ASSERT_EQ(PitchResult::kNoError, CPitchMarksIf::CreateInstance(marks));
    // A new list is empty; the first mark at position 0 appears only when an analyser is bound to
    // it.
    EXPECT_EQ(0, marks->getNumMarks());
    struct Case
    {
        // The cases sit on the edges: rates must be above 0 and below 256000, and block sizes -1
        // and 0 pass while -2 and 4097 do not.
        bool withList;
        float rate;
        int32_t blockSize, channels, variant;
        int32_t result;
    } cases[] = {
        {true, 255999.0f, 1024, 1, 1, PitchResult::kNoError},
        {true, 256000.0f, 1024, 1, 1, PitchResult::kInvalidArgumentError},
        {true, 256000.0f, 1024, 1, 0, PitchResult::kInvalidArgumentError},
        {false, 44100.0f, 1024, 1, 1, PitchResult::kInvalidArgumentError},
        {true, 44100.0f, 1024, 0, 1, PitchResult::kInvalidArgumentError},
        {true, 44100.0f, -2, 1, 1, PitchResult::kInvalidArgumentError},
        {true, 44100.0f, 4097, 1, 1, PitchResult::kInvalidArgumentError},
        {true, 44100.0f, -1, 1, 1, PitchResult::kNoError},
        {true, 44100.0f, 0, 1, 1, PitchResult::kNoError},
        {true, 0.0f, 1024, 1, 1, PitchResult::kInvalidArgumentError},
        {true, NAN, 1024, 1, 0, PitchResult::kInvalidArgumentError},
        {true, 8000.0f, 1024, 1, 1, PitchResult::kNoError},
        {true, 8000.0f, 1024, 1, 0, PitchResult::kNoError},
    };
    for (const Case& c : cases)
    {
        // An arbitrary non-null value that is only compared, never dereferenced. It shows that a
        // refused creation leaves the caller's pointer as it was, unlike the resampler's factory,
        // which sets it to null.
        CPSOLAAnalysisIf* analysis = reinterpret_cast<CPSOLAAnalysisIf*>(16);
        EXPECT_EQ(c.result, CPSOLAAnalysisIf::CreateInstance(analysis, c.withList ? marks : nullptr, c.rate,
                                                             c.blockSize, c.channels, 1, c.variant))
            << c.rate << " " << c.blockSize << " " << c.channels;
        if (c.result == PitchResult::kNoError)
            EXPECT_EQ(PitchResult::kNoError, CPSOLAAnalysisIf::DestroyInstance(analysis));
        else
            EXPECT_EQ(reinterpret_cast<CPSOLAAnalysisIf*>(16), analysis); // untouched
    }
    // The two factories differ on null: destroying a null analyser is an error, destroying a null
    // list is not.
    EXPECT_EQ(PitchResult::kInvalidArgumentError, CPSOLAAnalysisIf::DestroyInstance(nullptr));
    EXPECT_EQ(PitchResult::kNoError, CPitchMarksIf::DestroyInstance(marks));
    EXPECT_EQ(PitchResult::kNoError, CPitchMarksIf::DestroyInstance(nullptr));
}

TEST(PitchInterfaces, VariantsAndRatesChooseTheAnalyser)
{
    CPitchMarksIf* marks = nullptr;
    CPitchMarksIf::CreateInstance(marks);
    for (int32_t variant : {0, 2, -1, 1})
    {
        CPSOLAAnalysisIf* analysis = nullptr;
        ASSERT_EQ(PitchResult::kNoError,
                  CPSOLAAnalysisIf::CreateInstance(analysis, marks, 44100.0f, 1024, 1, 1, variant));
        // Only variant 1 gives the other analyser; 0 and the undefined values 2 and -1 all end up
        // with CPSOLAAnalysisRT.
        EXPECT_EQ(variant != 1, dynamic_cast<CPSOLAAnalysisRT*>(analysis) != nullptr) << variant;
        EXPECT_NE(nullptr, dynamic_cast<CPSOLAAnalysisEnhIf*>(analysis));
        CPSOLAAnalysisIf::DestroyInstance(analysis);
    }
    // Below 11025 Hz the analyser runs without tracker: marks by correlation
    // within the fixed search (a whole number of periods), harmonicity 12 for
    // a loud tone.
    marks->reset();
    CPSOLAAnalysisIf* analysis = nullptr;
    ASSERT_EQ(PitchResult::kNoError,
              CPSOLAAnalysisIf::CreateInstance(analysis, marks, 8000.0f, 1024, 1, 1, 1));
    // The tracker was requested by the argument before the variant, yet the low rate overrides it
    // without an error.
    EXPECT_FALSE(static_cast<CPSOLAAnalysis*>(analysis)->usesTracker());
    std::vector<float> tone(4096);
    // Counts on across blocks so that the tone has no phase jumps: a block holds 51.2 periods, and
    // restarting at 0 would break the correlation at each join.
    int32_t at = 0;
    for (int block = 0; block < 8; ++block)
    {
        for (float& v : tone)
            v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 100.0 * at++ / 8000.0));
        const float* channels[] = {tone.data()};
        analysis->process(channels, 4096);
    }
    analysis->finish();
    EXPECT_GT(marks->getNumMarks(), 50);
    // The middle mark has full input on both sides, away from the start and from what finish adds.
    const int32_t middle = marks->getNumMarks() / 2;
    EXPECT_EQ(12.0f, marks->getHarmonicity(middle));
    const int32_t distance = marks->getDistanceToNext(middle);
    EXPECT_GE(distance, 256);
    // The period is 8000 / 100 = 80 frames. Adding 40 before the remainder and taking it off after
    // gives the signed distance to the nearest multiple: 318 gives 38 - 40 = -2, where a plain
    // remainder would give 78.
    EXPECT_NEAR(0, (distance + 40) % 80 - 40, 2) << distance;
    CPSOLAAnalysisIf::DestroyInstance(analysis);
    CPitchMarksIf::DestroyInstance(marks);
}

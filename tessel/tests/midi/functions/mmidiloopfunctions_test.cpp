#include "functiontesting.h"
#include "importedprojecttesting.h"

#include "model/tracks/trackloophandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace FunctionTesting;

namespace
{

// Local times of a part and project seconds, through its track's context.
double loopTestLocal(MMidiPartEvent* part, double seconds)
{
    MContext* parent = MContext::createContext(part->getParentNode());
    MContext content(*parent, part);
    const double local = content.toLocalTime(seconds);
    parent->releaseRef();
    return local;
}

double loopTestGlobal(MMidiPartEvent* part, double local)
{
    MContext* parent = MContext::createContext(part->getParentNode());
    MContext content(*parent, part);
    const double seconds = content.toGlobalTime(local);
    parent->releaseRef();
    return seconds;
}

std::vector<double> loopTestStarts(FunctionProject& project, MMidiPartEvent* part)
{
    std::vector<double> out;
    for (MMidiEvent* event : project.eventsOf(part))
        out.push_back(std::round(loopTestGlobal(part, event->getStart()) * 1000.0) / 1000.0);
    return out;
}

MMidiNote* loopTestNoteAt(FunctionProject& project, MMidiPartEvent* part, double seconds, int32 pitch)
{
    return project.addNote(part, loopTestLocal(part, seconds),
                           loopTestLocal(part, seconds + 0.1) - loopTestLocal(part, seconds), pitch);
}

} // namespace

// A track loop from 1 s to 2 s over linear parts (project seconds): the part
// that holds it twice (exactly two loop lengths from the loop start) gets the
// selected note repeated while a copy still starts before its end, loses
// what lies after the loop, and the following candidate part is refilled;
// a following part that is no candidate stays.
TEST(MMidiRepeatLoop, RepeatsTheSelectedLoopEventsIntoThePartAndTheFollowingCandidates)
{
    FunctionProject project;
    project.tree.track->getLoopHandler()->set(true, 1.0, 2.0);
    MMidiPartEvent* source = project.addPart(false, 1.0, 2.0);
    MMidiPartEvent* following = project.addPart(false, 3.0, 2.0);
    MMidiPartEvent* untouched = project.addPart(false, 5.0, 1.0);
    MMidiNote* repeated = loopTestNoteAt(project, source, 1.25, 60);
    loopTestNoteAt(project, source, 1.5, 62);
    loopTestNoteAt(project, source, 2.5, 64);
    loopTestNoteAt(project, following, 3.5, 65);
    loopTestNoteAt(project, untouched, 5.5, 67);
    project.select(repeated);
    project.select(following);

    EXPECT_EQ(project.run("Repeat Loop", true), 1);
    const int32 before = project.undoCount();
    EXPECT_EQ(project.run("Repeat Loop"), 1);
    EXPECT_EQ(project.undoCount(), before + 1);
    EXPECT_EQ(loopTestStarts(project, source), (std::vector<double>{1.25, 1.5, 2.25}));
    EXPECT_EQ(loopTestStarts(project, following), (std::vector<double>{3.25, 4.25}));
    EXPECT_EQ(loopTestStarts(project, untouched), (std::vector<double>{5.5}));
    for (MMidiEvent* event : project.eventsOf(following))
        EXPECT_EQ(event->getData1(), 60);
}

TEST(MMidiRepeatLoop, AnInactiveOrEmptyLoopSkipsTheTrack)
{
    struct Case
    {
        bool on;
        double end;
        int32 check;
    };
    for (const Case& c : {Case{false, 2.0, 5}, Case{true, 1.0, 5}})
    {
        SCOPED_TRACE(c.on);
        FunctionProject project;
        project.tree.track->getLoopHandler()->set(c.on, 1.0, c.end);
        MMidiPartEvent* part = project.addPart(false, 1.0, 2.0);
        loopTestNoteAt(project, part, 1.25, 60);
        loopTestNoteAt(project, part, 2.5, 62);
        project.select(part);
        EXPECT_EQ(project.run("Repeat Loop", true), c.check) << "no part counts";
        const int32 before = project.undoCount();
        EXPECT_EQ(project.run("Repeat Loop"), 1);
        EXPECT_EQ(project.undoCount(), before);
        EXPECT_EQ(loopTestStarts(project, part), (std::vector<double>{1.25, 2.5}));
    }
}

namespace
{

// argv: starts...: prints, for each start in order, the start the mirror
// A + Z - s gives (A the earliest, Z the latest).
const char* const kReverseScript = R"py(
import sys
s = [int(x) for x in sys.argv[1:]]
a, z = min(s), max(s)
print(' '.join(str(z - x + a) for x in s))
)py";

std::vector<double> reverseExpected(QuivraTesting::TempFolder& folder, const std::vector<int32>& starts)
{
    EXPECT_TRUE(QuivraTesting::writeFile(folder.at("reverse.py"), kReverseScript));
    std::string command = "/usr/bin/python3 " + folder.at("reverse.py");
    for (int32 start : starts)
        command += " " + std::to_string(start);
    std::string output;
    EXPECT_EQ(QuivraTesting::runCommand(command, output), 0) << output;
    std::istringstream in(output);
    std::vector<double> out;
    double value = 0.0;
    while (in >> value)
        out.push_back(value);
    return out;
}

} // namespace

// Notes at beats 1, 2 and 4 (ticks 480, 960, 1920) of a file mido writes:
// the first and last swap places, the middle one mirrors, lengths stay. With
// only the first and last selected the middle one neither moves nor counts.
TEST(MMidiReverse, MirrorsTheOrderOfTheTakenEventsInTime)
{
    struct Case
    {
        std::vector<int32> selected; // indexes of the selected notes; empty: the part
        std::vector<int32> moving;   // the starts the mirror takes
    };
    for (const Case& c : {Case{{}, {480, 960, 1920}}, Case{{0, 2}, {480, 1920}}})
    {
        SCOPED_TRACE(c.selected.size());
        ImportedTesting::ImportedProject project(
            {"n:480:240:60:100:0,n:960:480:62:100:0,n:1920:120:64:100:0"});
        ASSERT_EQ(project.tracks().size(), 1u);
        MMidiPartEvent* part = project.parts(project.tracks()[0])[0];
        std::vector<MMidiEvent*> notes = project.eventsOf(part);
        ASSERT_EQ(notes.size(), 3u);
        if (c.selected.empty())
            project.select(part);
        else
            for (int32 index : c.selected)
                project.select(notes[size_t(index)]);
        const std::vector<double> mirrored = reverseExpected(project.folder, c.moving);
        ASSERT_EQ(mirrored.size(), c.moving.size());

        ASSERT_EQ(project.run("Reverse"), 1);
        std::map<int32, double> expected; // pitch -> start in ticks
        const int32 pitches[] = {60, 62, 64};
        const int32 starts[] = {480, 960, 1920};
        for (int32 i = 0; i < 3; ++i)
            expected[pitches[i]] = starts[i];
        for (size_t i = 0; i < c.moving.size(); ++i)
            for (int32 k = 0; k < 3; ++k)
                if (starts[k] == c.moving[i]) expected[pitches[k]] = mirrored[i];
        const double lengths[] = {240, 480, 120};
        for (MMidiEvent* event : project.eventsOf(part))
        {
            MContext* parent = MContext::createContext(part->getParentNode());
            MContext content(*parent, part);
            const double ticks = content.localToMusical(event->getStart());
            const double ends = content.localToMusical(event->getStart() + event->getLength());
            parent->releaseRef();
            const int32 pitch = event->getData1();
            EXPECT_NEAR(ticks, expected[pitch], 1e-6) << pitch;
            EXPECT_NEAR(ends - ticks, lengths[(pitch - 60) / 2], 1e-6) << "the length stays";
        }
    }
}

TEST(MMidiReverse, ASingleEventStaysWhereItIs)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(false, 1.0, 2.0);
    loopTestNoteAt(project, part, 1.5, 60);
    project.select(part);
    const int32 before = project.undoCount();
    EXPECT_EQ(project.run("Reverse"), 1);
    EXPECT_EQ(loopTestStarts(project, part), (std::vector<double>{1.5}));
    EXPECT_EQ(project.undoCount(), before) << "nothing moved, nothing to undo";
}

// Over the tempo ramp, in a musical part with an offset: the mirror is taken
// in project time and converted back into the part's ticks.
TEST(MMidiReverse, MirrorsInProjectTimeOverATempoRamp)
{
    FunctionProject project(true);
    MMidiPartEvent* part = project.addPart(true, 0.5, 9600.0);
    part->setOffset(240.0);
    loopTestNoteAt(project, part, 1.0, 60);
    loopTestNoteAt(project, part, 2.0, 62);
    loopTestNoteAt(project, part, 4.0, 64);
    project.select(part);
    EXPECT_EQ(project.run("Reverse"), 1);
    std::map<int32, double> starts;
    for (MMidiEvent* event : project.eventsOf(part))
        starts[event->getData1()] = std::round(loopTestGlobal(part, event->getStart()) * 1000.0) / 1000.0;
    EXPECT_EQ(starts, (std::map<int32, double>{{60, 4.0}, {62, 3.0}, {64, 1.0}}));
}

// Under a range selection only the events inside it mirror, between the
// first and the last of them; the others neither move nor count.
TEST(MMidiReverse, ARangeLimitsWhatMirrors)
{
    FunctionProject project;
    MMidiPartEvent* part = project.addPart(false, 0.0, 10.0);
    MMidiNote* first = loopTestNoteAt(project, part, 1.0, 60);
    loopTestNoteAt(project, part, 2.0, 62);
    loopTestNoteAt(project, part, 3.0, 64);
    loopTestNoteAt(project, part, 4.0, 65);
    project.select(first);
    project.unit.setTimeViewRange(TTime(TTimeDomain(), 1.5), TTime(TTimeDomain(), 3.5));
    EXPECT_EQ(project.run("Reverse"), 1);
    std::map<int32, double> starts;
    for (MMidiEvent* event : project.eventsOf(part))
        starts[event->getData1()] = std::round(loopTestGlobal(part, event->getStart()) * 1000.0) / 1000.0;
    EXPECT_EQ(starts, (std::map<int32, double>{{60, 1.0}, {62, 3.0}, {64, 2.0}, {65, 4.0}}));
}

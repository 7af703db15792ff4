// Grooves made from parts, with an outside reference: Python's mido
// (python3-mido) writes the MIDI files whose notes (known ticks, velocities
// and lengths) the MIDI file import brings into a project, and takes back the
// velocities the groove gives and the data bytes the logical editor's event
// reference stores: mido refuses a data byte above 127. Fails, never skips,
// without mido.

#include "base/actions/gaction.h"
#include "gui/presets/fpresetlist.h"
#include "midi/functions/mmidieditfunctions.h"
#include "midi/functions/mmidieditorlist.h"
#include "midi/logical/letokens.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "midi/quantize/mquantizepatternpart.h"
#include "midi/quantize/mquantizevalues.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/mmidifilereader.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mdatanode.h"
#include "model/quantize/mquantizepattern.h"
#include "tessel/tests/model/support/tempotesting.h"
#include "tessel/tests/model/support/testeditunit.h"
#include "testsupport/testsupport.h"

#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace QuivraTesting;

namespace
{

// argv: "write" path notes... (start:length:velocity), or "send" v1 v2 ...:
// builds a note-on of each data byte.
const char* const kPatternPartScript = R"py(
import sys, mido
if sys.argv[1] == 'write':
    f = mido.MidiFile(ticks_per_beat=480)
    t = mido.MidiTrack()
    f.tracks.append(t)
    t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
    t.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
    ev = []
    for note in sys.argv[3:]:
        s, l, v = (int(x) for x in note.split(':'))
        ev.append((s, 1, mido.Message('note_on', note=60, velocity=v)))
        ev.append((s + l, 0, mido.Message('note_off', note=60, velocity=64)))
    ev.sort(key=lambda e: (e[0], e[1]))
    now = 0
    for at, _, m in ev:
        t.append(m.copy(time=at - now))
        now = at
    f.save(sys.argv[2])
else:
    for v in sys.argv[2:]:
        mido.Message('note_on', note=60, velocity=int(v))
    print('ok')
)py";

// Collects the MIDI parts under a node in the order the accessor gives them, going down into
// tracks wherever they are nested. A null node or accessor adds nothing, so a track without
// children needs no check by the caller. The pointers are borrowed: they hold no reference and are
// good only while the project keeps the events.
void patternPartParts(MDataNode* node, std::vector<MMidiPartEvent*>& out)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
    {
        if (event->isA("MMidiPartEvent"))
            out.push_back(static_cast<MMidiPartEvent*>(event));
        else if (event->isTrack())
            patternPartParts(event->getChildNode(), out);
    }
    accessor->release();
}

// A project filled by importing a MIDI file that the script writes. The constructor takes the
// notes as start:length:velocity, separated by spaces, with 480 ticks to the beat.
struct PatternPartProject
{
    // Uses EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor. If a step fails the constructor still runs on, and the tests' ASSERT on the
    // number of parts stops them.
    explicit PatternPartProject(const std::string& notes)
    {
        EXPECT_TRUE(writeFile(folder.at("groove.py"), kPatternPartScript));
        std::string output;
        const std::string path = folder.at("groove.mid");
        // The path is quoted but the notes are not, so the shell splits them into one argument for
        // each note.
        EXPECT_EQ(runCommand("/usr/bin/python3 " + folder.at("groove.py") + " write '" + path + "' " + notes,
                             output),
                  0)
            << "python3-mido is needed: " << output;
        PMidiFileFilterSetup& files = PMidiSetup::instance()->getFileFilterSetup();
        // The setup is shared by the process. The flags are set to 0 so that the import does not
        // depend on what other tests left, and put back afterwards.
        const uint32 saved = files.importFlags;
        files.importFlags = 0;
        const std::string bytes = readFile(path);
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), int64(bytes.size()));
        // Writing leaves the position at the end, and the importer reads from the current
        // position.
        stream.seek(0, 0);
        MMidiFilter importer;
        importer.setStream(&stream);
        EXPECT_TRUE(importer.importInto(project.root));
        files.importFlags = saved;
        // Collected only after the import, as the project has no imported parts before it.
        patternPartParts(project.root->getChildNode(), parts);
        context = new MContext(project.root);
    }
    // The destructor body runs before the members are destroyed, so the context is released while
    // the project it was made from still exists.
    ~PatternPartProject() { context->releaseRef(); }
    // Not copyable, since two copies would release the same context.
    PatternPartProject(const PatternPartProject&) = delete;
    PatternPartProject& operator=(const PatternPartProject&) = delete;

    TempFolder folder{"patternpart"};
    ModelTesting::TempoProject project;
    std::vector<MMidiPartEvent*> parts;
    MContext* context = nullptr;
};

} // namespace

TEST(MQuantizePatternFromPart, NotesOfAnImportedPartBecomeTheGroove)
{
    // Four notes fall in the first 4/4 bar (1920 ticks) and two in the second. Some lie off the
    // beat, such as 500 and 1500, so a groove that rounded to the grid would fail.
    PatternPartProject p("0:100:40 500:200:60 960:300:80 1500:400:100 1920:100:90 2400:100:110");
    ASSERT_EQ(p.parts.size(), 1u);
    MMidiPartEvent* part = p.parts[0];
    MQuantizePattern pattern;
    ASSERT_TRUE(createFromPart(pattern, *p.context, part));
    const double start = p.context->secondsToPpq(p.context->getEventStart(part));
    const double end = p.context->secondsToPpq(p.context->getEventEnd(part));
    EXPECT_DOUBLE_EQ(pattern.getPpqOffset(), 0.0);
    EXPECT_EQ(pattern.getNumerator(), 4);
    EXPECT_EQ(pattern.getDenominator(), 4);
    // The script writes 500000 microseconds for a beat, which is 60000000 / 500000 = 120 beats a
    // minute.
    EXPECT_NEAR(pattern.getOriginalTempo(), 120.0, 1e-3);

    // The notes inside the cycle, at their ticks, velocities and lengths.
    struct Point
    {
        double position;
        int16 velocity;
        double length;
    };
    // The same notes as in the string above, but in the order position, velocity, length.
    const Point points[] = {{0, 40, 100}, {500, 60, 200}, {960, 80, 300}, {1500, 100, 400}, {1920, 90, 100},
                            {2400, 110, 100}};
    // Counts the notes that fall within one pattern length from the part's start and serves as the
    // index into the pattern. As both lists run in time order, each such note must be the next
    // point.
    int32 inside = 0;
    for (const Point& point : points)
        if (point.position >= start && point.position < start + pattern.getPatternLength())
        {
            // Stops the test before a point beyond the end is read.
            ASSERT_LT(inside, pattern.count());
            EXPECT_NEAR(pattern.getPosition(inside), point.position, 1e-6);
            EXPECT_EQ(pattern.getVelocity(inside), point.velocity);
            EXPECT_NEAR(pattern.getLength(inside), point.length, 1e-6);
            ++inside;
        }
    // Equal counts rule out extra points that the loop would not have looked at.
    EXPECT_EQ(pattern.count(), inside);
    // The notes at 0, 500, 960 and 1500 are all before 1920. Without this check, a pattern that
    // came out too short would pass the loop above with few notes or none.
    EXPECT_GE(inside, 4) << "at least the first bar's notes";
    EXPECT_GE(pattern.getNumBars(), 1);
    EXPECT_GT(pattern.getPatternLength(), 0.0);
    // Allows one bar beyond the part's length, or beyond one bar if the part is shorter, so
    // rounding up to whole bars passes.
    EXPECT_LE(pattern.getPatternLength(), std::max(end - start, 1920.0) + 1920.0);

    Veltraxon::String expected;
    expected.printf(u"%s Tempo:%.2f Signature: %d \\ %d  %d bar(s)", part->getName(), pattern.getOriginalTempo(),
                    4, 4, pattern.getNumBars());
    EXPECT_EQ(std::u16string(pattern.getText().text16()), std::u16string(expected.text16()));
    // The first comparison takes tempo and bar count from the pattern itself; this one fixes the
    // text with plain numbers.
    EXPECT_NE(std::u16string(pattern.getText().text16()).find(u"Tempo:120.00 Signature: 4 \\ 4  "),
              std::u16string::npos);
}

TEST(MQuantizePatternFromPart, PartToGrooveMakesTheCurrentQuantize)
{
    PatternPartProject p("0:100:40 500:200:60 960:300:80 1500:400:100");
    ASSERT_EQ(p.parts.size(), 1u);
    MMidiEditFunctions::install();
    // Cleared first, so that a quantize found afterwards can only have come from the command.
    PMidiSetup::instance()->setQuantize(nullptr);
    ModelTesting::TestEditUnit unit(p.project.root);
    unit.firstContext = p.context;
    ModelTesting::TestTimeView view;
    ModelTesting::TestTimeView arrangement;
    view.setEnclosingViewer(&arrangement);
    unit.timeView = &view;
    // The part is both marked as selected and put in the unit's own list of selected events.
    p.parts[0]->setSelected(true);
    unit.selected.push_back(p.parts[0]);
    auto* action = new GAction("MIDI", "Part To Groove");
    EXPECT_EQ(MMidiPartEditMethods::getInstance().interpretCommand(&unit, action, true), 1);
    EXPECT_EQ(MMidiPartEditMethods::getInstance().interpretCommand(&unit, action, false), 1);
    action->releaseRef();
    view.setCurrentSelection(nullptr);

    CmObject* current = PMidiSetup::instance()->getQuantize();
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(current->isA("MQuantizePattern"));
    auto* groove = static_cast<MQuantizePattern*>(current);
    EXPECT_GE(groove->count(), 4);
    // The second note keeps its tick of 500 and is not pulled to the beat at 480.
    EXPECT_NEAR(groove->getPosition(1), 500.0, 1e-6);
    EXPECT_FALSE(groove->isTemporary()) << "the current quantize is a copy of the preset";
    FPresetList* list = getQuantizePresetList();
    bool temporary = false;
    // Looks for the other pattern, the one in the preset list: it must be marked temporary and
    // have a name that starts with \">>>\".
    for (int32 i = 0; i < list->count(); ++i)
        if (CmObject* object = list->getObject(i); object && object->isA("MQuantizePattern") &&
                                                   static_cast<MQuantizePattern*>(object)->isTemporary())
        {
            temporary = true;
            EXPECT_EQ(std::u16string(list->getName(i)).substr(0, 3), u">>>");
        }
    EXPECT_TRUE(temporary);
    // The preset list and the setup outlive this test, so both are given null here to keep the
    // groove out of later tests.
    addTemporaryQuantizePattern(nullptr);
    PMidiSetup::instance()->setQuantize(nullptr);
}

TEST(MQuantizePatternFromPart, AOneBeatPartOnABarLine)
{
    PatternPartProject p("0:480:100");
    ASSERT_EQ(p.parts.size(), 1u);
    MMidiPartEvent* part = p.parts[0];
    // The part as one beat from the bar line.
    part->setStart(0.0);
    // Its length is in its own domain.
    part->setLength(part->getDomain().isMusical() ? 480.0 : p.context->ppqToSeconds(480.0));
    const double span = p.context->secondsToPpq(p.context->getEventEnd(part)) -
                        p.context->secondsToPpq(p.context->getEventStart(part));
    // Measured back through the context, so a wrong length is reported here and not as a wrong
    // signature below.
    ASSERT_NEAR(span, 480.0, 1e-6) << "the part is one beat long";
    MQuantizePattern pattern;
    ASSERT_TRUE(createFromPart(pattern, *p.context, part));
    EXPECT_DOUBLE_EQ(pattern.getPatternLength(), 480.0);
    // The signature is reduced step by step, 8/32, 4/16, 2/8, 1/4, and the beat of 480 ticks is
    // then exactly one bar.
    EXPECT_EQ(pattern.getNumerator(), 1) << "8/32 halved three times";
    EXPECT_EQ(pattern.getDenominator(), 4);
    EXPECT_EQ(pattern.getNumBars(), 1);
}

TEST(MQuantizePatternFromPart, MidoTakesTheBytesWeWriteBack)
{
    // A groove of audio events stores 128; applied at full velocity amount
    // the note still gets a data byte.
    QuivraTesting::TempFolder folder("patternbytes");
    ASSERT_TRUE(writeFile(folder.at("groove.py"), kPatternPartScript));
    ModelTesting::TempoProject project;
    MQuantizePattern audio;
    // Both points carry the full level 1.0, the case in which the stored velocity is one more than
    // a data byte can hold.
    audio.addPoint(0.0, 1.0, 100.0);
    audio.addPoint(480.0, 1.0, 100.0);
    MQuantizePattern::GrooveOptions options;
    options.maxMove = 480;
    // At 100 the groove's velocity counts in full, so the incoming 1, 64 and 127 all have to be
    // brought into range.
    options.velocityAmount = 100;
    std::ostringstream bytes;
    for (int32 incoming : {1, 64, 127})
    {
        // Length and velocity are passed by pointer and changed in place, so each pass starts with
        // fresh ones.
        double length = 50.0;
        int32 velocity = incoming;
        // 470 is 10 ticks before the point at 480, well within the allowed move of 480.
        audio.quantizeEvent(470.0, project.root->getSignatureTrack(), 0.0, &length, &velocity, options);
        bytes << ' ' << velocity;
    }
    // The event reference's setters store data bytes.
    PMidiEvent message(0x90, 60, 100);
    const leEventRef ref = leEventRef::ofMessage(&message);
    // Both values are above 127, and the first has a fraction as well; what is stored has to fit a
    // data byte.
    ref.setValue1(300.7);
    ref.setValue2(200.0);
    bytes << ' ' << int(message.getData1()) << ' ' << int(message.getData2());
    std::string output;
    // The error stream is joined to the output, so that if a byte is refused, Python's message
    // appears in the failure text.
    EXPECT_EQ(runCommand("/usr/bin/python3 " + folder.at("groove.py") + " send" + bytes.str() + " 2>&1", output),
              0)
        << output;
    // The script prints ok only after building a message from every value, so one refused byte is
    // enough to fail.
    EXPECT_EQ(output, "ok\n") << bytes.str();
}

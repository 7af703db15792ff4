// The MIDI track's row and its edit-unit factory on the program's skin: what
// the start-up registers (the factory, the inspector, and that instrument
// tracks keep theirs), the row drawn through the MIDI part image, the key
// editor of state 1 over the parts the track lets be edited (none while one
// refuses editing), its header in place of the track's, and what is let go
// of when the editor closes; the part image's notes on a call recorder.

#include "tessel/tests/editors/timeedit/timeedittesting.h"

#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "editors/midi/miditrackeditunit.h"
#include "editors/midi/mkeytrackeditcontroller.h"
#include "editors/midi/pinstrumenttrackcontroller.h"
#include "editors/midi/pmidipartimage.h"
#include "editors/midi/pmiditrackcontroller.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/application/gdocument.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uidescription.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/skin/uiwizard.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/instrument/minstrumenttrackservices.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidiport.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/ports/pportvalue.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ieditunit.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"
#include "transport/time/ttime.h"

#include "gui/menus/umenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

bool midiTrackUnitInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// The first view below `view` (itself included) of the class; null when none.
UView* midiTrackUnitFindClass(UView* view, const char* className)
{
    if (!view) return nullptr;
    if (view->isA(className)) return view;
    for (int32 i = 0; i < view->countSubViews(); ++i)
        if (UView* found = midiTrackUnitFindClass(view->getSubView(i), className)) return found;
    return nullptr;
}

// Whether a control below `view` shows the value (or a proxy of it).
bool midiTrackUnitShows(UView* view, UValue* value)
{
    if (!view || !value) return false;
    if (view->isA("UControl"))
    {
        UValue* shown = static_cast<UControl*>(view)->getValue();
        if (shown == value) return true;
    }
    for (int32 i = 0; i < view->countSubViews(); ++i)
        if (midiTrackUnitShows(view->getSubView(i), value)) return true;
    return false;
}

// A MIDI track in a project root on the program's skin, with parts made on
// request.
class MidiTrackEditUnitTest : public TimeEditTesting::EditorTest
{
protected:
    void SetUp() override
    {
        // The start-up first, so that the program's transport device is the
        // one the editor fixture puts aside and gives back.
        FInitializer::runAll();
        EditorTest::SetUp();
        MInstrumentTrack::startUp();
        previousSkin = UIWizard::instance()->peekDescription();
        if (previousSkin) previousSkin->retain();
        const std::string folder = std::string(QUIVRA_EDITORS_TEST_DATA) + "/../../../program";
        FNPath* path = new FNPath(FNPath::fromNative(folder, FPath::kFolder));
        UIWizard wizard;
        ASSERT_TRUE(wizard.loadSkin(path));
        path->release();
        UIWizard::instance()->setDescription(wizard.peekDescription());
        root = new MRoot(&document);
        track = MMidiTrackEvent::create(root);
        ASSERT_NE(track, nullptr);
        track->retain();
        midiTrackUnitInsert(root->getChildNode(), track);
        trackContext = root->contextFor(track);
        ASSERT_NE(trackContext, nullptr);
    }
    void TearDown() override
    {
        for (CmObject* object : held)
            object->releaseRef();
        held.clear();
        if (trackContext) trackContext->releaseRef();
        if (track) track->releaseRef();
        if (root)
        {
            root->clearUpdateQueue();
            root->releaseRef();
        }
        FDependencies::instance()->flushDeferred();
        UIWizard::instance()->setDescription(previousSkin);
        if (previousSkin) previousSkin->releaseRef();
        EditorTest::TearDown();
    }

    MMidiPartEvent* addPart(double start, uint32 extraFlags = 0)
    {
        auto* part = new MMidiPartEvent(u"Part", TTimeDomain());
        part->setStart(start);
        part->setLength(8.0);
        if (extraFlags & MEvent::kLocked) part->setLockFlag(MEvent::kLocked, true);
        if (extraFlags & MEvent::kRecording) part->setRecording(true);
        midiTrackUnitInsert(track->getChildNode(), part);
        part->getChildNode()->setRoot(root);
        return part;
    }

    // Keeps a reference until the end of the test.
    template <class T>
    T* keep(T* object)
    {
        if (object) held.push_back(object);
        return object;
    }

    GDocument document;
    MRoot* root = nullptr;
    MMidiTrackEvent* track = nullptr;
    MEditContext* trackContext = nullptr;
    UIDescription* previousSkin = nullptr;
    std::vector<CmObject*> held;
};

// The registry gives MIDI tracks this factory, and instrument tracks reach it
// through theirs; the MIDI inspector is the MIDI track's only: an instrument
// track keeps its own.
TEST_F(MidiTrackEditUnitTest, TheStartUpRegistersTheFactoryAndTheInspectorOfMidiTracks)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* made =
        keep(registry->createComponentByClass(static_cast<MTrackEvent*>(track), EditUnitFactory::kCategory));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("MidiTrackEditUnitFactory"));
    EXPECT_EQ(static_cast<MidiTrackEditUnitFactory*>(made)->getTrack(), track);
    EXPECT_EQ(MidiTrackEditUnitFactory::create(static_cast<CmObject*>(&document), nullptr), nullptr);

    CmObject* controller = keep(track->getController());
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isA("PMidiTrackController"));

    CmObject* inspector = keep(registry->createView(track, nullptr, "Inspector View"));
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(inspector->isA("UView"));
    // The template's size: the inspector is the MIDI track's own.
    EXPECT_EQ(static_cast<UView*>(inspector)->getFrameRect().getWidth(), 752);

    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(root);
    midiTrackUnitInsert(root->getChildNode(), instrument);
    EXPECT_EQ(PMidiTrackController::createInspector(instrument, nullptr), nullptr);
    // No view factory serves it, so the inspector page asks the instrument
    // track's own component.
    EXPECT_EQ(keep(registry->createView(instrument, nullptr, "Inspector View")), nullptr);
    CmObject* instrumentFactory =
        keep(registry->createComponentByClass(instrument, EditUnitFactory::kCategory));
    ASSERT_TRUE(instrumentFactory && instrumentFactory->isA("MInstrumentEditUnitFactory"));
    MEditContext* instrumentContext = root->contextFor(instrument);
    Veltraxon::IEditUnit* unit =
        static_cast<EditUnitFactory*>(instrumentFactory)->createView(0, instrumentContext);
    instrumentContext->releaseRef();
    ASSERT_NE(unit, nullptr);
    UView* row = static_cast<EditUnitFactory*>(instrumentFactory)->getView();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isA("MidiTrackEditUnit")) << "an instrument track's row is a MIDI track's";
    row->releaseRef();
    unit->release();
}

// State 0: the row of the track, drawn through the MIDI part image and kept;
// the header is the skin's MIDI track row for the track's controller.
TEST_F(MidiTrackEditUnitTest, TheRowDrawsPartsThroughTheMidiPartImage)
{
    PTrackControlsFactory::install();
    MidiTrackEditUnitFactory factory(track);
    Veltraxon::IEditUnit* unit = factory.createView(0, trackContext);
    ASSERT_NE(unit, nullptr);
    UView* view = factory.getView();
    ASSERT_TRUE(view && view->isA("MidiTrackEditUnit"));
    auto* row = static_cast<MidiTrackEditUnit*>(view);
    EXPECT_EQ(row->getTrack(), track);
    ASSERT_NE(row->getViewImage(), nullptr);
    EXPECT_TRUE(row->getViewImage()->isA("PMidiPartImage"));
    EXPECT_EQ(row->getViewImage()->getView(), row);
    Veltraxon::IEditUnit* again = factory.createView(0, trackContext);
    EXPECT_EQ(again, unit) << "made once";
    again->release();

    EXPECT_TRUE(factory.hasView(0));
    EXPECT_TRUE(factory.hasView(1));
    UView* header = factory.createControls();
    ASSERT_TRUE(header && header->isA("PTrackControls"));
    // "MidiTrackControls" holds the track's switches; "TrackControls" none.
    auto* controller = static_cast<PMidiTrackController*>(keep(track->getController()));
    for (const char8* name : {"mute", "solo", "monitor", "recordEnable"})
        EXPECT_TRUE(midiTrackUnitShows(header, controller->getValue(name))) << name;
    header->releaseRef();
    unit->release();
    view->releaseRef();
}

// State 1 makes one key editor over the parts: a context for each part the
// track lets be edited, in the track's order; a hidden part is left out; one
// part that refuses editing (it is being recorded into), or no part at all,
// opens nothing.
TEST_F(MidiTrackEditUnitTest, TheInTrackEditorTakesOneContextPerVisiblePart)
{
    struct Case
    {
        const char* what;
        std::vector<uint32> parts; // extra flags of each part
        int32 contexts;            // -1: no editor
    };
    const Case cases[] = {
        {"two visible parts", {0, 0}, 2},
        {"a hidden part is skipped", {0, MEvent::kLocked, 0}, 2},
        {"a part being recorded refuses", {0, MEvent::kRecording}, -1},
        {"a hidden part being recorded is no reason", {0, MEvent::kLocked | MEvent::kRecording}, 1},
        {"no part", {}, -1},
        {"only hidden parts", {MEvent::kLocked}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case on a fresh track.
        MMidiTrackEvent* fresh = MMidiTrackEvent::create(root);
        midiTrackUnitInsert(root->getChildNode(), fresh);
        std::swap(fresh, track);
        trackContext->releaseRef();
        trackContext = root->contextFor(track);
        std::vector<MEvent*> parts;
        for (size_t i = 0; i < c.parts.size(); ++i)
            parts.push_back(addPart(10.0 + 20.0 * static_cast<double>(i), c.parts[i]));

        MidiTrackEditUnitFactory factory(track);
        Veltraxon::IEditUnit* unit = factory.createView(1, trackContext);
        if (c.contexts < 0)
        {
            EXPECT_EQ(unit, nullptr);
            EXPECT_EQ(factory.peekKeyEditor(), nullptr);
        }
        else
        {
            ASSERT_NE(unit, nullptr);
            MKeyTrackEditController* editor = factory.peekKeyEditor();
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(dynamic_cast<MKeyTrackEditController*>(unit), editor);
            const std::vector<MContext*> list = unit->contextList();
            ASSERT_EQ(static_cast<int32>(list.size()), c.contexts);
            std::vector<MEvent*> expected;
            for (size_t i = 0; i < parts.size(); ++i)
                if ((c.parts[i] & MEvent::kLocked) == 0) expected.push_back(parts[i]);
            for (size_t i = 0; i < list.size(); ++i)
            {
                EXPECT_EQ(list[i]->getOwner(), expected[i]);
                EXPECT_TRUE(list[i]->isA("MEditContext"));
            }
            unit->release();
        }
        std::swap(fresh, track);
        trackContext->releaseRef();
        trackContext = root->contextFor(track);
    }
}

// The open editor's root is the row and its header the track's; closing
// gives the plain row and header back, and the editor and its contexts go
// once the track list lets go of the editor's root.
TEST_F(MidiTrackEditUnitTest, OpeningAndClosingTheEditorSwapsRowAndHeader)
{
    PTrackControlsFactory::install();
    addPart(10.0);
    addPart(30.0);
    auto* factory = new MidiTrackEditUnitFactory(track);
    Veltraxon::IEditUnit* plain = factory->createView(0, trackContext);
    ASSERT_NE(plain, nullptr);
    UView* plainRow = factory->getView();
    ASSERT_TRUE(plainRow && plainRow->isA("MidiTrackEditUnit"));

    Veltraxon::IEditUnit* unit = factory->createView(1, trackContext);
    ASSERT_NE(unit, nullptr);
    MKeyTrackEditController* editor = factory->peekKeyEditor();
    ASSERT_NE(editor, nullptr);
    MEditContext* firstContext = editor->getFirstContext();
    ASSERT_NE(firstContext, nullptr);
    firstContext->retain();
    UView* editorRow = factory->getView();
    ASSERT_NE(editorRow, nullptr);
    EXPECT_EQ(editorRow, editor->getEditorRoot());
    EXPECT_NE(editor->getViewer(), nullptr) << "the note grid is built";
    UView* header = factory->createControls();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header, static_cast<UView*>(editor->getTrackControls()));
    EXPECT_NE(midiTrackUnitFindClass(header, "PMidiScaleView"), nullptr)
        << "the key column of the editor's header";
    // Asked again, the same header with a reference of the caller's own.
    UView* second = factory->createControls();
    EXPECT_EQ(second, header);
    second->releaseRef();

    // Back to the plain row: the editor stays while its root is shown.
    editor->retain();
    const int32 editorRefs = editor->getRefCount();
    Veltraxon::IEditUnit* back = factory->createView(0, trackContext);
    EXPECT_EQ(back, plain);
    EXPECT_EQ(factory->peekKeyEditor(), nullptr);
    EXPECT_EQ(editor->getRefCount(), editorRefs) << "kept until its root goes";
    UView* row = factory->getView();
    EXPECT_EQ(row, plainRow);
    UView* plainHeader = factory->createControls();
    ASSERT_NE(plainHeader, nullptr);
    EXPECT_NE(plainHeader, header);
    EXPECT_EQ(midiTrackUnitFindClass(plainHeader, "PMidiScaleView"), nullptr);
    plainHeader->releaseRef();
    header->releaseRef();
    unit->release();
    // The list lets go of the editor's root; the next change of state lets
    // go of the editor.
    editorRow->releaseRef();
    EXPECT_EQ(editor->getEditorRoot(), nullptr);
    back->release();
    back = factory->createView(0, trackContext);
    EXPECT_EQ(editor->getRefCount(), 1) << "only the test holds it now";
    editor->releaseRef();
    EXPECT_EQ(firstContext->getRefCount(), 1) << "the editor let go of its contexts";
    firstContext->releaseRef();
    back->release();
    row->releaseRef();
    plainRow->releaseRef();
    plain->release();
    factory->releaseRef();
}

// The controller answers "name" and "meter" itself; the meter view is the
// MIDI channel's activity bar for the MIDI track and the general level meter
// for the instrument track.
TEST_F(MidiTrackEditUnitTest, TheMeterOfAMidiRowIsTheChannelsActivity)
{
    auto* controller = dynamic_cast<PMidiTrackController*>(keep(track->getController()));
    ASSERT_NE(controller, nullptr);
    for (const char8* name : {"name", "meter"})
        EXPECT_TRUE(controller->handlesName(name)) << name;
    EXPECT_FALSE(controller->handlesName("freeze"));
    EXPECT_FALSE(controller->handlesName(nullptr));
    EXPECT_NE(controller->findChannelValue("meter"), nullptr);

    PTrackControlsFactory::install();
    MidiTrackEditUnitFactory factory(track);
    UView* header = factory.createControls();
    ASSERT_NE(header, nullptr);
    EXPECT_NE(midiTrackUnitFindClass(header, "UCustomSwitch"), nullptr);
    EXPECT_EQ(midiTrackUnitFindClass(header, "UVuView"), nullptr);
    header->releaseRef();

    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(root);
    midiTrackUnitInsert(root->getChildNode(), instrument);
    auto* instrumentController = dynamic_cast<PInstrumentTrackController*>(keep(instrument->getController()));
    ASSERT_NE(instrumentController, nullptr);
    EXPECT_TRUE(instrumentController->handlesName("freeze"));
    EXPECT_TRUE(instrumentController->handlesName("name")) << "the MIDI track controller's names too";
    MInstrumentEditUnitFactory instrumentFactory(instrument);
    UView* instrumentHeader = instrumentFactory.createControls();
    ASSERT_NE(instrumentHeader, nullptr);
    EXPECT_NE(midiTrackUnitFindClass(instrumentHeader, "UVuView"), nullptr);
    instrumentHeader->releaseRef();
}

// The inspector's port choices: "midiInput" shows and sets what the track
// takes its input from, "midiOutput" where its channel plays to; a choice
// connects at once, "Not Connected" disconnects, and a connection made
// elsewhere shows without being made again. The output offers the
// computer's destinations, not the program's inner devices that take MIDI
// in (the time code reader's input).
TEST_F(MidiTrackEditUnitTest, ThePortChoicesConnectTheTrack)
{
    auto* midi = static_cast<MMidiTrack*>(track->getTrack());
    ASSERT_TRUE(midi && midi->getInputPort() && midi->getOutputPort()) << "the inserted track is active";
    auto* controller = dynamic_cast<PMidiTrackController*>(keep(track->getController()));
    ASSERT_NE(controller, nullptr);
    auto* keyboard = new PMidiOutput(nullptr, "Keyboard");
    auto* synth = new PMidiInput(nullptr, "Synth");
    synth->setKind("system");
    auto* inner = new PMidiInput(nullptr, "Time Code In");
    PPortRegistry* registry = PPortRegistry::instance();
    ASSERT_TRUE(registry->registerPort(keyboard));
    ASSERT_TRUE(registry->registerPort(synth));
    ASSERT_TRUE(registry->registerPort(inner));

    auto* input = dynamic_cast<PPortValue*>(controller->getValue("midiInput"));
    auto* output = dynamic_cast<PPortValue*>(controller->getValue("midiOutput"));
    ASSERT_TRUE(input && output);
    EXPECT_EQ(controller->getValue("midiInput"), input) << "made once";
    EXPECT_EQ(input->getObservedPort(), static_cast<PPort*>(midi->getInputPort()));
    EXPECT_EQ(output->getObservedPort(), static_cast<PPort*>(midi->getOutputPort()));
    output->buildMenu();
    ASSERT_NE(output->getMenu(), nullptr);
    EXPECT_NE(output->getMenu()->findItem(synth->getRuntimeID()), nullptr) << "the computer's destination";
    EXPECT_EQ(output->getMenu()->findItem(inner->getRuntimeID()), nullptr) << "no inner device's input";
    EXPECT_EQ(output->getMenu()->findItem(keyboard->getRuntimeID()), nullptr) << "no source";

    // As the popup chooses: the value, then its notice.
    input->setValue(keyboard->getRuntimeID());
    input->update();
    EXPECT_TRUE(keyboard->isConnectedTo(midi->getInputPort()));
    output->setValue(synth->getRuntimeID());
    output->update();
    EXPECT_TRUE(midi->getOutputPort()->isConnectedTo(synth));
    input->setValue(0);
    input->update();
    EXPECT_EQ(midi->getInputPort()->getConnectionCount(), 0) << "Not Connected";
    // Connected elsewhere: the value shows it.
    midi->connectInput(keyboard);
    FDependencies::instance()->flushDeferred();
    input->refresh();
    EXPECT_EQ(input->getValue(), keyboard->getRuntimeID());
    EXPECT_EQ(midi->getInputPort()->getConnectionCount(), 1);

    midi->connectInput(nullptr);
    midi->setOutput(nullptr);
    registry->removePort(keyboard);
    registry->removePort(synth);
    registry->removePort(inner);
    keyboard->releaseRef();
    synth->releaseRef();
    inner->releaseRef();
}

// ---------------------------------------------------------------------------
// The part image's notes on the call recorder

// 10 pixels a second from 0 s, without a time editor; the event under any
// point is the one it is given.
class MidiPartScaleView : public MTimeView
{
public:
    MidiPartScaleView() : MTimeView(Veltraxon::Rect(0, 0, 1000, 40), nullptr) {}
    bool timeToPixel(const TTime& time, int32& x) const override
    {
        x = static_cast<int32>(std::lround(time.seconds() * 10.0));
        return true;
    }
    bool findEventAt(const Veltraxon::Point&, MEvent*& event, MContext*& context) override
    {
        event = under;
        context = underContext;
        return under != nullptr;
    }
    MEvent* under = nullptr;
    MContext* underContext = nullptr;
};

class MidiPartImageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        savedOptions = PMidiPartImage::getOptions();
        UPlatformDisplay::set(&display);
        root = new MRoot;
        context = new MContext(root);
        view = new MidiPartScaleView;
        image = new PMidiPartImage(view);
        window = new UWindow(Veltraxon::Rect(0, 0, 1000, 100), u"parts");
        window->show();
        window->setUpdateLocked(false);
        screen = new UScreen(window, &recording);
        window->addView(view);
        // A part at 10..20 s (x 100..200).
        part = new MMidiPartEvent(u"Part", TTimeDomain());
        part->setStart(10.0);
        part->setLength(10.0);
    }
    void TearDown() override
    {
        part->releaseRef();
        window->removeView(view);
        view->releaseRef();
        screen->release();
        window->hide();
        window->releaseRef();
        image->releaseRef();
        context->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
        PMidiPartImage::setOptions(savedOptions);
    }
    void addNote(uint8 pitch, double start, double length)
    {
        auto* note = new MMidiNote(pitch, 100);
        note->setStart(start);
        note->setLength(length);
        midiTrackUnitInsert(part->getChildNode(), note);
    }
    // The rectangles filled while the part's inside (x 100..200, y 10..30)
    // was drawn.
    std::vector<std::vector<double>> drawnBars(MEvent* event)
    {
        recording.clear();
        UDrawPort port(view);
        const Veltraxon::Rect inner(100, 10, 200, 30);
        image->drawContent(event, context, port, inner, Veltraxon::Rect(0, 0, 1000, 40), inner);
        std::vector<std::vector<double>> out;
        for (const auto& call : recording.getCalls())
            if (call.name == "fillRect") out.push_back(call.arguments);
        return out;
    }

    uint32 savedOptions = 0;
    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    MRoot* root = nullptr;
    MContext* context = nullptr;
    MidiPartScaleView* view = nullptr;
    PMidiPartImage* image = nullptr;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    MMidiPartEvent* part = nullptr;
};

// Each note a bar at its time inside the part, the highest pitch on top and
// the lowest on the bottom edge, at most four pixels high.
TEST_F(MidiPartImageTest, NotesAreBarsAtTheirTimeAndPitch)
{
    PMidiPartImage::setOptions(PMidiPartImage::kShowEvents);
    addNote(62, 2.0, 3.0); // x 120..150, on top
    addNote(60, 0.0, 1.0); // x 100..110, on the bottom
    addNote(61, 6.0, 2.0); // x 160..180, between
    const std::vector<std::vector<double>> bars = drawnBars(part);
    ASSERT_EQ(bars.size(), 3u);
    // The node keeps its events in time order.
    const std::vector<std::vector<double>> expected = {
        {100, 26, 10, 4}, // 20 rows for 3 pitches: 4 high; 10 + 16 * 2 / 2
        {120, 10, 30, 4},
        {160, 18, 20, 4},
    };
    EXPECT_EQ(bars, expected);
}

// Nothing inside without the option, for a part without notes, or for an
// event that is no MIDI part; a note running past the part's end is cut at
// its edge.
TEST_F(MidiPartImageTest, OnlyNotesOfMidiPartsAreDrawnAndOnlyWithTheOption)
{
    addNote(64, 8.0, 10.0); // x 180..280, past the part's end
    PMidiPartImage::setOptions(0);
    EXPECT_TRUE(drawnBars(part).empty());
    PMidiPartImage::setOptions(PMidiPartImage::kShowEvents);
    const std::vector<std::vector<double>> bars = drawnBars(part);
    ASSERT_EQ(bars.size(), 1u);
    // One pitch: a bar in the middle, cut at x 200.
    EXPECT_EQ(bars[0], (std::vector<double>{180, 18, 20, 4}));

    auto* empty = new MMidiPartEvent(u"Empty", TTimeDomain());
    empty->setStart(10.0);
    empty->setLength(10.0);
    EXPECT_TRUE(drawnBars(empty).empty());
    empty->releaseRef();
    auto* note = new MMidiNote(60, 100);
    EXPECT_TRUE(drawnBars(note).empty());
    note->releaseRef();
}

// A press on a part that is being recorded into does nothing from its row;
// on an editable part the event image answers as for any event.
TEST_F(MidiPartImageTest, APartBeingRecordedIntoTakesNoPressFromItsRow)
{
    view->under = part;
    view->underContext = context;
    GTool* tool = new GDrawTool(nullptr);
    const Veltraxon::Point inside(150, 20);
    part->setRecording(true);
    GManipulator* refused = image->createManipulator(tool, inside);
    ASSERT_TRUE(refused && refused->isA("GNullManipulator"));
    EXPECT_TRUE(static_cast<GNullManipulator*>(refused)->isConsuming());
    refused->releaseRef();

    part->setRecording(false);
    GManipulator* taken = image->createManipulator(tool, inside);
    EXPECT_FALSE(taken && taken->isA("GNullManipulator"));
    if (taken) taken->releaseRef();
    view->under = nullptr;
    tool->releaseRef();
}

} // namespace

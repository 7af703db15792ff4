// The clip's settings: hit points, markers, the grid and audio quantize,
// musical mode, warp and stretch, rate changes, loop and REX slices, and the
// texts and presets taken from the file's metadata.

#include "audio/events/aiffrexdata.h"
#include "audio/events/maudioclipaccessor.h"
#include "audio/events/mregionmarker.h"
#include "audio/events/pwarpcommands.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/streams/audiocluster.h"
#include "audio/warp/paudiowarpscale.h"
#include "audio/warp/pstretchsetup.h"
#include "base/archive/fattributes.h"
#include "base/notify/uhostlist.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "base/strings/utf8text.h"
#include "base/utilities/cmrational.h"
#include "base/values/ufloatvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/uvaluebox.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"
#include "cliptesting.h"
#include "eventtesting.h"
#include "model/commands/mmacrocommand.h"
#include "model/markers/mmarkerevent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

using ClipTesting::alertLog;

class ClipSettingsTest : public ClipTesting::ClipProjectTest
{
protected:
    static void addEvent(PAudioClip* clip, MEvent* event)
    {
        // The accessor lasts for this one insertion. The callers pass a new event and do not
        // release it afterwards.
        MAudioClipAccessor writer(clip, MAccessor::kUnlocked, nullptr);
        EXPECT_TRUE(writer.insert(event));
    }

    static std::vector<MEvent*> eventsOf(PAudioClip* clip)
    {
        // The events come in the order of their positions and not of insertion, which the test of
        // the rate change depends on. The pointers are borrowed: they are good while the clip
        // keeps the events.
        std::vector<MEvent*> out;
        MAudioClipAccessor reader(clip, MAccessor::kUnlocked, nullptr);
        while (MEvent* event = reader.next())
            out.push_back(event);
        return out;
    }

    // A clip on a raw file with musical attributes.
    PAudioClip* musicalClip(const std::string& name, int64 frames, int64 beats, int64 numerator, double tempo,
                            float rate = 1000.0f)
    {
        // At the default rate of 1000 Hz a frame is a millisecond, so 4000 frames are 4 s and
        // positions can be read as times. Beats or a tempo of 0 are left out of the file
        // altogether instead of being written as 0.
        AudioFile* file = rawFile16(name, std::vector<int16>(static_cast<size_t>(frames), 100), 1, rate);
        if (beats > 0) file->setIntInfo("MusicalBeats", beats, 0);
        if (tempo > 0.0) file->setFloatInfo("MusicalTempo", tempo, 0);
        auto* signature = new CmRational(numerator, 4);
        file->setObjectInfo("MusicalSignature", signature, 0);
        signature->releaseRef();
        // The clip is made last because it takes its settings from the file's attributes when it
        // is created.
        return clipOf(file);
    }
};

// ---------------------------------------------------------------------------
// Hit points, markers, grid and quantize

TEST_F(ClipSettingsTest, HitPointsCountAgainstTheThresholdMinusOneWithoutOne)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(100, 1));
    EXPECT_DOUBLE_EQ(clip->getHitpointThreshold(), -1.0);
    EXPECT_FALSE(clip->hasHitPoints(false));
    // A weight of 0 passes the filter of the default threshold.
    addEvent(clip, new MHitPointEvent(10, 0.0f, 10));
    // With true the weights are held against the threshold, with false they are not. A weight of
    // 0.0 passes -1.0 but fails 0.5, while the unfiltered question still finds the point.
    EXPECT_TRUE(clip->hasHitPoints(true));
    clip->setHitpointThreshold(0.5);
    EXPECT_FALSE(clip->hasHitPoints(true));
    EXPECT_TRUE(clip->hasHitPoints(false));
}

TEST_F(ClipSettingsTest, FileHitPointsBecomeTheClipsOwnAndReplaceEarlierOnes)
{
    AudioFile* file = rawFile16("a.qraw", std::vector<int16>(1000, 1));
    Veltraxon::IList* list = MediaInfo::newObjectList();
    for (double start : {100.0, 400.7})
    {
        WzMedia::IAttributes* marker = MediaInfo::newAttributeSet();
        MediaInfo::setFloat(marker, "AudioMarkerStart", start, 0);
        MediaInfo::setFloat(marker, "AudioMarkerEnd", start + 50.0, 0);
        MediaInfo::setFloat(marker, "AudioMarkerWeight", 0.75, 0);
        list->add(marker);
        marker->release();
    }
    // The list has to be in the file before the clip is made from it. The start 400.7 becomes
    // frame 400, and the distance of 50 to the end mark is kept as the length.
    MediaInfo::setObject(&file->getAttributes(), "AudioHitpointList", list, 0);
    list->release();
    PAudioClip* clip = clipOf(file);
    std::vector<MEvent*> events = eventsOf(clip);
    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(events[1]->isA("MHitPointEvent"));
    // Positions are whole samples.
    EXPECT_DOUBLE_EQ(events[1]->getStart(), 400.0);
    EXPECT_DOUBLE_EQ(events[1]->getLength(), 50.0);
    EXPECT_FLOAT_EQ(static_cast<float>(static_cast<MHitPointEvent*>(events[1])->getLevel(true)), 0.75f);
    // A new import starts from the file again.
    clip->importFileAttributes();
    EXPECT_EQ(eventsOf(clip).size(), 2u);
}

TEST_F(ClipSettingsTest, QuantizeSettingsOfNoGridAndNoSwingLeaveNoAttribute)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(100, 1));
    int32 kind = 0;
    // The variable starts at 1.0 so that the 0.0 found below must have been written by the call. A
    // clip without the attributes answers grid 8, which stands for no grid, and no swing.
    double swing = 1.0;
    clip->getQuantizeSettings(kind, swing);
    EXPECT_EQ(kind, 8);
    EXPECT_EQ(swing, 0.0);
    clip->setQuantizeSettings(3, 0.3);
    clip->getQuantizeSettings(kind, swing);
    EXPECT_EQ(kind, 3);
    // The swing is stored as a float, so 0.3 comes back as the nearest float widened to double.
    // Comparing with the plain 0.3 would fail.
    EXPECT_EQ(swing, static_cast<double>(0.3f));
    // The default values remove the attributes instead of storing them, so a clip set back to them
    // looks like one that was never quantized.
    clip->setQuantizeSettings(8, 0.0);
    EXPECT_EQ(clip->find("Quantization Grid"), nullptr);
    EXPECT_EQ(clip->find("Quantization Swing"), nullptr);
}

TEST_F(ClipSettingsTest, QuantizeScaleOfNoGridHasItsTwoEndTabsOnly)
{
    // 4 s at 1000 Hz and 120 bpm: 8 quarters, 3840 ticks.
    PAudioClip* clip = musicalClip("a.qraw", 4000, 8, 4, 120.0);
    // The first argument is the grid kind from the quantize settings: 8 gives no lines, and the
    // tests below use 1 for half notes and 2 for quarters. The caller owns the returned scale and
    // has to release it.
    PAudioWarpScale* scale = clip->buildQuantizeWarpScale(8, 0.0);
    ASSERT_EQ(scale->getTabCount(), 2);
    EXPECT_EQ(scale->getTab(0)->position, 0.0);
    EXPECT_EQ(scale->getTab(0)->warped, 0.0);
    EXPECT_EQ(scale->getTab(1)->position, 4000.0);
    EXPECT_DOUBLE_EQ(scale->getTab(1)->warped, 3840.0);
    EXPECT_EQ(scale->getOwner(), clip);
    scale->releaseRef();
}

TEST_F(ClipSettingsTest, SwingMovesTheOddLinesOfHalfNotesBySixthOfAStep)
{
    PAudioClip* clip = musicalClip("a.qraw", 4000, 8, 4, 120.0);
    PAudioWarpScale* scale = clip->buildQuantizeWarpScale(1, 0.5);
    // Half notes last a second: lines 1, 2, 3 inside the clip, line 4 at its end.
    ASSERT_EQ(scale->getTabCount(), 5);
    const double step = 960.0;
    for (int32 line = 1; line <= 3; ++line)
    {
        EXPECT_EQ(scale->getTab(line)->position, 1000.0 * line);
        EXPECT_DOUBLE_EQ(scale->getTab(line)->warped, step * line + (line % 2 ? step / 6.0 : 0.0)) << line;
    }
    EXPECT_EQ(scale->getTab(4)->position, 4000.0);
    scale->releaseRef();
}

TEST_F(ClipSettingsTest, QuantizeLinesFollowTheGridsMovedLinesAndTempoMarks)
{
    PAudioClip* clip = musicalClip("a.qraw", 4000, 8, 4, 120.0);
    PGridDefinition* grid = clip->getGridDefinition(true);
    ASSERT_NE(grid, nullptr);
    // The fourth quarter a tenth of a second late; bar 1 at 60 BPM.
    bool before = false, after = false;
    // The quarter that would fall at 1.5 s is put at 1.6 s. The two flags are required by the
    // call, but their results are not used here.
    grid->setPositionTime(3, 2, 1.6, before, after);
    // Bar 1 begins at 2.0 s. At 60 BPM its quarters last a second, so the next line is at 3.0 s
    // and the one after it would fall on the end of the clip at 4.0 s. Start, five lines and end
    // make the seven tabs.
    grid->setTempoAtBar(1, 60.0f);
    PAudioWarpScale* scale = clip->buildQuantizeWarpScale(2, 0.0);
    // Quarters 1 to 5 lie inside the 4 s: at 0.5, 1.0, 1.6, 2.0 and 3.0 s.
    ASSERT_EQ(scale->getTabCount(), 7);
    const double positions[] = {500.0, 1000.0, 1600.0, 2000.0, 3000.0};
    for (int32 line = 1; line <= 5; ++line)
    {
        EXPECT_EQ(scale->getTab(line)->position, positions[line - 1]) << line;
        // The lines keep their even spacing of 480 ticks. A moved line or a new tempo shows in the
        // frame alone, which is how the uneven recording is pulled straight.
        EXPECT_DOUBLE_EQ(scale->getTab(line)->warped, 480.0 * line) << line;
    }
    // The end: bar 0 (1920 ticks) and 2 s at 60 BPM (960 ticks).
    EXPECT_DOUBLE_EQ(scale->getTab(6)->warped, 2880.0);
    scale->releaseRef();
}

TEST_F(ClipSettingsTest, SettingAMarkerWhereItIsChangesNothing)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(1000, 1));
    clip->setMarker(PAudioClip::kSnapMarker, 300);
    EXPECT_EQ(clip->getMarkerPosition(PAudioClip::kSnapMarker), 300);
    MMarkerEvent* marker = clip->findMarker(PAudioClip::kSnapMarker);
    // The flags are cleared first, so that one set by the second, equal setMarker would show. The
    // same marker object must still be there too, not a new one at the same place.
    clip->clearFlags(~0u);
    clip->setMarker(PAudioClip::kSnapMarker, 300);
    EXPECT_EQ(clip->getFlags(), 0u);
    EXPECT_EQ(clip->findMarker(PAudioClip::kSnapMarker), marker);
    EXPECT_EQ(eventsOf(clip).size(), 1u);
    // Moving a marker changes the existing event, so the clip still has one. A marker that was not
    // set, such as the loop start, reports 0.
    clip->setMarker(PAudioClip::kSnapMarker, 200);
    EXPECT_EQ(clip->getMarkerPosition(PAudioClip::kSnapMarker), 200);
    EXPECT_EQ(eventsOf(clip).size(), 1u);
    EXPECT_EQ(clip->getMarkerPosition(PAudioClip::kLoopStartMarker), 0);
    // A new event counts seconds and has no warp scale yet, so the clip's
    // snap frame does not become its snap point.
    MAudioEvent event(clip);
    EXPECT_EQ(event.getSnapPoint(), 0.0);
}

TEST_F(ClipSettingsTest, ATempoChangeOfTheGridRecountsTheBeatsAndTheRhythm)
{
    PAudioClip* clip = musicalClip("a.qraw", 4000, 8, 4, 120.0);
    // The audio keeps its 4 s. At 60 BPM that is 4 beats instead of 8, so one bar of 4/4 with no
    // beats left over.
    clip->setMusicalTempo(60.0);
    int32 bars = 0, beats = 0;
    clip->getLengthInBars(bars, beats);
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(beats, 0);
    PRhythmInfo* rhythm = clip->getRhythmInfo(false);
    ASSERT_NE(rhythm, nullptr);
    EXPECT_DOUBLE_EQ(rhythm->tempo, 60.0);
    // Fixing the length recomputes the tempo from the audio.
    clip->setLengthInBars(4, 0);
    EXPECT_DOUBLE_EQ(rhythm->tempo, 240.0);
    // The grid's change flags are back at 0: the clip has dealt with the change and left nothing
    // for a later call to handle again.
    EXPECT_EQ(clip->getGridDefinition(false)->getChangeFlags(), 0);
}

// ---------------------------------------------------------------------------
// Musical mode and tempo

struct PendingCase
{
    const char* name;
    int64 beats;
    int64 numerator;
    int64 tempoSync; // -1: absent
    bool pending;
    int32 bars;
};

// The original tempo is asked in the program's number dialog: OK sets what
// the user entered, Escape keeps the clip as it was.
TEST_F(ClipSettingsTest, TheOriginalTempoIsAskedInTheNumberDialog)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    // The clip asks for numbers through a static function, which is pointed at the real dialog
    // here. It and the display are set back at the end, because both outlive the test and the
    // display is a local object. Checks in between use EXPECT, since a failing ASSERT would return
    // before that.
    PAudioClip::setNumberEntry(&PAudioClip::askNumberInDialog);
    struct Case
    {
        bool confirm;
        double expected; // what the question answers
    };
    for (const Case& c : {Case{true, 98.0}, Case{false, 0.0}})
    {
        SCOPED_TRACE(c.confirm ? "OK" : "Escape");
        // Beats and tempo of 0 leave both attributes out of the file, so the clip knows no
        // original tempo of its own.
        PAudioClip* clip = musicalClip(c.confirm ? "tempo-ok.raw" : "tempo-escape.raw", 4000, 0, 4, 0.0);
        std::string title;
        double shown = 0.0;
        // The runner stands in for the dialog's modal loop, so the lambda plays the user and the
        // call returns at once. The previous runner is kept and put back after the question.
        UModalDialog::Runner previous = UModalDialog::setRunner(
            [&](UModalDialog& dialog)
            {
                title = utf8Of(dialog.getTitle());
                // The views are searched with a stack of its own, starting at the dialog, until
                // the first value box turns up. That way the test does not depend on how deep the
                // box sits in the dialog.
                std::vector<UView*> views = {&dialog};
                UValueBox* box = nullptr;
                while (!views.empty() && !box)
                {
                    UView* view = views.back();
                    views.pop_back();
                    box = dynamic_cast<UValueBox*>(view);
                    for (int32 i = 0; view && i < view->countSubViews(); ++i)
                        views.push_back(view->getSubView(i));
                }
                EXPECT_NE(box, nullptr);
                if (auto* number = box ? dynamic_cast<UFloatValue*>(box->getValue()) : nullptr)
                {
                    shown = number->getFloat();
                    // The number is entered in both cases, also before Escape. The second case
                    // thus shows that a value already typed is thrown away, with 0.0 as the answer
                    // and the clip's tempo as before.
                    number->setFloat(98.0f);
                }
                // The key goes through the dialog's own handler, so the mapping of Return to OK
                // and of Escape to cancel is tested as well.
                dialog.onKeyDown(UKeyCode(0, c.confirm ? UKeyCode::kReturn : UKeyCode::kEscape, 0));
                return 0;
            });
        const double before = clip->getMusicalTempo();
        EXPECT_NEAR(clip->askOriginalTempo(), c.expected, 1e-3);
        UModalDialog::setRunner(std::move(previous));
        EXPECT_EQ(title, "Enter original tempo of audio file");
        EXPECT_GE(shown, 30.0) << "the proposal, within the limits";
        EXPECT_LE(shown, 250.0);
        EXPECT_NEAR(clip->getMusicalTempo(), c.confirm ? 98.0 : before, 1e-3);
    }
    PAudioClip::setNumberEntry(nullptr);
    UPlatformDisplay::set(nullptr);
}

TEST_F(ClipSettingsTest, ThePendingMusicalCheckFollowsTempoSyncAndWholeBars)
{
    // Without TempoSync the check is pending for whole bars up to sixteen: 8 / 4 = 2 and 64 / 4 =
    // 16 qualify, while 68 / 4 = 17 is too long and 10 / 4 leaves two beats over. TempoSync 1
    // makes it pending despite the odd beats, and 0 prevents it despite the whole bars.
    const PendingCase cases[] = {
        {"eight beats in 4/4", 8, 4, -1, true, 2}, {"seventeen bars", 68, 4, -1, false, 17},
        {"sixteen bars", 64, 4, -1, true, 16},     {"half a bar over", 10, 4, -1, false, 2},
        {"tempo sync on", 10, 4, 1, true, 2},      {"tempo sync off", 8, 4, 0, false, 2},
        // The beats of a signature that makes no bar say nothing: the tempo
        // alone gives 2 bars of 4/4.
        {"damaged numerator", 8, 0, -1, true, 2}, {"negative numerator", 8, -3, -1, true, 2},
    };
    int32 n = 0;
    for (const PendingCase& item : cases)
    {
        AudioFile* file =
            rawFile16("f" + std::to_string(n++) + ".qraw", std::vector<int16>(4000, 1), 1, 1000.0f);
        file->setIntInfo("MusicalBeats", item.beats, 0);
        file->setFloatInfo("MusicalTempo", 120.0, 0);
        auto* signature = new CmRational(item.numerator, 4);
        file->setObjectInfo("MusicalSignature", signature, 0);
        signature->releaseRef();
        // A missing attribute and a 0 mean different things, so -1 skips the call instead of being
        // written.
        if (item.tempoSync >= 0) file->setIntInfo("TempoSync", item.tempoSync, 0);
        PAudioClip* clip = clipOf(file);
        EXPECT_EQ(clip->hasCheckMusicalMode(), item.pending) << item.name;
        int32 bars = -1, beats = -1;
        clip->getLengthInBars(bars, beats);
        EXPECT_EQ(bars, item.bars) << item.name;
    }
}

TEST_F(ClipSettingsTest, APendingCheckSwitchesTheClipWhenItEntersTheProject)
{
    PAudioClip* clip = musicalClip("a.qraw", 4000, 8, 4, 120.0);
    ASSERT_TRUE(clip->hasCheckMusicalMode());
    PlayerTesting::PlayerTestTrack* track = addTrack();
    MAudioEvent* event = placeEvent(track, clip, 1.0, 2.0);
    // The event is placed and stretched before the clip enters the project. The switch happens
    // inside place(clip) and has to find the event then, to set its stretch back to 1.0.
    event->setStretchFactor(2.0);
    place(clip);
    EXPECT_TRUE(clip->isMusical());
    EXPECT_FALSE(clip->hasCheckMusicalMode());
    EXPECT_EQ(event->getStretchFactor(), 1.0);
    // The file learns that it follows the tempo.
    int64 sync = 0;
    EXPECT_TRUE(clip->getAudioFile()->getIntInfo("TempoSync", sync));
    EXPECT_EQ(sync, 1);
}

TEST_F(ClipSettingsTest, SlicedAudioIsNeverSwitched)
{
    PAudioClip* clip = musicalClip("a.qraw", 4000, 8, 4, 120.0);
    auto* rex = new AiffRexData;
    rex->addSlice(0, 100, 0.0);
    // The slice data is handed to the clip, and the test does not release it. The pending check
    // itself stays set; it is the switch on entering the project that is not made.
    clip->setRexData(rex);
    ASSERT_TRUE(clip->hasCheckMusicalMode());
    place(clip);
    EXPECT_FALSE(clip->isMusical());

    auto* macro = new MMacroCommand;
    // Asked for directly, the switch is refused with a message, and no command is left in the
    // macro for the caller to execute.
    EXPECT_FALSE(clip->setMusicalMode(macro, true));
    EXPECT_TRUE(macro->isEmpty());
    ASSERT_FALSE(alertLog().empty());
    EXPECT_EQ(alertLog().back().text, u"Sliced audio cannot be switched to Tempo Sync mode.");
    macro->releaseRef();
}

TEST_F(ClipSettingsTest, ASwitchThatCannotBeMadeLeavesTheMacroUntouched)
{
    PAudioClip* clip = musicalClip("a.qraw", 4000, 8, 4, 120.0);
    // Without this, place(clip) below would already switch the clip, as an earlier test shows. The
    // clip would then no longer be linear when the macro is tried.
    clip->setCheckMusicalMode(false);
    auto* macro = new MMacroCommand;
    // Outside a project.
    EXPECT_FALSE(clip->setMusicalMode(macro, true));
    place(clip);
    // Already linear.
    EXPECT_FALSE(clip->setMusicalMode(macro, false));
    EXPECT_TRUE(macro->isEmpty());
    EXPECT_TRUE(alertLog().empty());
    // A switch that can be made ends with the scale and the domain.
    ASSERT_TRUE(clip->setMusicalMode(macro, true));
    ASSERT_GE(macro->countCommands(), 2);
    EXPECT_TRUE(macro->commandAt(macro->countCommands() - 2)->isA("PWarpScaleSetCommand"));
    EXPECT_TRUE(macro->commandAt(macro->countCommands() - 1)->isA("MNodeDomainCommand"));
    macro->releaseRef();
}

TEST_F(ClipSettingsTest, TheRootKeyPrefersTheFilesKey)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(100, 1));
    EXPECT_EQ(clip->getRootKey(), -1);
    // This writes the clip's attribute alone. It is the fallback, and the key of the file wins
    // over it as soon as there is one.
    clip->setInt("RootKey", 3);
    EXPECT_EQ(clip->getRootKey(), 3);
    clip->getAudioFile()->setIntInfo("MusicalRootKey", 7, 0);
    EXPECT_EQ(clip->getRootKey(), 7);
    // setRootKey writes both places. Since the file's key comes first, an answer of 9 means that
    // the 7 in the file was replaced, and the attribute is checked by itself.
    clip->setRootKey(9);
    EXPECT_EQ(clip->getRootKey(), 9);
    EXPECT_EQ(clip->getIntOrZero("RootKey"), 9);

    PAudioClip bare;
    EXPECT_EQ(bare.getRootKey(), -1);
    // An event answers for its clip.
    MAudioEvent event(clip);
    EXPECT_EQ(event.getRootKey(), 9);
    EXPECT_EQ(event.getClipRootKey(), 9);
}

TEST_F(ClipSettingsTest, AZeroInTheSignatureBecomesFour)
{
    PAudioClip* clip = musicalClip("a.qraw", 4000, 8, 4, 120.0);
    // A zero in either part is replaced by 4 and the other part is kept, so 0/8 becomes 4/8 and
    // 3/0 becomes 3/4.
    clip->setMusicalSignature(0, 8);
    int32 numerator = 0, denominator = 0;
    EXPECT_TRUE(clip->getMusicalSignature(numerator, denominator));
    EXPECT_EQ(numerator, 4);
    EXPECT_EQ(denominator, 8);
    clip->setMusicalSignature(3, 0);
    clip->getMusicalSignature(numerator, denominator);
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 4);
    // The tempo of a clip is its grid's.
    MAudioEvent event(clip);
    double tempo = 0.0;
    EXPECT_TRUE(event.getClipTempo(tempo));
    EXPECT_DOUBLE_EQ(tempo, 120.0);
}

// ---------------------------------------------------------------------------
// Warp and stretch

TEST_F(ClipSettingsTest, StretchSettingsWithoutAttributesAreTheDefaults)
{
    PAudioClip clip;
    EXPECT_EQ(clip.getStretchPreset(), -1);
    EXPECT_EQ(clip.getGrainSize(), 1740);
    EXPECT_EQ(clip.getWarpPrecision(), 3);
    // This is 0.2 as a float, widened to double. The comparison is exact, so a default written as
    // the double 0.2 would not pass.
    EXPECT_EQ(clip.getWarpOverlap(), 0.20000000298023224);
    EXPECT_EQ(clip.getWarpVariance(), 1.0);
}

TEST_F(ClipSettingsTest, ARefusedPresetChangesNoneOfTheFive)
{
    PAudioClip clip;
    // The fractions used here, 0.125 and 0.5, are exact in binary, so they survive being stored as
    // a float and can be compared with ==.
    clip.setGrainSize(999);
    clip.setWarpPrecision(5);
    clip.setWarpOverlap(0.125);
    clip.setWarpVariance(0.5);
    // The attribute is written directly because setStretchPreset would also overwrite the four
    // values above with those of the preset.
    clip.setInt("Stretch Preset", 2);
    // The handler stands in for a user who cancels the parameter dialog, so the user preset is
    // refused. Number 7 is refused as well. The handler is static and is taken out again before
    // the checks.
    PStretchSetup::setParameterDialog([](PStretchSetup&) { return false; });
    EXPECT_FALSE(clip.setStretchPreset(PStretchSetup::kUserPreset));
    EXPECT_FALSE(clip.setStretchPreset(7));
    PStretchSetup::setParameterDialog(nullptr);
    EXPECT_EQ(clip.getStretchPreset(), 2);
    EXPECT_EQ(clip.getGrainSize(), 999);
    EXPECT_EQ(clip.getWarpPrecision(), 5);
    EXPECT_EQ(clip.getWarpOverlap(), 0.125);
    EXPECT_EQ(clip.getWarpVariance(), 0.5);

    // An accepted preset does more than store its number: its values replace those of the clip.
    ASSERT_TRUE(clip.setStretchPreset(0));
    const PStretchSetup::Preset* values = PStretchSetup::presetValues(0);
    EXPECT_EQ(clip.getStretchPreset(), 0);
    EXPECT_EQ(clip.getGrainSize(), values->grainSize);
    EXPECT_EQ(clip.getWarpOverlap(), values->overlap);
    EXPECT_EQ(clip.getWarpVariance(), values->variance);
}

TEST_F(ClipSettingsTest, ARateChangeScalesTheClipsEventsAndItsScaleOnce)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(1000, 1), 1, 22050.0f);
    // The events are inserted in a different order than they lie in the clip. Read back they are
    // sorted, so the snap marker comes first, then the hit point and the region.
    addEvent(clip, new MHitPointEvent(100, 0.5f, 10));
    auto* marker = new MMarkerEvent;
    marker->setStart(50.0);
    marker->setID(PAudioClip::kSnapMarker);
    addEvent(clip, marker);
    auto* region = new MRegionMarker(u"R");
    region->setStart(200.0);
    region->setLength(40.0);
    addEvent(clip, region);
    auto* scale = new PAudioWarpScale;
    scale->addTab(0.0, 0.0);
    scale->addTab(500.0, 960.0);
    // The scale belongs to the clip from here on, but the pointer is kept to look at the tabs
    // after the change.
    clip->setObjectAttribute(scale, "Warpscale");

    // A replacement at twice the rate keeps what follows its length.
    AudioFile* faster = rawFile16("b.qraw", std::vector<int16>(2000, 1), 1, 44100.0f);
    ASSERT_TRUE(clip->setCluster(faster, true));
    std::vector<MEvent*> events = eventsOf(clip);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->getStart(), 100.0);
    EXPECT_EQ(events[0]->getLength(), 0.0);
    EXPECT_EQ(events[1]->getStart(), 200.0);
    EXPECT_EQ(events[1]->getLength(), 20.0);
    EXPECT_EQ(events[2]->getStart(), 400.0);
    EXPECT_EQ(events[2]->getLength(), 80.0);
    EXPECT_EQ(scale->getTab(1)->position, 1000.0);
    // The tab's frame doubles from 500 to 1000, but its 960 ticks are musical time and do not
    // depend on the sample rate.
    EXPECT_EQ(scale->getTab(1)->warped, 960.0);
}

// ---------------------------------------------------------------------------
// Loop and REX slices

TEST_F(ClipSettingsTest, SliceDataWithoutSlicesIsNotStored)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(100, 1));
    auto* rex = new AiffRexData;
    rex->setTempo(100.0);
    rex->addSlice(0, 50, 0.0);
    clip->setRexData(rex);
    ASSERT_NE(clip->getRexData(), nullptr);
    // The slices are stored in the file's information as well as in the clip, which is how another
    // clip of the same file finds them.
    EXPECT_TRUE(clip->getAudioFile()->hasInfo("AudioREXSliceList"));
    EXPECT_STREQ(clip->getIconName(), "SliceFile");
    // Setting data without slices takes the clip's existing data away. The icon follows, as it
    // depends on there being slices.
    clip->setRexData(new AiffRexData);
    EXPECT_EQ(clip->getObject("RexAttribute"), nullptr);
    EXPECT_EQ(clip->getRexData(), nullptr);
    EXPECT_STREQ(clip->getIconName(), "AudioClip");
}

TEST_F(ClipSettingsTest, SlicesRoundTripThroughBothFormsAndTheFile)
{
    AiffRexData rex;
    rex.setTempo(123.456);
    rex.setPPQBase(15360);
    rex.addSlice(0, 1200, 0.0);
    // The slices probe the limits of the stored forms: a length of -1, a fractional position in
    // ticks, and the largest 32-bit position.
    rex.addSlice(1200, -1, 3840.5);
    rex.addSlice(2147483647, 7, 1e9);

    // The object read back is a new one with a reference for the test, which is released after the
    // comparison.
    auto* binary = EventTesting::readBack<AiffRexData>(EventTesting::bytesOf(&rex), "AiffRexData");
    ASSERT_NE(binary, nullptr);
    EXPECT_TRUE(binary->isEqual(&rex));
    binary->releaseRef();

    FAttributes list;
    ASSERT_TRUE(rex.storeAttributes(list));
    EXPECT_EQ(list.getListCount("AIFREXSlice"), 3);
    AiffRexData attributes;
    ASSERT_TRUE(attributes.restoreAttributes(list));
    EXPECT_TRUE(attributes.isEqual(&rex));

    // Through the first file: a new clip of the same file finds the slices.
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(100, 1));
    // The clip takes over what it is given, so it gets a copy on the heap. The local object lives
    // on the stack and could not be handed over.
    clip->setRexData(new AiffRexData(rex));
    PAudioClip* again = clipOf(clip->getAudioFile());
    ASSERT_NE(again->getRexData(), nullptr);
    EXPECT_EQ(again->getRexData()->countSlices(), 3);
    EXPECT_EQ(again->getRexData()->getSlice(1).length, -1);
    EXPECT_EQ(again->getRexData()->getSlice(2).position, 2147483647);
}

TEST_F(ClipSettingsTest, AStoredSliceCountIsBoundedByTheBytes)
{
    AiffRexData rex;
    rex.addSlice(1, 2, 3.0);
    std::vector<uint8> bytes = EventTesting::bytesOf(&rex);
    // The count follows the tempo and the PPQ base in the record's data.
    const std::vector<uint8> count = {1, 0, 0, 0};
    // The search takes the first match. The slice's own position is 1 too, but it is stored after
    // the count, so the count is what gets changed.
    auto at = std::search(bytes.begin(), bytes.end(), count.begin(), count.end());
    ASSERT_NE(at, bytes.end());
    // The four bytes now read as 2147483647, though the data of a single slice follows.
    at[0] = 0xFF;
    at[1] = 0xFF;
    at[2] = 0xFF;
    at[3] = 0x7F;
    AiffRexData* read = EventTesting::readBack<AiffRexData>(bytes, "AiffRexData");
    // The reader may refuse the record and give null, or give an object without slices. Both are
    // accepted; what matters is that the count is not believed.
    if (read)
    {
        EXPECT_EQ(read->countSlices(), 0);
        read->releaseRef();
    }
}

TEST_F(ClipSettingsTest, TheLoopIsTheWholeClipWithoutOneAndNeverLongerThanIt)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(1000, 1));
    int64 left = -1, right = -1;
    clip->getLoopRange(left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 1000);
    EXPECT_EQ(clip->getLoopLength(), 1000);
    // The range is cut to the clip's 1000 frames: 100 to 1500 leaves 900, and -50 to 300 starts at
    // 0 and leaves 300.
    ASSERT_TRUE(clip->setLoopRange(100, 1500));
    EXPECT_EQ(clip->getLoopLength(), 900);
    ASSERT_TRUE(clip->setLoopRange(-50, 300));
    EXPECT_EQ(clip->getLoopLength(), 300);
    // A right end before the left one is accepted as well, and the length comes out positive.
    ASSERT_TRUE(clip->setLoopRange(600, 400));
    EXPECT_EQ(clip->getLoopLength(), 400);
}

// ---------------------------------------------------------------------------
// File metadata

struct CategoryCase
{
    // These three are looked at together. A null instrument or character means that the attribute
    // is not written to the file.
    const char* category;
    const char* instrument;
    const char* character;
    int32 preset;
};

TEST_F(ClipSettingsTest, TheStretchPresetFollowsTheMediaCategory)
{
    // The same category can give different presets: "Vocal" with "Rap" is 3, but 4 once the
    // character is "Ensemble", and 6 for "Lead Vocal". The texts are matched as spelled, including
    // the two blanks in "Synth  Choir".
    const CategoryCase cases[] = {
        {"Acoustic Keyboards", "Clavinet", nullptr, 1},
        {"Keyboard", "Piano", nullptr, 4},
        {"Electric Guitar", nullptr, nullptr, 4},
        {"Guitar/Plucked", "Steel", "Soft", 4},
        {"Bass", nullptr, nullptr, 1},
        {"Vocal", "Rap", "Ensemble", 4},
        {"Vocal", "Rap", nullptr, 3},
        {"Vocal", "Lead Vocal", nullptr, 6},
        {"Chromatic Perc.", "Other", nullptr, 1},
        {"Synth Pad", "Synth  Choir", nullptr, 2},
        {"Brass", "Other", "Single", 4},
        {"Drum&Perc", nullptr, nullptr, 4},
    };
    int32 n = 0;
    for (const CategoryCase& item : cases)
    {
        AudioFile* file = rawFile16("c" + std::to_string(n++) + ".qraw", std::vector<int16>(10, 1));
        WzMedia::IAttributes* info = &file->getAttributes();
        MediaInfo::setWideText(info, "MusicalCategory", item.category, 0);
        if (item.instrument) MediaInfo::setWideText(info, "MusicalInstrument", item.instrument, 0);
        if (item.character) MediaInfo::setWideText(info, "MusicalCharacter", item.character, 0);
        PAudioClip* clip = clipOf(file);
        EXPECT_EQ(clip->presetFromCategory(), item.preset) << item.category << " / " << item.instrument;
        // The clip's own setting agrees with the category, though the test does not call
        // setStretchPreset.
        EXPECT_EQ(clip->getStretchPreset(), item.preset) << item.category;
    }
    PAudioClip* plain = rawClip("plain.qraw", std::vector<int16>(10, 1));
    // A file without a category gives 4, the same as several of the categories above.
    EXPECT_EQ(plain->presetFromCategory(), 4);
}

TEST_F(ClipSettingsTest, TheMetadataTextHasDateLinesOnlyWithARecordDate)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(10, 1));
    WzMedia::IAttributes* info = &clip->getAudioFile()->getAttributes();
    // The texts are written after the clip was made and still appear, so getMetadataText reads the
    // file's attributes when it is called.
    MediaInfo::setWideText(info, "AudioBWFDescription", "Take one", 0);
    MediaInfo::setWideText(info, "MediaAuthor", "Studio", 0);
    Veltraxon::String text;
    ASSERT_TRUE(clip->getMetadataText(text));
    std::u16string lines(text.text16());
    EXPECT_NE(lines.find(u"Description: Take one\n"), std::u16string::npos);
    EXPECT_NE(lines.find(u"Originator: Studio\n"), std::u16string::npos);
    EXPECT_EQ(lines.find(u"Date:"), std::u16string::npos);
    EXPECT_EQ(lines.find(u"Time:"), std::u16string::npos);
    // The heading of the coding history is there although the file has none, whereas the date and
    // time lines are left out when there is no record date.
    EXPECT_NE(lines.find(u"Coding History:"), std::u16string::npos);

    // 1 January 2001, 12:34:56 counted from 1904.
    clip->getAudioFile()->setIntInfo("AudioRecordDate", CmTime(CmDate(1, 1, 2001), 12, 34, 56).getSeconds(),
                                     0);
    ASSERT_TRUE(clip->getMetadataText(text));
    lines = text.text16();
    EXPECT_NE(lines.find(u"Date: 2001:01:01\nTime: 12:34:56\n"), std::u16string::npos);
    PAudioClip bare;
    // A clip without a file has no metadata to show and answers false.
    EXPECT_FALSE(bare.getMetadataText(text));
}

TEST_F(ClipSettingsTest, TheInfoTextNamesTheChannels)
{
    const std::pair<uint16, const char16*> cases[] = {{1, u"Mono"}, {2, u"Stereo"}, {6, u"6 Channels"}};
    int32 n = 0;
    for (const auto& [channels, name] : cases)
    {
        // The sample count grows with the channels, so the clip has 48000 frames and lasts one
        // second in each case. Dividing the samples without regard to the channels would give 6 s
        // for the last one.
        PAudioClip* clip = rawClip("i" + std::to_string(n++) + ".qraw",
                                   std::vector<int16>(size_t(48000) * channels, 1), channels, 48000.0f);
        Veltraxon::String text;
        clip->getInfoText(text);
        std::u16string expected = u"48.000 kHz   16 bits   ";
        expected += name;
        expected += u"   1.000 s";
        EXPECT_EQ(std::u16string(text.text16()), expected);
    }
}

} // namespace

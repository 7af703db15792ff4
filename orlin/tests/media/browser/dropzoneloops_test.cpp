// Audio events dropped on the drop zone become loop files of the user
// content: the written frames against sox's trim of the source, the origin
// time and chunk options read back by exiftool, the first segment with frames
// as the source, the "Writing file..." dialog of long loops and its cancel,
// the disk-space check, the musical attributes and the beats' rounding, and
// which project drags the zone takes.

#include "browser/dropzonetesting.h"

#include "audio/editing/maudioedit_render.h"
#include "audio/events/maudioevent.h"
#include "audio/streams/audiocluster.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/utilities/cmrational.h"
#include "editors/timeview/mtimeview.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "files/formats/formattesting.h"
#include "gui/application/gdocument.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/model/mmidipartevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/prootkeyholder.h"
#include "model/nodes/mlistnode.h"
#include "model/project/iaudiosetup.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tracks/mtrackevent.h"
#include "tessel/tests/midi/model/midiparttesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace
{

using namespace DropZoneTesting;

// Every frame count in the tests rests on this fixed rate of 44100: an event of 0.5 s is 22050
// frames and, at 16 bits mono, 44100 bytes. Changing the rate or the sample size here means
// changing the expected numbers throughout.
class LoopSetup : public IAudioSetup
{
public:
    double getSampleRate() override { return 44100.0; }
    double getNominalSampleRate() override { return 44100.0; }
    int32 getSampleSize() override { return 16; }
    bool applySetup() override { return true; }
};

// The event area as far as the drop zone needs it: a time view that knows
// the contexts of its events.
class LoopView : public MTimeView
{
public:
    // The view has no parent, and the size is arbitrary; what the drop needs from it are the
    // contexts that the tests add.
    LoopView() : MTimeView(Veltraxon::Rect(0, 0, 200, 100), nullptr) {}
};

// The least track that can carry audio events: the child node it is built with receives the
// events, and the fixture's context is created on that same node.
class LoopTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(LoopTrack, MTrackEvent)

public:
    explicit LoopTrack(MDataNode* node) : MTrackEvent(node, nullptr) {}
    LoopTrack(const LoopTrack& other) = default;
};

// What the hooks below see and what they answer. They are plain functions without a fixture at
// hand, so this state is global; SetUp replaces it with a fresh one so that no count or alert
// passes from one test to the next.
struct LoopWatch
{
    // Calls of the progress watcher. Zero after a drop means that no progress was reported, which
    // is how the tests tell a short loop from a long one.
    int32 steps = 0;
    // The step at which the watcher cancels. Steps count from 1, so -1 matches none of them and
    // the copy runs through.
    int32 cancelAt = -1;
    std::u16string title;
    std::u16string text;
    // 2^40 bytes by default, so the space check passes unless a test lowers the amount.
    uint64_t available = uint64_t(1) << 40;
    // False makes the query itself fail, which is a different case from a full disk.
    bool spaceKnown = true;
    std::vector<std::u16string> alerts;
};
LoopWatch watch;

// Called by the renderer in place of a user watching the dialog. The step is counted before the
// comparison, so cancelAt = 2 raises the flag during the second call; a dialog without a cancel
// flag is left alone.
void watchProgress(UProgressDialog& progress)
{
    ++watch.steps;
    watch.title = utf16Of(utf8Of(progress.getTitle()).c_str());
    if (watch.steps == watch.cancelAt && progress.getCancelFlag()) *progress.getCancelFlag() = true;
}

// The amount is handed over even when the answer is false, so a test can pair 0 bytes with
// "unknown" and show that the amount is then ignored.
bool watchSpace(const std::string& /*path*/, uint64_t& available)
{
    available = watch.available;
    return watch.spaceKnown;
}

// Answers at once instead of opening a window, which would block the test. A request without a
// text is kept as an empty string, so it still counts as an alert.
int32 recordAlert(const FAlertRequest& request)
{
    watch.alerts.push_back(request.text ? request.text : u"");
    return 1;
}

// Stands in for the studio's choice of file type through the loop hooks; the last test takes this
// hook away to reach the other choice.
const FFileType* waveType()
{
    return &WaveFileHandler::getFileType();
}

// The sample bytes of a wave file's "data" chunk.
std::string waveData(const std::string& path)
{
    // Walks the RIFF chunks instead of assuming a fixed header length, since the loops carry
    // further chunks besides the samples. The first chunk starts at 12, after "RIFF", the size and
    // "WAVE". A file that cannot be opened reads as empty and gives an empty result.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32 size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, size);
        // Chunks are padded to an even length, and the padding is not part of the stored size: a
        // chunk of 5 bytes at 12 is followed by one at 12 + 8 + 5 + 1 = 26. Without the last term
        // the walk would lose its place after an odd chunk.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Builds a small project around the base fixture's drop zone: a root, one track on it, a context
// on the track's node and a view that knows this context. A test makes a clip, puts an event of it
// on the track and drops the event; the hooks then report to `watch` and the dialog script answers
// with a path.
class DropZoneLoopTest : public DropZoneTest
{
protected:
    void SetUp() override
    {
        DropZoneTest::SetUp();
        watch = LoopWatch();
        // Each setter returns what was installed before. The old values are kept because the hooks
        // outlive the fixture, and TearDown has to put them back for the tests that follow.
        previousWatcher = AudioEditRender::setProgressWatcher(&watchProgress);
        previousSpace = AudioEditRender::setFreeSpaceQuery(&watchSpace);
        previousPresenter = UAlert::setPresenter(&recordAlert);
        previousHooks = DropZone::setLoopHooks({&waveType});
        root = new MRoot(&document);
        root->setAudioSetup(&setup);
        auto* content = new MListNode(u"Content");
        track = new LoopTrack(content);
        // The fixture gives up its own reference here; from now on the node is reached through the
        // track.
        content->releaseRef();
        insert(root->getChildNode(), track);
        // The context must be made on the node that the events are inserted into, and the view
        // must know it: the drop finds an event's place in the project through the view.
        context = MContext::createContext(track->getChildNode());
        view = new LoopView;
        view->addContext(context);
        // The path that the scripted dialog "chooses". Tests overwrite it for another name, and
        // clear it to play a cancelled dialog.
        script.answer = audioFiles("loop.wav");
    }
    // Takes things down from the outside in: the view before the context it knows, the events
    // before the clips they play, and the root after all of them. The base fixture goes last, as
    // its drop zone was set up first.
    void TearDown() override
    {
        view->releaseRef();
        for (MAudioEvent* event : events)
            event->releaseRef();
        for (PAudioClip* clip : clips)
            clip->releaseRef();
        context->releaseRef();
        // The setup is a member of the fixture and not reference counted, so the root lets go of
        // it before its own reference is released.
        root->setAudioSetup(nullptr);
        root->clearUpdateQueue();
        root->releaseRef();
        // The key holder is one instance for the whole process. Back to -1, which means no key, or
        // a key set by one test would show up in the attributes of the next.
        PRootKeyHolder::instance().setKey(-1);
        DropZone::setLoopHooks(previousHooks);
        UAlert::setPresenter(previousPresenter);
        AudioEditRender::setFreeSpaceQuery(previousSpace);
        AudioEditRender::setProgressWatcher(previousWatcher);
        DropZoneTest::TearDown();
    }
    // Events enter a node through a write accessor, which has to be released again. The function
    // returns void because ASSERT_NE needs that; a failed assertion leaves this helper, not the
    // test that called it.
    static void insert(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        ASSERT_NE(accessor, nullptr);
        EXPECT_TRUE(accessor->insert(event));
        accessor->release();
    }
    // A 16-bit mono source of `frames` frames (sample k is k) as a clip.
    PAudioClip* sourceClip(int32 frames, const std::string& name = "in.wav")
    {
        // A second call with the same name writes the file anew, so clips made under the default
        // name share one source file. The fixture keeps the reference of each clip until TearDown.
        writeWave(dropped + "/" + name, frames);
        auto* path = new FNPath(FNPath::fromNative(dropped + "/" + name, FPath::kFile));
        auto* clip = new PAudioClip(path);
        path->releaseRef();
        clips.push_back(clip);
        return clip;
    }
    // An event on the track, in seconds.
    MAudioEvent* eventOf(PAudioClip* clip, double start, double length, double offset)
    {
        // For start 2.0, length 1.0 and offset 0.5 the event sits at 2 s in the project and plays
        // the source frames 22050 up to 66149. The start decides where the loop came from, not
        // which samples it holds.
        auto* event = new MAudioEvent(clip);
        event->setStart(start);
        event->setLength(length);
        event->setOffset(offset);
        event->retain(); // the node takes over one reference
        insert(track->getChildNode(), event);
        events.push_back(event);
        return event;
    }
    // Drops the events as the view's selection.
    int32 dropSelected(const std::vector<MEvent*>& selected)
    {
        // The selection is made with the view, which is how the drop gets from the selected events
        // to their contexts. The result of onDrop is passed on: the tests see 2 when something was
        // made and 0 when nothing was.
        auto* selection = new GSelectionList(view);
        for (MEvent* event : selected)
            selection->add(event);
        auto* pack = new UDragPack;
        pack->add(selection);
        selection->releaseRef();
        const int32 answer = zone->onDrop(Veltraxon::Point(5, 5), pack);
        pack->releaseRef();
        return answer;
    }
    std::string run(const std::vector<std::string>& arguments)
    {
        // A tool that ends with an error fails the test and shows its message, but the output is
        // still returned, so the caller's own checks run too.
        const FormatTesting::RunResult result = FormatTesting::run(arguments, dropped);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }
    // sox's sample-exact cut of the source.
    std::string soxTrim(const std::string& source, int64 start, int64 frames)
    {
        // The "s" after a number makes sox count samples instead of seconds, so "22050s" is sample
        // 22050 and no rounding of times comes in. The reference file is overwritten by each call,
        // which is why its data is returned and not its path.
        const std::string reference = dropped + "/reference.wav";
        run({"/usr/bin/sox", source, reference, "trim", std::to_string(start) + "s",
             std::to_string(frames) + "s"});
        return waveData(reference);
    }
    static bool haveSox() { return FormatTesting::haveTool("/usr/bin/sox", "sox"); }
    std::vector<std::string> loopFolderEntries() const
    {
        // Lists whatever lies directly in the folder, so a temporary file left behind would appear
        // as well. The names are sorted because a directory iterator promises no order, and a
        // folder that was not made yet counts as empty.
        std::vector<std::string> names;
        if (!fs::exists(audioFiles())) return names;
        for (const auto& entry : fs::directory_iterator(audioFiles()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    LoopSetup setup;
    GDocument document;
    MRoot* root = nullptr;
    LoopTrack* track = nullptr;
    MContext* context = nullptr;
    LoopView* view = nullptr;
    // One reference per event is held here besides the node's, so a test may go on using an event
    // whatever happens to the track's list.
    std::vector<MAudioEvent*> events;
    std::vector<PAudioClip*> clips;
    AudioEditRender::ProgressWatcher previousWatcher = nullptr;
    AudioEditRender::FreeSpaceQuery previousSpace = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
    DropZone::LoopHooks previousHooks;
};

TEST_F(DropZoneLoopTest, ADroppedAudioEventWritesTheLoopThatSoxCutsAndTheBrowserSearchesForIt)
{
    // Without sox there is no reference to compare with, so the test ends early.
    if (!haveSox()) return;
    PAudioClip* clip = sourceClip(88200);
    MAudioEvent* event = eventOf(clip, 2.0, 1.0, 0.5);
    ASSERT_EQ(dropSelected({event}), 2);
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(script.fixedMediaType, "CreateAudioLoop");
    EXPECT_EQ(script.title, u"Save Audio Loop");
    EXPECT_TRUE(script.edited) << "the user types the loop's attributes into the new medium";
    EXPECT_EQ(script.fileName, u"in") << "named after the event's audio";
    EXPECT_EQ(script.fileType, &WaveFileHandler::getFileType());
    EXPECT_EQ(loopFolderEntries(), std::vector<std::string>{"loop.wav"}) << "no temporary file is left";
    EXPECT_EQ(watch.steps, 0) << "a loop of 5 s or less is written without a progress dialog";
    EXPECT_TRUE(watch.alerts.empty());

    const std::string written = waveData(audioFiles("loop.wav"));
    // One second at 44100 frames with two bytes each: 88200 bytes. The size is checked first, so
    // that a wrong length shows as such before the samples are compared.
    ASSERT_EQ(written.size(), 44100u * 2);
    // Compared with == inside EXPECT_TRUE, as EXPECT_EQ would print both blocks of sample bytes on
    // a failure.
    EXPECT_TRUE(written == soxTrim(dropped + "/in.wav", 22050, 44100)) << "sample for sample";

    // The new file is found by the import search once scanned.
    ASSERT_TRUE(waitForImportSearch());
    EXPECT_EQ(browser->received, std::vector<std::string>{"ImportSearch"});
}

// The 16-bit samples of a wave file's data.
std::vector<int16> waveSamples(const std::string& path)
{
    // Copied with memcpy because the bytes of a string need not be aligned for int16. An odd byte
    // at the end is dropped by the division.
    const std::string bytes = waveData(path);
    std::vector<int16> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// An event with a volume or fades is written as it plays: the volume scales
// every frame, a fade-in rises from silence over its length and a fade-out
// falls to it; between the fades the frames are the source's scaled.
TEST_F(DropZoneLoopTest, TheLoopOfAnEventWithAVolumeOrFadesIsWrittenAsItPlays)
{
    struct Case
    {
        const char* name;
        float volume;
        double fadeIn;
        double fadeOut;
    };
    // 0.25 s is 11025 frames of the 44100 the loop holds.
    for (const Case& c : {Case{"volume", 0.5f, 0.0, 0.0}, Case{"fade in", 1.0f, 0.25, 0.0},
                          Case{"fade out", 1.0f, 0.0, 0.25}, Case{"both and volume", 0.25f, 0.25, 0.25}})
    {
        SCOPED_TRACE(c.name);
        PAudioClip* clip = sourceClip(88200);
        MAudioEvent* event = eventOf(clip, 2.0, 1.0, 0.5);
        event->setVolume(c.volume);
        if (c.fadeIn > 0.0) event->setFadeInLength(c.fadeIn);
        if (c.fadeOut > 0.0) event->setFadeOutLength(c.fadeOut);
        const std::string written = dropped + "/" + c.name + ".wav";
        FNPath target = FNPath::fromNative(written, FPath::kFile);
        // Calls the writer directly, without dialog and drop, so each case gets a file of its own
        // name next to the source.
        ASSERT_TRUE(DropZone::writeAudioLoop(event, context, &target));
        const std::vector<int16> source = waveSamples(dropped + "/in.wav");
        const std::vector<int16> loop = waveSamples(written);
        ASSERT_EQ(loop.size(), 44100u);
        // The event's offset of 0.5 s puts loop frame 0 at source frame 22050; at volume 0.5 a
        // source value of 22050 is expected as 11025. The frames tested below lie 100 frames
        // inside the stretch between the fades, which ends at 44100 - 11025 = 33075.
        const auto from = [&](int32 frame) { return static_cast<double>(source[22050 + frame]); };
        // Between the fades: the source's frames at the volume.
        for (int32 frame : {11025 + 100, 22050, 33075 - 100})
            EXPECT_NEAR(loop[frame], from(frame) * c.volume, 1.0) << frame;
        // Inside a fade: never louder than the volume lets it be, and
        // quieter towards the silent end.
        if (c.fadeIn > 0.0)
        {
            // The first frame is silent up to a rounding of one step. The frames below are all
            // under 11025, inside the fade; absolute values are compared because the source
            // samples may be negative.
            EXPECT_NEAR(loop[0], 0.0, 1.0);
            for (int32 frame : {1000, 5000, 10000})
                EXPECT_LT(std::abs(loop[frame]), std::abs(from(frame)) * c.volume) << frame;
        }
        else
            EXPECT_NEAR(loop[0], from(0) * c.volume, 1.0);
        if (c.fadeOut > 0.0)
        {
            // The last frame lies one frame before the end of the fade and need not be quite
            // silent yet, hence one percent of the full level on top of the rounding step. 34100,
            // 39100 and 43100 are all past 33075, where the fade-out begins.
            EXPECT_NEAR(loop[44099], 0.0, std::abs(from(44099)) * c.volume * 0.01 + 1.0);
            for (int32 frame : {34100, 39100, 43100})
                EXPECT_LT(std::abs(loop[frame]), std::abs(from(frame)) * c.volume) << frame;
        }
        else
            EXPECT_NEAR(loop[44099], from(44099) * c.volume, 1.0);
    }
}

// The cache's own item scan, with the file's date set to a stored second
// first: as if the file had been written within that second.
class LoopStoredSecondScan : public WzMedia::IFolderScan
{
public:
    LoopStoredSecondScan(WzMedia::IFolderScan& own, int64 second) : own(own), second(second) {}
    void scanItem(FNPath& path, WzMedia::ScanFileSysArgs& args) override
    {
        std::string native;
        path.toNative(native);
        // Both the access and the modification time, with no nanoseconds, so the file's date
        // equals the stored whole second exactly.
        const timespec times[2] = {{static_cast<time_t>(second), 0}, {static_cast<time_t>(second), 0}};
        utimensat(AT_FDCWD, native.c_str(), times, 0);
        // Runs after the date is set, or the scan would read the real time of writing and see a
        // changed file.
        own.scanItem(path, args);
        // Counted after the cache's own scan has returned, so a test that sees 1 knows that the
        // scan of the item is through.
        ++items;
    }
    void scanFolder(FNPath& path, WzMedia::ScanFileSysArgs& args) override { own.scanFolder(path, args); }
    void lookupMedia(WzMedia::ScanFileSysArgs& args) override { own.lookupMedia(args); }
    void scanPaths(WzMedia::ScanFileSysArgs& args) override { own.scanPaths(args); }

    WzMedia::IFolderScan& own;
    int64 second;
    // Atomic because the test polls it while the scan may run on another thread.
    std::atomic<int32> items{0};
};

// A loop made again at a path the database knows, of the same size and
// within the stored second, looks unchanged to a scan that compares them;
// the drop's scan still writes its row, which the import observer waits for.
TEST_F(DropZoneLoopTest, ALoopMadeAgainAtAKnownPathWithinItsStoredSecondReachesTheImportSearch)
{
    PAudioClip* clip = sourceClip(44100);
    MAudioEvent* event = eventOf(clip, 0.0, 0.5, 0.0);
    // The first drop puts the loop into the database; the second one below then meets a known
    // path.
    ASSERT_EQ(dropSelected({event}), 2);
    ASSERT_TRUE(waitForImportSearch());
    const std::string loop = audioFiles("loop.wav");
    const uintmax_t size = fs::file_size(loop);

    // The stored row of the loop names a second of its own.
    const int64 stored = 1000000000;
    const timespec times[2] = {{stored, 0}, {stored, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, loop.c_str(), times, 0), 0);
    FNPath path = FNPath::fromNative(loop, FPath::kFile);
    WzMedia::ScanFileSysArgs quiet;
    // Scans the loop with its changed date, so that the database row takes over this second.
    cache->scanItem(path, quiet);
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    WzMedia::DatabaseMedium* row = base->findMedium(path);
    ASSERT_NE(row, nullptr);
    Variant date;
    row->getInfo()->getAttribute("FileDModified", date);
    row->releaseRef();
    // Makes sure of the starting point: if the row held another date, the second scan would find a
    // difference and the test would prove nothing.
    ASSERT_EQ(int64(date.intValue), stored);

    LoopStoredSecondScan scan(*cache->getFolderScan(), stored);
    cache->setFolderScan(&scan);
    // Declared after `scan`, so it runs before `scan` is destroyed, also when an assertion leaves
    // the test early. The cache would otherwise keep a pointer to a scan that is gone.
    QuivraTesting::ScopeExit ownScanAgain([this] { cache->setFolderScan(nullptr); });
    // The first drop has already left an "ImportSearch" here, which would hide a missing second
    // one.
    browser->received.clear();
    EXPECT_EQ(dropSelected({event}), 2);
    EXPECT_EQ(fs::file_size(loop), size) << "the same loop again";
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The drop returns before its scan is done, so the test waits for the count, with a limit of
    // two minutes against hanging. After that come the writer and then the messages: the observer
    // can hear of the row once it is written and the message delivered.
    while (scan.items.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(scan.items.load(), 1) << "the drop scans its loop";
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    EXPECT_EQ(browser->received, std::vector<std::string>{"ImportSearch"})
        << "the import observer heard of it";
}

// The value exiftool lists after a tag, up to the line's end.
std::string tagValue(const std::string& tags, const std::string& tag, std::size_t from = 0)
{
    // A line such as "TimeReference : 88200" gives "88200". A missing tag gives "(none)", which
    // shows up in the failure message and differs from an empty value. If the last line has no
    // line break, the rest of the text is taken.
    const std::size_t at = tags.find(tag, from);
    if (at == std::string::npos) return "(none)";
    const std::size_t colon = tags.find(':', at);
    const std::size_t end = tags.find('\n', colon);
    std::string value = tags.substr(colon + 1, end - colon - 1);
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

// An attribute of the iXML chunk: its value line follows its name line.
std::string ixmlAttribute(const std::string& tags, const std::string& name)
{
    // The line break in the search text keeps a name from matching the start of a longer one. The
    // value is searched from the place of the name onwards, as every attribute uses the same
    // "AttrValue" tag.
    const std::size_t at = tags.find("AttrName : " + name + "\n");
    return at == std::string::npos ? "(none)" : tagValue(tags, "AttrValue", at);
}

TEST_F(DropZoneLoopTest, TheLoopFileCarriesItsOriginTimeAndItsBroadcastAndIxmlChunks)
{
    if (!FormatTesting::haveTool("/usr/bin/exiftool", "libimage-exiftool-perl")) return;
    PAudioClip* clip = sourceClip(88200);
    MAudioEvent* event = eventOf(clip, 2.0, 1.0, 0.0);
    ASSERT_EQ(dropSelected({event}), 2);
    // -a keeps repeated tags, which the attribute list needs because all its entries share their
    // tag names; -s prints the short tag names and -G1 the group in front, such as "[RIFF]".
    const std::string tags = run({"/usr/bin/exiftool", "-s", "-a", "-G1", audioFiles("loop.wav")});
    // The event starts at 2 s: 2 x 44100 = 88200 samples. The blanks in the tag are exiftool's
    // padding of the group column and have to match exactly.
    EXPECT_EQ(tagValue(tags, "[RIFF]          TimeReference"), "88200")
        << "the broadcast chunk's origin, 2 s\n"
        << tags;
    EXPECT_EQ(tagValue(tags, "BwfxmlBextBwfTimeReferenceLow"), "88200") << tags;
    for (const char* option : {"TempoSync", "ChunkBroadast", "ChunkIXML"})
        EXPECT_EQ(ixmlAttribute(tags, option), "1") << option << "\n" << tags;
    // The musical attributes typed in are written into the file as well.
    EXPECT_EQ(ixmlAttribute(tags, "MusicalBeats"), "2") << tags;
    // The one-second loop at 120 BPM gives 1 x 120 / 60 = 2 beats, in line with the beats checked
    // before it.
    EXPECT_EQ(ixmlAttribute(tags, "MusicalTempo"), "120.000000") << tags;
}

TEST_F(DropZoneLoopTest, TheFirstSegmentWithFramesIsTheSource)
{
    if (!haveSox()) return;
    PAudioClip* clip = sourceClip(88200);
    // The clip's first tenth of a second is silence now: a segment without
    // a file in front of the file's own.
    AudioCluster* cut = clip->getClusterObject()->cutToSilence(0, 4410);
    ASSERT_TRUE(cut);
    // The cut-out part comes back as an object with a reference for the caller, which the test
    // does not need.
    cut->releaseRef();
    // Checks that the cut really left a segment without a stream in front; otherwise the loop
    // below would not test the choice of segment.
    ASSERT_GE(clip->getClusterObject()->countSegments(), 2);
    ASSERT_EQ(clip->getClusterObject()->getSegment(0)->getStream(), nullptr);
    MAudioEvent* event = eventOf(clip, 0.0, 0.5, 0.0);
    ASSERT_EQ(dropSelected({event}), 2);
    // The event starts at 0, in the silence, yet the loop begins with source frame 4410 and has
    // the full 22050 frames, so it ends with source frame 26459 and holds none of the silent part.
    EXPECT_TRUE(waveData(audioFiles("loop.wav")) == soxTrim(dropped + "/in.wav", 4410, 22050))
        << "read from the file's segment, at its offset";
}

TEST_F(DropZoneLoopTest, ALongLoopShowsWritingFileAndItsCancelLeavesNothingAndNoAlert)
{
    PAudioClip* clip = sourceClip(44100 * 7);
    // Exactly 5 s is no long loop yet.
    MAudioEvent* fiveSeconds = eventOf(clip, 0.0, 5.0, 0.0);
    script.answer = audioFiles("five.wav");
    ASSERT_EQ(dropSelected({fiveSeconds}), 2);
    EXPECT_EQ(watch.steps, 0);
    ASSERT_TRUE(waitForImportSearch());
    browser->received.clear();

    MAudioEvent* event = eventOf(clip, 0.0, 6.0, 0.0);
    script.answer = audioFiles("loop.wav");
    ASSERT_EQ(dropSelected({event}), 2);
    EXPECT_GT(watch.steps, 0);
    EXPECT_EQ(watch.title, u"Writing file...");
    EXPECT_EQ(waveData(audioFiles("loop.wav")).size(), 6u * 44100u * 2u);

    // A fresh watch sets the steps back to 0; without it the count of the loop before would have
    // passed 2 already and the cancel would not come.
    watch = LoopWatch();
    watch.cancelAt = 2;
    script.answer = audioFiles("cancelled.wav");
    EXPECT_EQ(dropSelected({event}), 0) << "nothing was made";
    // No third call means that the copy looks at the flag after each step and does not run on to
    // the end of the file.
    EXPECT_EQ(watch.steps, 2) << "the copy ends at the cancel";
    EXPECT_EQ(loopFolderEntries(), (std::vector<std::string>{"five.wav", "loop.wav"}))
        << "the cancelled file is deleted";
    EXPECT_TRUE(watch.alerts.empty()) << "a cancel is no error";
}

TEST_F(DropZoneLoopTest, NotEnoughSpaceShowsTheAlertAndWritesNothing)
{
    PAudioClip* clip = sourceClip(44100);
    MAudioEvent* event = eventOf(clip, 0.0, 0.5, 0.0);
    // The loop's 44100 sample bytes and 2048 more, 46148 in all. One byte less is refused and the
    // exact amount is enough; with an unknown amount the loop is written even though 0 is
    // reported.
    const uint64_t needed = 22050u * 2u + 2048u;
    struct Case
    {
        uint64_t available;
        bool known;
        bool written;
    };
    int32 n = 0;
    std::vector<std::string> made;
    for (const Case& c : {Case{needed - 1, true, false}, Case{needed, true, true}, Case{0, false, true}})
    {
        SCOPED_TRACE(testing::Message() << c.available << (c.known ? " known" : " unknown"));
        const std::string name = "loop-" + std::to_string(++n) + ".wav";
        script.answer = audioFiles(name);
        watch.alerts.clear();
        watch.available = c.available;
        watch.spaceKnown = c.known;
        EXPECT_EQ(dropSelected({event}), c.written ? 2 : 0);
        EXPECT_EQ(fs::exists(audioFiles(name)), c.written);
        if (c.written) made.push_back(name);
        EXPECT_EQ(watch.alerts, c.written ? std::vector<std::u16string>{}
                                          : std::vector<std::u16string>{
                                                u"There is not enough disk space for this operation!"});
        // The import observer leaves once the database has the loop.
        if (c.written) EXPECT_TRUE(waitForImportSearch());
        browser->received.clear();
    }
    EXPECT_EQ(loopFolderEntries(), made);
}

TEST_F(DropZoneLoopTest, WithoutAContentFolderAnEventDropWritesNoLoopAndTheAlertSaysWhy)
{
    PAudioClip* clip = sourceClip(44100);
    MAudioEvent* event = eventOf(clip, 0.0, 0.5, 0.0);
    // Emptied after the event is made, so that the missing folder is the one thing that stops the
    // drop. The check comes before the dialog, as the zero runs below show.
    WzMedia::ContentManager::instance().userContentFolder.clear();
    EXPECT_EQ(dropSelected({event}), 0);
    EXPECT_EQ(watch.alerts,
              std::vector<std::u16string>{u"Nothing was saved: no content folder is set!\n\n"
                                          u"Please set the Content Folder in the Settings first!"});
    EXPECT_EQ(script.runs, 0);
    EXPECT_TRUE(filesBelow(userContent).empty());
    EXPECT_EQ(filesBelow(dropped), std::vector<std::string>{"in.wav"});
}

TEST_F(DropZoneLoopTest, AFileThatCannotBeWrittenShowsTheFileErrorAndAnEventWithoutAudioNothing)
{
    PAudioClip* clip = sourceClip(44100);
    MAudioEvent* event = eventOf(clip, 0.0, 0.5, 0.0);
    // A file where its folder should be.
    FNPath missing = FNPath::fromNative(dropped + "/in.wav/loop.wav", FPath::kFile);
    EXPECT_FALSE(DropZone::writeAudioLoop(event, context, &missing));
    EXPECT_EQ(watch.alerts, std::vector<std::u16string>{u"There was a file error during export!"});
    EXPECT_TRUE(fs::is_regular_file(dropped + "/in.wav"));

    watch.alerts.clear();
    auto* silent = new MAudioEvent;
    silent->setLength(1.0);
    // As in eventOf: one reference goes to the node, the other to the list that TearDown releases.
    silent->retain();
    insert(track->getChildNode(), silent);
    events.push_back(silent);
    FNPath target = FNPath::fromNative(dropped + "/silent.wav", FPath::kFile);
    // False as with the file error, but without an alert: there is nothing to export, so nothing
    // has failed.
    EXPECT_FALSE(DropZone::writeAudioLoop(silent, context, &target));
    EXPECT_TRUE(watch.alerts.empty());
    EXPECT_FALSE(fs::exists(dropped + "/silent.wav"));
}

TEST_F(DropZoneLoopTest, TheLoopTakesTheProjectsSignatureKeyTempoAndBeats)
{
    PAudioClip* clip = sourceClip(44100 * 4);
    MAudioEvent* event = eventOf(clip, 1.0, 3.0, 0.0);
    MTempoTrackEvent* tempo = root->getTempoTrackEvent();
    ASSERT_TRUE(tempo);
    tempo->setTempoAt(0.0, 90.0f, 0);
    root->getSignatureTrackEvent()->setSignature(0, 3, 4);
    PRootKeyHolder::instance().setKey(7);

    auto read = [](WzMedia::IMedium* medium, const char* key)
    {
        Variant value;
        medium->getInfo()->getAttribute(key, value);
        return value;
    };
    {
        WzMedia::DatabaseMedium medium;
        DropZone::setMusicalAttributes(&medium, context, event);
        EXPECT_DOUBLE_EQ(static_cast<double>(read(&medium, "MusicalTempo").floatValue), 90.0);
        // 3 s at 90 BPM: 4.5 beats, rounded half up.
        EXPECT_EQ(static_cast<int64>(read(&medium, "MusicalBeats").intValue), 5);
        EXPECT_EQ(static_cast<int64>(read(&medium, "MusicalRootKey").intValue), 7);
        // The variant carries the signature as a bare interface pointer; the cast goes through the
        // common object class so that dynamic_cast can check the real type and give null for
        // another one.
        auto* signature = dynamic_cast<CmRational*>(static_cast<CmObject*>(
            static_cast<Veltraxon::FUnknown*>(read(&medium, "MusicalSignature").object)));
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->getNumerator(), 3);
        EXPECT_EQ(signature->getDenominator(), 4);
    }
    {
        // The tempo track switched off: its fixed tempo counts; no key set.
        tempo->setRehearsalTempo(60.0f);
        // From here the 90 BPM of the track must not count any more: 3 s at 60 BPM are 3 beats,
        // where 90 would give 5 again.
        tempo->setRehearsalMode(true);
        PRootKeyHolder::instance().setKey(-1);
        // A new medium, so that the key 7 written into the first one cannot be taken for a result
        // of this call. Without a key the attribute stays empty instead of holding -1.
        WzMedia::DatabaseMedium medium;
        DropZone::setMusicalAttributes(&medium, context, event);
        EXPECT_DOUBLE_EQ(static_cast<double>(read(&medium, "MusicalTempo").floatValue), 60.0);
        EXPECT_EQ(static_cast<int64>(read(&medium, "MusicalBeats").intValue), 3);
        EXPECT_EQ(read(&medium, "MusicalRootKey").getKind(), Variant::kEmpty);
    }
}

TEST(DropZoneBeats, FramesTimesTempoOverRateTimesSixtyRoundedHalfUp)
{
    struct Case
    {
        int64 frames;
        double tempo;
        double rate;
        int64 beats;
    };
    // The first case: 88200 x 120 / (44100 x 60) = 4. The pair 22050 and 22049 lies on either side
    // of the half beat and gives 1 and 0. A rate of 0 gives 0 beats instead of a division by zero.
    for (const Case& c : {Case{88200, 120.0, 44100.0, 4}, Case{22050, 60.0, 44100.0, 1}, // 0.5 rounds up
                          Case{22049, 60.0, 44100.0, 0}, Case{154350, 60.0, 44100.0, 4}, // 3.5
                          Case{66150, 90.0, 44100.0, 2},                                 // 2.25
                          Case{72000, 100.0, 48000.0, 3},                                // 2.5
                          Case{0, 120.0, 44100.0, 0}, Case{44100, 120.0, 0.0, 0}})
        EXPECT_EQ(DropZone::beatsOf(c.frames, c.tempo, c.rate), c.beats)
            << c.frames << " frames at " << c.tempo << " BPM, " << c.rate << " Hz";
    // 0.99999 s are 44099.559 frames: without rounding the fraction is cut off, with it the result
    // is 44100.
    EXPECT_EQ(DropZone::secondsToFrames(0.99999, 44100.0, false), 44099);
    EXPECT_EQ(DropZone::secondsToFrames(0.99999, 44100.0, true), 44100);
    EXPECT_EQ(DropZone::secondsToFrames(1.0, 48000.0, false), 48000);
}

TEST_F(DropZoneLoopTest, TakesAudioEventsOfATimeViewAndTracksButNotLooseEvents)
{
    PAudioClip* clip = sourceClip(4410);
    MAudioEvent* event = eventOf(clip, 0.0, 0.1, 0.0);
    // Asks the zone whether it would take the drag and stops there; nothing is dropped, so no
    // dialog runs and no file is written.
    auto enter = [this](CmObject* item, UView* source)
    {
        auto* pack = new UDragPack(nullptr, source, 0);
        pack->add(item);
        const bool taken = zone->onDragEnter(Veltraxon::Point(1, 1), pack);
        pack->releaseRef();
        return taken;
    };
    // This selection was made with the view, so it brings its contexts along and the pack needs no
    // source. An event dragged alone lacks them, which is why the view is given as the source
    // below.
    auto* selection = new GSelectionList(view);
    selection->add(event);
    EXPECT_TRUE(enter(selection, nullptr)) << "a selection of audio events";
    selection->removeAll();
    selection->add(track);
    EXPECT_FALSE(enter(selection, nullptr)) << "a selection without audio events or MIDI parts";
    selection->releaseRef();
    EXPECT_TRUE(enter(event, view)) << "the event area drags the selected events from its view";
    EXPECT_FALSE(enter(event, nullptr)) << "an event without its view has no context";
    EXPECT_TRUE(enter(track, nullptr)) << "a track becomes a track preset";
}

TEST_F(DropZoneLoopTest, ADroppedTrackBecomesATrackPresetThatTheImportSearchFinds)
{
    // The track class and the preset files are registered before the track is made and dropped.
    MAudioTrackEvent::registerAudioTrackClass();
    TrackPresetFiles::install();
    auto* bass = new MAudioTrackEvent(root, PConnectionInfo(), u"Bass");
    const std::string preset = userContent + "/Track Presets/Audio/Bass.trackpreset";
    // The scripted dialog hands back a path without making its folder, so the test creates it.
    fs::create_directories(fs::path(preset).parent_path());
    script.answer = preset;
    // The track list drags the track itself.
    auto* pack = new UDragPack(bass, nullptr, 0);
    // The same pack is used for entering and dropping, in the order of a real drag.
    EXPECT_TRUE(zone->onDragEnter(Veltraxon::Point(1, 1), pack));
    EXPECT_EQ(zone->onDrop(Veltraxon::Point(1, 1), pack), 2);
    pack->releaseRef();
    EXPECT_EQ(script.fixedMediaType, "CreateTrackTemplate");
    EXPECT_TRUE(fs::is_regular_file(preset));
    ASSERT_TRUE(waitForImportSearch());
    EXPECT_EQ(browser->received, std::vector<std::string>{"ImportSearch"});
    bass->releaseRef();
}

TEST_F(DropZoneLoopTest, ACancelledLoopDialogMakesNothingAndTheOtherEventsOfTheDropStillCount)
{
    PAudioClip* clip = sourceClip(44100);
    MAudioEvent* first = eventOf(clip, 0.0, 0.25, 0.0);
    MAudioEvent* second = eventOf(clip, 1.0, 0.25, 0.5);
    script.answer.clear();
    EXPECT_EQ(dropSelected({first}), 0);
    EXPECT_TRUE(loopFolderEntries().empty());

    // One dialog per event: the first cancelled, the second named.
    static std::vector<std::string> answers;
    answers = {"", audioFiles("second.wav")};
    const WzMedia::CreateMediaDialog::Runner kept = WzMedia::CreateMediaDialog::setRunner(
        [](WzMedia::MediaBrowserConfiguration&, std::string& chosen)
        {
            // A third dialog would count as cancelled instead of reading from an empty list. An
            // empty answer is a cancel too, as the return value below says.
            if (answers.empty()) return false;
            chosen = answers.front();
            answers.erase(answers.begin());
            return !chosen.empty();
        });
    EXPECT_EQ(dropSelected({first, second}), 2);
    // Put back before the checks, so that a failing assertion cannot leave this runner to the
    // tests that follow.
    WzMedia::CreateMediaDialog::setRunner(kept);
    EXPECT_EQ(loopFolderEntries(), std::vector<std::string>{"second.wav"});
    ASSERT_TRUE(waitForImportSearch());
}

TEST_F(DropZoneLoopTest, ADroppedMidiPartIsSavedAsAMidiLoopThatTheImportSearchFinds)
{
    MInstrumentTrack::startUp();
    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(root);
    ASSERT_NE(instrument, nullptr);
    insert(root->getChildNode(), instrument);
    auto* part = new MMidiPartEvent(u"Beat", MidiPartTesting::musicalDomain());
    part->setStart(0);
    part->setLength(1920);
    ASSERT_NE(part->getChildNode(), nullptr);
    MidiPartTesting::insert(part->getChildNode(), MidiPartTesting::note(0, 480));
    insert(instrument->getChildNode(), part);
    // The part lies on the instrument track, which the fixture's context does not cover. The view
    // gets a second context on this node, so that the drop can find the part's place.
    MContext* lane = MContext::createContext(instrument->getChildNode());
    view->addContext(lane);
    const std::string loop = userContent + "/MIDI Loops/Beat.midiloop";
    fs::create_directories(fs::path(loop).parent_path());
    script.answer = loop;
    EXPECT_EQ(dropSelected({part}), 2);
    EXPECT_EQ(script.fixedMediaType, "CreateMidiLoop");
    EXPECT_TRUE(fs::is_regular_file(loop));
    ASSERT_TRUE(waitForImportSearch());
    EXPECT_EQ(browser->received, std::vector<std::string>{"ImportSearch"});
    lane->releaseRef();
}

TEST_F(DropZoneLoopTest, WithoutAStudioTheLoopTakesTheFirstRegisteredAudioFileType)
{
    // Empty hooks take waveType away; TearDown brings back the hooks from before SetUp.
    DropZone::setLoopHooks({});
    CmArray types(0, 10);
    // The array borrows the registered types: without this setting it would own them and delete
    // them at the end of the test.
    types.ownership = 0;
    AudioFile::addFileTypes(types, 0, 0);
    ASSERT_GT(types.count(), 0);
    PAudioClip* clip = sourceClip(4410);
    MAudioEvent* event = eventOf(clip, 0.0, 0.1, 0.0);
    // The dialog is cancelled, so no file is written, but it has been set up by then, and the
    // script has kept the file type it was given.
    script.answer.clear();
    EXPECT_EQ(dropSelected({event}), 0);
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(script.fileType, types.at(0));
}

} // namespace

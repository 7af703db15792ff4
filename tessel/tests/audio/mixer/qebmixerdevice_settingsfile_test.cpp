// The mixer settings file (byte layout, loading by mixer index or selection,
// refused headers and kinds, the file dialogs and the remembered folder, safe
// replacement) and the warnings list with its exported text file.
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebmixerstartup.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/archive/friffile.h"
#include "base/components/fapplicationhooks.h"
#include "base/files/fnpath.h"
#include "gui/files/ufileselector.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ucursor.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/umodalwindow.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// Widens char by char, so it is exact only for ASCII. A multi-byte UTF-8 character in a path or an
// expected text would become several wrong units.
std::u16string sfileWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Null gives an empty string. Each unit is cut to its low byte, so only ASCII text compares
// correctly afterwards; U+0141, for example, would come out as 'A'.
std::string sfileNarrow(const char16* text)
{
    std::string result;
    for (; text && *text; ++text)
        result += static_cast<char>(*text);
    return result;
}

// A file that cannot be opened gives an empty vector rather than an error, so callers check the
// size before they index into the result.
std::vector<uint8> sfileReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates what was there. An empty vector leaves a file of zero bytes, which the bad-header test
// uses as its "empty" case.
void sfileWriteBytes(const std::string& file, const std::vector<uint8>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads four bytes, highest first: 00 00 01 02 gives 258. There is no bounds check, so the caller
// must know that at + 4 lies within the data. Each byte is widened to uint32 before the shift, so
// that a top byte of 0x80 or more does not shift into the sign bit of an int.
uint32 sfileBigWord(const std::vector<uint8>& bytes, size_t at)
{
    return (uint32(bytes[at]) << 24) | (uint32(bytes[at + 1]) << 16) | (uint32(bytes[at + 2]) << 8) |
           uint32(bytes[at + 3]);
}

// Takes the four bytes as characters, under the same bounds rule as sfileBigWord.
std::string sfileTag(const std::vector<uint8>& bytes, size_t at)
{
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// One chunk of a hand-built settings file: its id and kind, what `body` writes
// into it, then `extra` bytes of fields this reader does not know. A
// `declaredSize` of 0 or more replaces the size the chunk is given.
struct RevSettingsChunk
{
    // The four characters of the tag packed with the first one in the highest byte: 0x43484132 is
    // "CHA2" and 0x4348414E is "CHAN".
    uint32 id;
    int32 kind;
    // Writes at the stream's current position, just behind the kind, and returns whether that
    // worked; revSettingsFile expects true.
    std::function<bool(FStream&)> body;
    // These bytes are written before the chunk is closed, so the size the chunk is given covers
    // them.
    int32 extra = 0;
    // Any negative value keeps the size that endChunk wrote.
    int64 declaredSize = -1;
};

// Builds the file in memory with the same RIFF writer class for header and chunks, and returns a
// copy of the bytes. The checks are EXPECTs because a function that returns a value cannot use
// ASSERT; after a failure it still returns whatever was written.
std::vector<uint8> revSettingsFile(const std::vector<RevSettingsChunk>& chunks)
{
    FMemoryStream stream;
    // Has to come before beginForm, since the header and all numbers after it go through this
    // stream.
    stream.setByteOrder(1);
    FRiffFile file(&stream);
    EXPECT_TRUE(file.beginForm(0x51424D58));
    for (const RevSettingsChunk& chunk : chunks)
    {
        // Position of the chunk's id. The size field follows the four id bytes, at start + 4,
        // which is where a declared size is patched in below.
        const int64 start = stream.tell();
        EXPECT_TRUE(file.beginChunk(chunk.id));
        // The kind is part of the chunk's content, so the smallest complete chunk has a size of 4.
        EXPECT_TRUE(stream.writeInt32(chunk.kind));
        EXPECT_TRUE(chunk.body(stream));
        for (int32 i = 0; i < chunk.extra; ++i)
            stream.writeUInt8(0);
        EXPECT_TRUE(file.endChunk());
        // Patched only after endChunk, which would otherwise put the real size back. The bytes
        // themselves stay as they are, so a declared size of 4 makes the content run past its
        // chunk. Seeking back to the end matters: without it the next chunk would be written over
        // this one's content.
        if (chunk.declaredSize >= 0)
        {
            const int64 end = stream.tell();
            stream.seek(start + 4, 0);
            stream.writeInt32u(static_cast<uint32>(chunk.declaredSize));
            stream.seek(end, 0);
        }
    }
    EXPECT_TRUE(file.endForm());
    // The buffer belongs to the stream, which goes away on return, so the bytes are copied out.
    const auto* data = static_cast<const uint8*>(stream.getData());
    return std::vector<uint8>(data, data + stream.getSize());
}

// Body of a "CHA2" chunk with a single attribute, enough for a channel to be updated from. The
// archive's error is checked as well as the result of the save, so a failed write shows up in the
// test that builds the file.
bool revWriteAttributes(FStream& stream)
{
    FAttributes attributes;
    attributes.setInt("Volume", 7);
    FNewArchive archive(&stream, true);
    return attributes.saveToStream(archive) && archive.getError() == 0;
}

// A modal window as the user saw it: its title, size and the rows of the
// list it showed.
struct SeenWarningsWindow
{
    std::string title;
    URect frame;
    std::vector<std::string> rows;
};

// What the user does in the dialogs and alerts, and what they were shown.
struct SettingsFileUser
{
    std::vector<std::string> alerts;
    std::vector<int32> alertWaitDepths; // the wait cursors shown at each alert
    std::vector<SeenWarningsWindow> windows;
    // Runs parallel to `windows`: entry n is the wait cursor depth while window n was shown.
    std::vector<int32> windowWaitDepths;
    // The order things were shown in: "alert", "window", "question".
    std::vector<std::string> shown;
    std::vector<std::string> questions;
    std::vector<std::string> dialogTitles;
    std::vector<int32> dialogKinds;
    std::vector<std::string> dialogStarts;
    std::string choose; // empty: the dialog is cancelled
    // The button returned for a question. In the export cases below 1 exports, while 2 and 0 do
    // not.
    int32 answer = 1;
    // Written into the question's check box before it is answered.
    bool tick = false;
};
// The presenter and the runners are plain functions without a context argument, so what they
// record and what they answer has to live in a global. SetUp resets it for each test, and tests
// that run several rounds clear it themselves, because the lists only grow.
SettingsFileUser settingsUser;

// Declared ahead because sfileShowAlert hands questions on to it.
int32 sfileAsk(const UAlert::Request& request);

// Stands in for the alert display. Plain alerts and questions arrive through the same presenter; a
// question goes to sfileAsk and is not counted in `alerts`, so a test can require that list to be
// empty even when something was asked.
int32 sfileShowAlert(const UAlert::Request& request)
{
    if (request.question) return sfileAsk(request);
    settingsUser.alerts.push_back(sfileNarrow(request.text));
    // Taken at the moment of the alert, which lets a test tell an alert raised during a load from
    // one raised before it.
    settingsUser.alertWaitDepths.push_back(UWaitCursor::getDepth());
    settingsUser.shown.emplace_back("alert");
    return 0;
}

// Replaces the modal run: it copies what the window shows and returns at once, so no test waits
// for a user. The rows are copied as text because the window need not outlive the call.
void sfileRunWindow(UModalWindow& window)
{
    SeenWarningsWindow seen;
    String title(window.getTitle());
    title.toWideString();
    seen.title = sfileNarrow(title.text16());
    seen.frame = window.getFrameRect();
    UView* content = window.getFirstSubView();
    EXPECT_TRUE(content && content->isA("UStringList"));
    // The EXPECT above does not end the function, so the type is tested again before the cast. A
    // window with other content is still recorded, with no rows.
    if (content && content->isA("UStringList"))
    {
        auto* list = static_cast<UStringList*>(content);
        for (int32 i = 0; i < list->countStrings(); ++i)
        {
            String row(list->getString(i));
            row.toWideString();
            seen.rows.push_back(sfileNarrow(row.text16()));
        }
    }
    settingsUser.windows.push_back(seen);
    settingsUser.windowWaitDepths.push_back(UWaitCursor::getDepth());
    settingsUser.shown.emplace_back("window");
}

// Plays the user at a question with a check box. The box has to exist and start unticked; the tick
// is stored through the request's pointer before the button is returned, so the caller finds both
// when this ends.
int32 sfileAsk(const UAlert::Request& request)
{
    settingsUser.questions.push_back(sfileNarrow(request.text));
    settingsUser.shown.emplace_back("question");
    EXPECT_NE(request.checked, nullptr);
    // EXPECT_NE lets the function go on, so this return keeps the null pointer from being followed
    // below.
    if (!request.checked) return 0;
    EXPECT_FALSE(*request.checked);
    *request.checked = settingsUser.tick;
    return settingsUser.answer;
}

// Records how the dialog was set up, then answers it. Cancelling is expressed by leaving
// answer.paths empty. The chosen path is created with new and handed over to the answer; it is not
// deleted here.
void sfileRunDialog(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    settingsUser.dialogTitles.push_back(sfileNarrow(request.prompt));
    settingsUser.dialogKinds.push_back(request.kind);
    String start;
    // A request without a start path still adds an entry, so dialogStarts stays in step with
    // dialogTitles and dialogKinds.
    if (request.start) request.start->getFullPath(start);
    start.toWideString();
    settingsUser.dialogStarts.push_back(sfileNarrow(start.text16()));
    if (!settingsUser.choose.empty())
        answer.paths.add(new FNPath(sfileWide(settingsUser.choose).c_str(), FPath::kFile));
}

// A bare device on the suspended root with channels of the given kinds, the
// user played by the test, and the remembered folders and the export question
// put back afterwards.
class MixerSettingsFileTest : public ::testing::Test
{
protected:
    // The engine comes first because the device is created on its root. Each presenter or runner
    // setter returns the one it replaces, and TearDown puts those back so that other tests in the
    // same process are not answered by this fixture.
    void SetUp() override
    {
        engine.emplace();
        ASSERT_NE(engine->root(), nullptr);
        settingsUser = SettingsFileUser();
        previousAlert = UAlert::setPresenter(&sfileShowAlert);
        previousRunner = UFileSelector::setRunner(&sfileRunDialog);
        previousWindowRunner = UModalWindow::setRunner(&sfileRunWindow);
        previousAskExport = QebMixerStartup::askExportWarning();
        // TearDown walks its own list of the same keys by index, so both lists must keep the same
        // order.
        for (const char* key : {"Project", "Qeb Mixer Settings"})
            savedPaths.push_back(rememberedPath(key));
        device = new QEBMixerDevice;
    }

    // Undoes SetUp with the engine last, since the devices have to be released while it still
    // exists. Deferred notifications for the device are flushed before its reference is given up.
    void TearDown() override
    {
        FDependencies::instance()->flushDeferred(device);
        device->releaseRef();
        if (other) other->releaseRef();
        UModalWindow::setRunner(previousWindowRunner);
        UFileSelector::setRunner(previousRunner);
        UAlert::setPresenter(previousAlert);
        QebMixerStartup::setAskExportWarning(previousAskExport);
        // The export preference exists twice, in QebMixerStartup and in the defaults group, and
        // the tests change both, so both are restored.
        if (FDefaults* group = FDefaultPool::instance()->getDefaults(QEBMixerDevice::kDefaultsGroup))
            group->setInt(QEBMixerDevice::kAskExportWarningKey, previousAskExport ? 1 : 0);
        const char* keys[] = {"Project", "Qeb Mixer Settings"};
        FDefaults* paths = FDefaultPool::instance()->getDefaults("Default Paths");
        for (size_t i = 0; i < 2 && paths; ++i)
        {
            // A key that had no value before is removed rather than written as empty text, so
            // "never remembered" stays distinct from "remembered as empty".
            if (savedPaths[i])
                paths->setWideString(keys[i], sfileWide(*savedPaths[i]).c_str());
            else
                paths->removeValue(keys[i]);
        }
        engine.reset();
    }

    // Returns nullopt when either the group or the key is missing, which tells an absent value
    // from an empty one.
    static std::optional<std::string> rememberedPath(const char* key)
    {
        FDefaults* group = FDefaultPool::instance()->getDefaults("Default Paths", 0, false);
        const char16* text = group ? group->getWideString(key) : nullptr;
        if (!text) return std::nullopt;
        return sfileNarrow(text);
    }

    // ASSERT in a helper leaves only the helper, not the test that called it. The kind is printed
    // to show which channel could not be made.
    static void addChannels(QEBMixerDevice& mixer, std::initializer_list<int32> kinds)
    {
        for (int32 kind : kinds)
            ASSERT_NE(mixer.createChannel(nullptr, kind), nullptr) << kind;
    }

    // Tests that depend on the selection call this first, so that they do not rely on how new
    // channels are selected.
    static void clearSelection(QEBMixerDevice& mixer)
    {
        for (int32 i = 0; i < mixer.countChannels(); ++i)
            mixer.getChannelAtIndex(i)->setSelected(false);
    }

    // Takes each channel's count of update calls, in mixer index order; this is how the tests see
    // which channels a load reached. The counts run on over a device's life, so tests either
    // expect running totals or subtract an earlier snapshot.
    std::vector<int32> updates(QEBMixerDevice& mixer) const
    {
        std::vector<int32> counts;
        for (int32 i = 0; i < mixer.countChannels(); ++i)
            counts.push_back(mixer.getChannelAtIndex(i)->getCalls().updates);
        return counts;
    }

    bool save(QEBMixerDevice& mixer, const std::string& file, bool selectedOnly)
    {
        FNPath path(sfileWide(file).c_str(), FPath::kFile);
        return mixer.saveSettingsFile(path, selectedOnly);
    }

    bool load(QEBMixerDevice& mixer, const std::string& file, bool selectedOnly)
    {
        FNPath path(sfileWide(file).c_str(), FPath::kFile);
        return mixer.loadSettingsFile(path, selectedOnly);
    }

    // Created on first use and the same device after that; TearDown releases it if it was made.
    QEBMixerDevice& otherDevice()
    {
        if (!other) other = new QEBMixerDevice;
        return *other;
    }

    // An optional, so that SetUp and TearDown decide when the engine starts and ends instead of
    // the fixture's construction and destruction.
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* device = nullptr;
    QEBMixerDevice* other = nullptr;
    QuivraTesting::TempFolder folder{"mixersettings"};
    UAlert::Presenter previousAlert = nullptr;
    UFileSelector::Runner previousRunner = nullptr;
    UModalWindow::Runner previousWindowRunner = nullptr;
    bool previousAskExport = true;
    // One entry per key in the order SetUp lists them; nullopt means the key had no value.
    std::vector<std::optional<std::string>> savedPaths;
};

} // namespace

TEST_F(MixerSettingsFileTest, TheFileIsBigEndianWithOneChunkPerChannelInMixerIndexOrder)
{
    addChannels(*device, {PMixerChannel::kFxMixer, PMixerChannel::kDisk, PMixerChannel::kSubmixer});
    // The kinds are read back by mixer index instead of repeating the creation list, so the test
    // holds whatever order the mixer gives its channels.
    std::vector<int32> kinds;
    for (int32 i = 0; i < device->countChannels(); ++i)
        kinds.push_back(device->getChannelAtIndex(i)->getKind());

    const std::string file = folder.at("all.qmx");
    ASSERT_TRUE(save(*device, file, false));
    const std::vector<uint8> bytes = sfileReadBytes(file);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(sfileTag(bytes, 0), "RIFF");
    // The form size leaves out all 12 header bytes: tag, size field and form type. Common RIFF
    // counts the form type and would give size - 8 here, so a general RIFF reader may not agree
    // with this number.
    EXPECT_EQ(sfileBigWord(bytes, 4), bytes.size() - 12);
    EXPECT_EQ(sfileTag(bytes, 8), "QBMX");

    // Walks the chunks: id at `at`, size at `at + 4`, kind at `at + 8`. The size counts the kind
    // but not the id and size fields, so a chunk of size 20 at 12 puts the next one at 40. No pad
    // byte is allowed for between chunks.
    size_t at = 12;
    for (int32 kind : kinds)
    {
        SCOPED_TRACE(kind);
        ASSERT_LE(at + 12, bytes.size());
        EXPECT_EQ(sfileTag(bytes, at), "CHA2");
        const uint32 size = sfileBigWord(bytes, at + 4);
        EXPECT_EQ(static_cast<int32>(sfileBigWord(bytes, at + 8)), kind);
        at += 8 + size;
    }
    // Ending exactly at the file's end shows that the sizes add up and nothing follows the last
    // chunk.
    EXPECT_EQ(at, bytes.size());
    EXPECT_FALSE(std::filesystem::exists(file + ".saving"));
}

TEST_F(MixerSettingsFileTest, SavingTheSelectionWritesOnlySelectedChannelsAndTheHeaderWhenNoneIs)
{
    addChannels(*device, {PMixerChannel::kDisk, PMixerChannel::kSubmixer, PMixerChannel::kFxMixer});
    clearSelection(*device);

    const std::string none = folder.at("none.qmx");
    ASSERT_TRUE(save(*device, none, true));
    const std::vector<uint8> header = sfileReadBytes(none);
    // Saving an empty selection succeeds and leaves a file of just the 12 header bytes with a form
    // size of 0.
    ASSERT_EQ(header.size(), 12u);
    EXPECT_EQ(sfileBigWord(header, 4), 0u);

    device->getChannelAtIndex(2)->setSelected(true);
    const std::string one = folder.at("one.qmx");
    ASSERT_TRUE(save(*device, one, true));
    const std::vector<uint8> bytes = sfileReadBytes(one);
    // 24 bytes are the header (12), the chunk's id and size (8) and its kind (4), which covers the
    // fixed offsets read below.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(sfileTag(bytes, 12), "CHA2");
    EXPECT_EQ(static_cast<int32>(sfileBigWord(bytes, 20)), device->getChannelAtIndex(2)->getKind());
    // With one chunk, header, chunk head and content must fill the file; this also proves that the
    // two unselected channels were left out.
    EXPECT_EQ(12 + 8 + sfileBigWord(bytes, 16), bytes.size());
}

TEST_F(MixerSettingsFileTest, LoadingFillsChannelsByIndexOrSelectionAndAMixerWithFewerTakesTheFirst)
{
    addChannels(*device, {PMixerChannel::kDisk, PMixerChannel::kDisk, PMixerChannel::kDisk});
    const std::string file = folder.at("three.qmx");
    ASSERT_TRUE(save(*device, file, false));

    // All: the chunks go to the channels at mixer indexes 0, 1, 2.
    ASSERT_TRUE(load(*device, file, false));
    // One chunk each, so every channel has been updated once.
    EXPECT_EQ(updates(*device), (std::vector<int32>{1, 1, 1}));

    clearSelection(*device);
    // Selected: the n-th chunk into the n-th selected channel; the third has none.
    device->getChannelAtIndex(0)->setSelected(true);
    device->getChannelAtIndex(2)->setSelected(true);
    ASSERT_TRUE(load(*device, file, true));
    // Totals after both loads: channels 0 and 2 went from 1 to 2, and channel 1 was passed over.
    // The third chunk found no selected channel left and was dropped without an alert.
    EXPECT_EQ(updates(*device), (std::vector<int32>{2, 1, 2}));

    // A mixer with two channels takes the first two chunks.
    QEBMixerDevice& smaller = otherDevice();
    addChannels(smaller, {PMixerChannel::kDisk, PMixerChannel::kDisk});
    ASSERT_TRUE(load(smaller, file, false));
    EXPECT_EQ(updates(smaller), (std::vector<int32>{1, 1}));
    EXPECT_TRUE(settingsUser.alerts.empty());
}

TEST_F(MixerSettingsFileTest, AKindMismatchStopsWithTheAlertAndAnyKindLoadsIntoEveryChannel)
{
    addChannels(*device, {PMixerChannel::kDisk, PMixerChannel::kFxMixer});
    const std::string file = folder.at("mixed.qmx");
    ASSERT_TRUE(save(*device, file, false));

    QEBMixerDevice& target = otherDevice();
    addChannels(target, {PMixerChannel::kDisk, PMixerChannel::kSubmixer, PMixerChannel::kDisk});
    // A mismatch still returns true: the header was accepted and the load ran, it only ended
    // early. False is kept for files refused as a whole.
    ASSERT_TRUE(load(target, file, false));
    ASSERT_EQ(settingsUser.alerts.size(), 1u);
    // The message names the kind stored in the file first, then the name of the channel that was
    // to receive it. Here chunk 1 is an FX channel and index 1 of the target is a submixer.
    EXPECT_EQ(settingsUser.alerts[0],
              "Cannot load settings of a channel \"FX\" into a channel \"" +
                  sfileNarrow(String(target.getChannelAtIndex(1)->getName()).text16()) +
                  "\": Channel Type Mismatch.");
    // The first chunk was taken before the mismatch; nothing after it.
    EXPECT_EQ(updates(target), (std::vector<int32>{1, 0, 0}));

    // Kind -1 matches any channel: patch both chunks' kinds.
    std::vector<uint8> bytes = sfileReadBytes(file);
    size_t at = 12;
    // Four bytes of 0xFF are -1 as a signed 32-bit number. The sizes stay untouched, so the same
    // field still leads to the next chunk, and the bound keeps the whole kind field within the
    // data.
    while (at + 12 <= bytes.size())
    {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + 8 + i] = 0xFF;
        at += 8 + sfileBigWord(bytes, at + 4);
    }
    sfileWriteBytes(file, bytes);
    settingsUser.alerts.clear();
    ASSERT_TRUE(load(target, file, false));
    EXPECT_TRUE(settingsUser.alerts.empty());
    // The file has two chunks, so channels 0 and 1 each gain one update on top of {1, 0, 0};
    // channel 2 has no chunk.
    EXPECT_EQ(updates(target), (std::vector<int32>{2, 1, 0}));
}

TEST_F(MixerSettingsFileTest, ABadHeaderShowsTheAlertAndChangesNothing)
{
    addChannels(*device, {PMixerChannel::kDisk});
    // A warning already in the list shows whether a refused file touches it: the count must still
    // be 1 after each case.
    device->addWarning(u"kept");
    struct Case
    {
        const char* name;
        std::vector<uint8> bytes;
    };
    // Covers files too short for a header, a wrong first tag, another form type, and the tags with
    // their bytes reversed, as a little-endian writer would store them. The last one shows that
    // the reader does not switch byte order.
    const Case cases[] = {
        {"empty", {}},
        {"short", {'R', 'I', 'F'}},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'Q', 'B', 'M', 'X'}},
        {"other form", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"little-endian", {'F', 'F', 'I', 'R', 0, 0, 0, 0, 'X', 'M', 'B', 'Q'}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        settingsUser.alerts.clear();
        const std::string file = folder.at("bad.qmx");
        sfileWriteBytes(file, test.bytes);
        EXPECT_FALSE(load(*device, file, false));
        // Comparing the whole list also requires that the alert comes exactly once.
        EXPECT_EQ(settingsUser.alerts,
                  std::vector<std::string>{"The file could not be opened because it contains invalid data."});
        EXPECT_EQ(updates(*device), (std::vector<int32>{0}));
        EXPECT_EQ(device->countWarnings(), 1);
    }
}

TEST_F(MixerSettingsFileTest, ChunksStopAtAnUnknownIdOrAShortOneAndTheOlderIdIsRead)
{
    addChannels(*device, {PMixerChannel::kDisk, PMixerChannel::kDisk, PMixerChannel::kDisk});
    const std::string file = folder.at("three.qmx");
    ASSERT_TRUE(save(*device, file, false));
    const std::vector<uint8> saved = sfileReadBytes(file);
    // Offsets of the chunks in the intact file. Each case changes a fresh copy of those bytes, so
    // no change carries over into the next case.
    std::vector<size_t> chunkAt;
    for (size_t at = 12; at + 8 <= saved.size(); at += 8 + sfileBigWord(saved, at + 4))
        chunkAt.push_back(at);
    ASSERT_EQ(chunkAt.size(), 3u);

    QEBMixerDevice& mixer = otherDevice();
    addChannels(mixer, {PMixerChannel::kDisk, PMixerChannel::kDisk, PMixerChannel::kDisk});
    struct Case
    {
        const char* name;
        int32 chunk;       // the chunk changed
        const char* newId; // null: keep the id
        bool cutAfterSize; // the file ends after that chunk's size field
        std::vector<int32> updates;
    };
    // The chunk changed is counted from 0. An unknown id at chunk 1 ends the load instead of being
    // skipped, so chunk 2 is not reached either: {1, 0, 0}. A file cut behind a size field has no
    // kind to read and ends the same way. "CHAN" in the last chunk is accepted, so all three
    // channels gain an update.
    const Case cases[] = {
        {"unknown id", 1, "LIST", false, {1, 0, 0}},
        {"kind missing", 1, nullptr, true, {1, 0, 0}},
        {"older id last", 2, "CHAN", false, {1, 1, 1}},
        {"unchanged", 0, nullptr, false, {1, 1, 1}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<uint8> bytes = saved;
        const size_t at = chunkAt[static_cast<size_t>(test.chunk)];
        if (test.newId) std::memcpy(bytes.data() + at, test.newId, 4);
        if (test.cutAfterSize) bytes.resize(at + 8);
        sfileWriteBytes(file, bytes);

        // All cases load into the same mixer, so the gain is the difference from this snapshot.
        const std::vector<int32> before = updates(mixer);
        // Stopping early is not a failure to the caller, and as the check after the loop shows, it
        // raises no alert either.
        EXPECT_TRUE(load(mixer, file, false));
        std::vector<int32> gained = updates(mixer);
        for (size_t i = 0; i < gained.size(); ++i)
            gained[i] -= before[i];
        EXPECT_EQ(gained, test.updates);
    }
    EXPECT_TRUE(settingsUser.alerts.empty());
}

TEST_F(MixerSettingsFileTest, TheCommandsAskForAFileAndRememberItsFolderUnderTheProjectKey)
{
    addChannels(*device, {PMixerChannel::kDisk, PMixerChannel::kSubmixer});
    clearSelection(*device);
    const std::string file = folder.at("chosen.qmx");

    // Other codes show nothing.
    device->mixerSettingsFile(5100);
    device->mixerSettingsFile(5107);
    EXPECT_TRUE(settingsUser.dialogTitles.empty());

    // Cancelled: nothing written. The dialog starts from the path remembered
    // under the file type's name; the folder goes under the project's key.
    const std::string remembered = folder.at("remembered.qmx");
    FDefaultPool::instance()
        ->getDefaults("Default Paths")
        ->setWideString("Qeb Mixer Settings", sfileWide(remembered).c_str());
    // `choose` is still empty here, so the dialog is cancelled.
    device->mixerSettingsFile(QEBMixerDevice::kSaveAllMixerSettings);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(settingsUser.dialogStarts, std::vector<std::string>{remembered});
    // The start path is stored under "Project" even though the dialog was cancelled, and it is the
    // full path with the file name, not just the folder.
    EXPECT_EQ(rememberedPath("Project"), remembered);

    struct Case
    {
        int32 code;
        const char* title;
        int32 dialogKind;
        bool writes;
        int32 updates;
    };
    // The order matters, since each command works on the file the earlier ones left. `updates` is
    // the running total of channel 0: only Load All Mixer Settings raises it, from 0 to 1. The Qeb
    // Synths commands show their dialog but update nothing with these channels, and the last load
    // finds the header-only file of the empty selection.
    const Case cases[] = {
        {QEBMixerDevice::kSaveQebSynths, "Save Qeb Synths", UFileSelector::kSaveFile, false, 0},
        {QEBMixerDevice::kSaveAllMixerSettings, "Save All Mixer Settings", UFileSelector::kSaveFile, true, 0},
        {QEBMixerDevice::kLoadQebSynths, "Load Qeb Synths", UFileSelector::kOpenFile, false, 0},
        {QEBMixerDevice::kLoadAllMixerSettings, "Load All Mixer Settings", UFileSelector::kOpenFile, false,
         1},
        {QEBMixerDevice::kSaveSelectedChannels, "Save Selected Channels", UFileSelector::kSaveFile, true, 1},
        {QEBMixerDevice::kLoadSelectedChannels, "Load Selected Channels", UFileSelector::kOpenFile, false, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.title);
        settingsUser.dialogTitles.clear();
        settingsUser.dialogKinds.clear();
        settingsUser.choose = file;
        // Removed before each command, so finding the value afterwards proves that this command
        // stored it.
        if (FDefaults* paths = FDefaultPool::instance()->getDefaults("Default Paths"))
            paths->removeValue("Project");
        // Removed for the same reason: only a new write can make the file exist again.
        if (test.writes) std::filesystem::remove(file);

        device->mixerSettingsFile(test.code);
        EXPECT_EQ(settingsUser.dialogTitles, std::vector<std::string>{test.title});
        EXPECT_EQ(settingsUser.dialogKinds, std::vector<int32>{test.dialogKind});
        if (test.writes)
        {
            EXPECT_TRUE(std::filesystem::exists(file));
        }
        EXPECT_EQ(rememberedPath("Project"), file);
        EXPECT_EQ(device->getChannelAtIndex(0)->getCalls().updates, test.updates);
    }
    // Saving the empty selection wrote the header only.
    EXPECT_EQ(sfileReadBytes(file).size(), 12u);
}

TEST_F(MixerSettingsFileTest, AFailedSaveKeepsTheOldFileAndLeavesNoScratch)
{
    addChannels(*device, {PMixerChannel::kDisk});
    // A folder in the target's place cannot be replaced by a file.
    const std::string blocked = folder.at("blocked.qmx");
    // Makes the final replacement fail although the content itself can be written, so the check
    // below covers the clean-up of the scratch file after a failure.
    std::filesystem::create_directory(blocked);
    EXPECT_FALSE(save(*device, blocked, false));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_FALSE(std::filesystem::exists(blocked + ".saving"));

    // A good save replaces the old content.
    const std::string file = folder.at("old.qmx");
    // Three bytes that cannot be mistaken for a header; finding "RIFF" at the start afterwards
    // shows that the old content is gone.
    sfileWriteBytes(file, {1, 2, 3});
    ASSERT_TRUE(save(*device, file, false));
    EXPECT_EQ(sfileTag(sfileReadBytes(file), 0), "RIFF");
    EXPECT_FALSE(std::filesystem::exists(file + ".saving"));
}

TEST_F(MixerSettingsFileTest, TheWarningsFileIsHostOrderTextWithCarriageReturnLines)
{
    device->addWarning(u"First warning");
    device->addWarning(u"Second warning");
    // The date is passed in, which keeps the title line predictable.
    const std::u16string text = device->warningsText(String(u"18 Dec 2026"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], char16(0xFEFF));
    EXPECT_EQ(text.find(u'\n'), std::u16string::npos);

    std::vector<std::u16string> lines;
    std::u16string line;
    // Starts behind the byte order mark and cuts at each carriage return. A line is stored only
    // when its return arrives, so text after the last return would be left in `line`.
    for (char16 unit : text.substr(1))
    {
        if (unit == u'\r')
        {
            lines.push_back(line);
            line.clear();
        }
        else
        {
            line += unit;
        }
    }
    // Nothing left over means the closing rule ends with a carriage return too.
    EXPECT_TRUE(line.empty());
    // A fixed 31 signs: the title line with this date has 32 characters, so the rule is not sized
    // to it.
    const std::u16string rule(31, u'=');
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"Qeb Mixer Warnings (18 Dec 2026)", rule, u"",
                                                  u"First warning", u"Second warning", rule}));

    const std::string file = folder.at("mixerWarnings.txt");
    FNPath path(sfileWide(file).c_str(), FPath::kFile);
    ASSERT_TRUE(device->writeWarningsFile(path));
    const std::vector<uint8> bytes = sfileReadBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    // Copied as a unit rather than compared byte by byte, so the check follows the host's order:
    // the file starts FF FE on a little-endian machine and FE FF on a big-endian one.
    char16 first = 0;
    std::memcpy(&first, bytes.data(), sizeof(first));
    EXPECT_EQ(first, char16(0xFEFF));
    // The file holds 16-bit units only, so its length must be even.
    EXPECT_EQ(bytes.size() % 2, 0u);
}

TEST_F(MixerSettingsFileTest, ShowingWarningsAsksToExportTurnsTheQuestionOffAndEmptiesTheList)
{
    const std::string file = folder.at("exported.txt");
    struct Case
    {
        const char* name;
        bool askBefore;
        int32 answer;
        bool tick;
        bool asked;
        bool exported;
        bool askAfter;
    };
    // Only button 1 exports. The tick, given together with button 1, turns the question off for
    // later. With the question off nothing is exported, although the scripted answer is still 1.
    const Case cases[] = {
        {"cancel", true, 2, false, true, false, true},
        {"closed without a button", true, 0, false, true, false, true},
        {"export", true, 1, false, true, true, true},
        {"export, do not ask again", true, 1, true, true, true, false},
        {"question off", false, 1, false, false, false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::filesystem::remove(file);
        settingsUser.questions.clear();
        settingsUser.dialogTitles.clear();
        // A file is chosen in every case, so a missing file means that no export was made, not
        // that the dialog was cancelled.
        settingsUser.choose = file;
        settingsUser.answer = test.answer;
        settingsUser.tick = test.tick;
        QebMixerStartup::setAskExportWarning(test.askBefore);

        // Runs before the warning is added: an empty list must not bring up the question.
        device->showWarnings(); // empty: nothing at all
        EXPECT_TRUE(settingsUser.questions.empty());

        device->addWarning(u"Plug-in missing");
        device->showWarnings();
        EXPECT_EQ(settingsUser.questions.size(), test.asked ? 1u : 0u);
        if (test.asked)
        {
            EXPECT_EQ(settingsUser.questions[0], "Do you want to export these warnings as text file?");
        }
        EXPECT_EQ(std::filesystem::exists(file), test.exported);
        if (test.exported)
        {
            EXPECT_EQ(settingsUser.dialogTitles, std::vector<std::string>{"Choose a Location"});
        }
        EXPECT_EQ(QebMixerStartup::askExportWarning(), test.askAfter);
        FDefaults* group = FDefaultPool::instance()->getDefaults(QEBMixerDevice::kDefaultsGroup);
        // Starts at -1, which is neither stored state, so a read that left it unchanged could not
        // pass for 0 or 1.
        int32 stored = -1;
        ASSERT_TRUE(group && group->getInt(QEBMixerDevice::kAskExportWarningKey, stored));
        EXPECT_EQ(stored, test.askAfter ? 1 : 0);
        // The list is emptied in every case, also when the user cancels, so warnings that were not
        // exported are gone after being shown.
        EXPECT_EQ(device->countWarnings(), 0);
    }
}

TEST_F(MixerSettingsFileTest, EachChunkIsReadWithinItsSizeSoLongerChunksDoNotDerailTheNext)
{
    addChannels(*device, {PMixerChannel::kDisk});
    QEBChannel* older = device->getChannelAtIndex(0);
    older->setTitle(u"Older Strip");
    // The older chunk form is the channel as it writes itself.
    const auto olderChannel = [older](FStream& stream)
    {
        FNewArchive archive(&stream, true);
        return older->writeBinary(archive) && archive.getError() == 0;
    };

    QEBMixerDevice& mixer = otherDevice();
    addChannels(mixer, {PMixerChannel::kDisk, PMixerChannel::kDisk, PMixerChannel::kDisk});
    const int32 disk = PMixerChannel::kDisk;
    struct Case
    {
        const char* name;
        RevSettingsChunk first;
        std::vector<int32> updates;
        const char16* firstTitle; // null: not checked
    };
    // The first three cases check that the reader goes to the end the size gives, whether the
    // content used all of it or left 24 bytes unread. In the last one the size of 4 covers just
    // the kind, so the attributes run past it: the first channel is still updated, then the load
    // stops.
    const Case cases[] = {
        {"newer channel stored more", {0x43484132, disk, &revWriteAttributes, 24}, {1, 1, 1}, nullptr},
        {"older chunk holds more than the channel reads",
         {0x4348414E, disk, olderChannel, 24},
         {1, 1, 1},
         u"Older Strip"},
        {"older chunk read exactly", {0x4348414E, disk, olderChannel}, {1, 1, 1}, u"Older Strip"},
        // The content runs past the size its chunk gives: nothing behind it
        // can be trusted.
        {"content past its size", {0x43484132, disk, &revWriteAttributes, 0, 4}, {1, 0, 0}, nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Reset before each case. Otherwise "Older Strip" could be left from the case before and
        // hide a title that was not read.
        mixer.getChannelAtIndex(0)->setTitle(u"Audio Now");
        const std::string file = folder.at("sized.qmx");
        // Two regular chunks follow the one under test; the updates of channels 1 and 2 show
        // whether the reader found them.
        sfileWriteBytes(file, revSettingsFile({test.first,
                                               {0x43484132, disk, &revWriteAttributes},
                                               {0x43484132, disk, &revWriteAttributes}}));
        const std::vector<int32> before = updates(mixer);
        EXPECT_TRUE(load(mixer, file, false));
        std::vector<int32> gained = updates(mixer);
        for (size_t i = 0; i < gained.size(); ++i)
            gained[i] -= before[i];
        EXPECT_EQ(gained, test.updates);
        if (test.firstTitle)
        {
            EXPECT_EQ(std::u16string(String(mixer.getChannelAtIndex(0)->getTitleString()).text16()),
                      std::u16string(test.firstTitle));
        }
    }
    EXPECT_TRUE(settingsUser.alerts.empty());
}

TEST_F(MixerSettingsFileTest, TheWarningsAreListedInAModalWindowBeforeTheQuestion)
{
    // The expected window title is the application's file name, fetched here so that the test does
    // not depend on what its binary is called.
    String application;
    FApplicationHooks::getFileName(application);
    application.toWideString();
    for (const bool ask : {true, false})
    {
        SCOPED_TRACE(ask ? "asked" : "not asked");
        // A full reset, since `windows` and `shown` grow over both rounds. It also leaves `choose`
        // empty and `answer` at 1, so the round that asks goes on to a file dialog, which is
        // cancelled and writes nothing.
        settingsUser = SettingsFileUser();
        QebMixerStartup::setAskExportWarning(ask);
        device->showWarnings(); // nothing to show: no window
        EXPECT_TRUE(settingsUser.windows.empty());

        device->addWarning(u"The plug-in \"Echo\" could not be found");
        device->addWarning(u"Second warning");
        device->showWarnings();
        ASSERT_EQ(settingsUser.windows.size(), 1u);
        const SeenWarningsWindow& window = settingsUser.windows[0];
        EXPECT_EQ(window.title, sfileNarrow(application.text16()));
        // The window takes its list's frame, which is cut to whole rows.
        const int32 rowHeight = std::max(1, UScheme::getDefault()->getMetric(UScheme::kListRowHeight));
        EXPECT_EQ(window.frame, (URect{0, 0, 600, 250 - 250 % rowHeight}));
        EXPECT_EQ(window.rows,
                  (std::vector<std::string>{"The plug-in \"Echo\" could not be found", "Second warning"}));
        // The window comes first and is shown even when the question is off. File dialogs are not
        // recorded in `shown`, so the cancelled export dialog does not appear here.
        const std::vector<std::string> expected =
            ask ? std::vector<std::string>{"window", "question"} : std::vector<std::string>{"window"};
        EXPECT_EQ(settingsUser.shown, expected);
        EXPECT_EQ(device->countWarnings(), 0);
    }
}

TEST_F(MixerSettingsFileTest, LoadingShowsTheWaitCursorUntilTheChannelsAreUpdated)
{
    addChannels(*device, {PMixerChannel::kFxMixer});
    const std::string file = folder.at("fx.qmx");
    ASSERT_TRUE(save(*device, file, false));

    // The kind mismatch is told while the load runs.
    QEBMixerDevice& target = otherDevice();
    // A disk channel facing the FX chunk makes the load raise the mismatch alert, which gives a
    // moment to look at the wait cursor from inside the load.
    addChannels(target, {PMixerChannel::kDisk});
    ASSERT_EQ(UWaitCursor::getDepth(), 0);
    ASSERT_TRUE(load(target, file, false));
    // Depth 1 during the alert and 0 after the load: the cursor is taken back also when the load
    // stops early.
    EXPECT_EQ(settingsUser.alertWaitDepths, std::vector<int32>{1});
    EXPECT_EQ(UWaitCursor::getDepth(), 0);

    // A header that is not a settings file's is refused before the load.
    settingsUser = SettingsFileUser();
    sfileWriteBytes(file, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    EXPECT_FALSE(load(target, file, false));
    // The header is checked before the wait cursor goes up, so this alert is shown at depth 0.
    EXPECT_EQ(settingsUser.alertWaitDepths, std::vector<int32>{0});
    EXPECT_EQ(UWaitCursor::getDepth(), 0);
}

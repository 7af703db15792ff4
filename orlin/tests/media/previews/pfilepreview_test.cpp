// The open dialogs' preview pane: the description of the selected file (WAV
// fixtures written through the wave writer and confirmed by soxi), the size
// texts, the folder and the empty selection, the scroll view for long texts,
// the end of playback with the dialog, the options' defaults, and the pool's
// audio import dialog carrying the pane.

#include "media/previews/pfilepreview.h"

#include "audio/events/paudioclip.h"
#include "audio/pool/ppool.h"
#include "audio/preview/iaudiopreviewer.h"
#include "audio/preview/paudiopreviewer.h"
#include "base/files/fnpath.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "files/formats/formattesting.h"
#include "gui/files/ufileselector.h"
#include "gui/text/utextview.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/uframe.h"
#include "media/previews/paudiopreviewcontroller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

class FilePreviewTest : public FormatTesting::FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        // The defaults outlive a single test. An option stored by an earlier one would spoil the
        // check of the first values, so the group is removed here and again in TearDown.
        FDefaultPool::instance()->removeDefaults(PFilePreview::kGroup);
    }
    // A stereo 16-bit WAV of `frames` frames at 44100 Hz, checked by soxi.
    std::string wave(const std::string& name, int64 frames)
    {
        // Two samples per frame, interleaved for left and right, hence twice the frame count.
        std::vector<float> samples(static_cast<size_t>(frames * 2), 0.1f);
        writeFrames(name, 2, 16, 44100.0f, samples);
        const std::string path = at(name);
        // Without the tool the cross-check is skipped and the file is used as written. soxi ends
        // its answer with a newline, which the expected texts include.
        if (FormatTesting::haveTool("/usr/bin/soxi", "sox"))
        {
            for (const auto& [option, expected] :
                 std::vector<std::pair<std::string, std::string>>{{"-r", "44100\n"}, {"-b", "16\n"}, {"-c", "2\n"}})
            {
                const FormatTesting::RunResult result = FormatTesting::run({"/usr/bin/soxi", option, path}, root);
                EXPECT_EQ(result.out, expected) << "soxi " << option << " " << name;
            }
        }
        return path;
    }
    void select(PFilePreviewView& view, FPath* path)
    {
        FMessage message("FileSelector");
        // Same type and keys as the dialog's own notice, so the pane is driven through notify()
        // and not through a shortcut.
        message.setString8("Type", "NewSelectedPath");
        // The 0 leaves the path with the caller. That matters for the test that passes a path on
        // the stack, which the message must not release.
        message.setObject("SelectedPath", path, 0);
        EXPECT_TRUE(view.notify(message));
    }
    // On the heap: the medium made from it keeps the path object itself.
    FNPath* heapPath(const std::string& native, int32 kind)
    {
        // The list keeps the reference from `new`, so the returned pointer is borrowed and stays
        // valid until TearDown.
        made.push_back(new FNPath(FNPath::fromNative(native, kind)));
        return made.back();
    }
    void TearDown() override;
    std::vector<FNPath*> made;
    static std::string shown(PFilePreviewView& view)
    {
        // A missing view and a null text both read as an empty string, so the tests can compare
        // without checking for null first.
        UTextView* text = view.getShownText();
        return text && text->getText().text8() ? text->getText().text8() : "";
    }
};

void FilePreviewTest::TearDown()
{
    // The previews are locals of the test bodies and are gone by now, so the fixture's references
    // can be given back.
    for (FNPath* path : made)
        path->releaseRef();
    FDefaultPool::instance()->removeDefaults(PFilePreview::kGroup);
    FormatTest::TearDown();
}

// Kilobytes are rounded to the nearest: 511 / 1024 is below a half and gives 0, 512 gives 1.
// Exactly 1048576 bytes still reads as 1024 KB; one byte more changes to megabytes with one
// decimal, 1.0. The last case is 16252928 / 1048576 = 15.5.
TEST_F(FilePreviewTest, SizesUpToAMegabyteAreKilobytesAndAboveMegabytes)
{
    const struct
    {
        int64 bytes;
        const char* text;
    } cases[] = {{0, "0 KB"}, {511, "0 KB"}, {512, "1 KB"}, {1048576, "1024 KB"}, {1048577, "1.0 MB"},
                 {15 * 1048576 + 524288, "15.5 MB"}};
    for (const auto& c : cases)
        EXPECT_STREQ(PFilePreview::sizeText(c.bytes).text8(), c.text) << c.bytes;
}

TEST_F(FilePreviewTest, AStereoWaveIsDescribedInThreeLines)
{
    // 88200 frames at 44100 Hz last two seconds, the duration looked for in the third line.
    const std::string path = wave("tone.wav", 88200);
    PFilePreview preview(PFilePreview::kInfoText);
    FNPath* file = heapPath(path, FPath::kFile);
    PFilePreviewView* view = preview.getView();
    select(*view, file);
    ASSERT_NE(view->getSelectedMedium(), nullptr);
    EXPECT_TRUE(view->getSelectedMedium()->isA("PAudioClip"));
    const std::string text = shown(*view);
    std::vector<std::string> lines;
    // Splits at newlines and keeps an empty last line: for "a\n" the second pass starts at 2,
    // equal to the size, and adds "". A stray newline at the end of the description would thus
    // show up as a fourth line.
    for (size_t from = 0; from <= text.size();)
    {
        const size_t end = std::min(text.find('\n', from), text.size());
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_FALSE(lines[0].empty()) << "the type";
    EXPECT_EQ(lines[1], "44.100 kHz - 16 bits Stereo");
    // Taken from the file on disk, so the header counts towards the size as well as the samples.
    const int64 bytes = static_cast<int64>(std::filesystem::file_size(path));
    Veltraxon::String duration;
    view->getSelectedMedium()->getLengthText(duration);
    EXPECT_EQ(lines[2], std::string(duration.text8()) + " - " + PFilePreview::sizeText(bytes).text8());
    // The comparison above would also hold if the medium reported a wrong length; this one ties
    // the text to the known duration.
    EXPECT_NE(lines[2].find("2.000"), std::string::npos) << "two seconds: " << lines[2];
}

TEST_F(FilePreviewTest, ASelectedPathOnTheDialogsStackIsNotKept)
{
    // The dialog hands over a path of its own stack; the medium must not
    // keep that object.
    const std::string native = wave("stack.wav", 441);
    PFilePreview preview(PFilePreview::kInfoText);
    {
        FNPath onStack = FNPath::fromNative(native, FPath::kFile);
        select(*preview.getView(), &onStack);
        // The count is read while the path is still in scope. A reference held by the medium would
        // make it 2 and would dangle after the closing brace.
        EXPECT_EQ(onStack.getRefCount(), 1) << "no reference taken on the dialog's path";
    }
    ASSERT_NE(preview.getView()->getSelectedMedium(), nullptr);
    FPath* kept = preview.getView()->getSelectedMedium()->getPath(0);
    ASSERT_NE(kept, nullptr);
    std::string back;
    // The class is checked before the cast, and the && keeps the cast from running on any other
    // kind of path.
    ASSERT_TRUE(kept->isA("FNPath") && static_cast<FNPath*>(kept)->toNative(back));
    EXPECT_EQ(back, native);
}

TEST_F(FilePreviewTest, NothingSelectedAFolderAndAnUnreadableFile)
{
    {
        SCOPED_TRACE("no file");
        Veltraxon::String text;
        PFilePreview loud(PFilePreview::kInfoText);
        EXPECT_TRUE(loud.getInfoText(nullptr, text));
        EXPECT_STREQ(text.text8(), "Invalid or not supported file!");
        PFilePreview quiet(PFilePreview::kInfoText | PFilePreview::kQuietWithoutFile);
        // `text` still holds the message of the loud preview, so an empty result shows that the
        // quiet one clears it and does not merely leave it alone.
        EXPECT_TRUE(quiet.getInfoText(nullptr, text));
        EXPECT_TRUE(text.isEmpty());
    }
    PFilePreview preview(PFilePreview::kInfoText | PFilePreview::kAudioPreview);
    PFilePreviewView* view = preview.getView();
    // A readable file comes first, so that there is a text and a clip for the folder to take away.
    FNPath* file = heapPath(wave("first.wav", 4410), FPath::kFile);
    select(*view, file);
    ASSERT_FALSE(shown(*view).empty());
    ASSERT_NE(preview.getAudioPreview()->getMedium(), nullptr) << "the strip has the clip";
    // A folder empties the text and takes the clip off the strip.
    FNPath* folder = heapPath(root, FPath::kFolder);
    select(*view, folder);
    EXPECT_EQ(view->getSelectedMedium(), nullptr);
    EXPECT_EQ(shown(*view), "");
    EXPECT_EQ(preview.getAudioPreview()->getMedium(), nullptr);
    // A file no reader takes.
    writeFile("notes.txt", "not audio");
    FNPath* text = heapPath(at("notes.txt"), FPath::kFile);
    select(*view, text);
    // Same text as for a null path without the quiet flag, so an unreadable file does not leave
    // the pane blank.
    EXPECT_EQ(shown(*view), "Invalid or not supported file!");
}

TEST_F(FilePreviewTest, ALongTextScrollsAndTheNextShortOneReplacesTheScrollView)
{
    PFilePreview preview(PFilePreview::kInfoText);
    PFilePreviewView* view = preview.getView();
    UFrame* frame = view->getInfoFrame();
    ASSERT_NE(frame, nullptr);
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "line " + std::to_string(i) + "\n";
    const struct
    {
        const char* what;
        std::string text;
        // The order matters: each step changes the kind of display left by the one before, so both
        // directions between plain and scrolling text are covered, and the scroll view is needed a
        // second time after it was taken out.
        bool scrolls;
    } steps[] = {
        {"short", "one line", false},
        {"long", many, true},
        {"short again", "two\nlines", false},
        {"long again", many + many, true},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        Veltraxon::String text;
        text.fromUtf8(step.text.c_str());
        // The text is handed over directly, so the layout is tested without a file that has a long
        // description.
        view->showText(text);
        UTextView* shownView = view->getShownText();
        ASSERT_NE(shownView, nullptr);
        EXPECT_EQ(shown(*view), step.text);
        int32 inFrame = 0;
        for (UView* child : frame->subViews())
        {
            (void)child;
            ++inFrame;
        }
        // A view left over from the previous step would make this 2.
        EXPECT_EQ(inFrame, 1) << "one text view at a time";
        if (step.scrolls)
        {
            // For a long text the frame's single child is the scroll view, and the text view keeps
            // its full height, more than the frame can show.
            ASSERT_NE(view->getScrollView(), nullptr);
            EXPECT_EQ(view->getScrollView()->getParent(), frame);
            EXPECT_GT(shownView->getHeight(), frame->getHeight()) << "sized to the text";
        }
        else
        {
            EXPECT_EQ(shownView->getParent(), frame);
            // The scroll view may outlive a short text, but it must be detached, or it would still
            // cover part of the frame.
            if (view->getScrollView()) EXPECT_EQ(view->getScrollView()->getParent(), nullptr);
        }
    }
}

TEST_F(FilePreviewTest, TheDialogsEndStopsTheStripAndTheOptionsDefaultOn)
{
    EXPECT_TRUE(PFilePreview::getExtractAudio()) << "on until the user chose";
    EXPECT_TRUE(PFilePreview::getGenerateThumbnailCache());
    {
        // The inner scope decides when this preview is destroyed; the changed option is read back
        // after that.
        PFilePreview preview(PFilePreview::kAudioPreview | PFilePreview::kExtractAudioOption);
        ASSERT_NE(preview.getExtractAudioValue(), nullptr);
        EXPECT_EQ(preview.getExtractAudioValue()->getValue(), 1);
        EXPECT_EQ(preview.getThumbnailCacheValue()->getValue(), 1);
        preview.getExtractAudioValue()->setValue(0);
        for (const char* type : {"OkClicked", "CancelClicked"})
        {
            SCOPED_TRACE(type);
            // A fresh preview for each way of closing, because the notice takes the strip away for
            // good. The 0 is set on the outer preview alone, so the write-back below comes from
            // that one.
            PFilePreview other(PFilePreview::kAudioPreview);
            FMessage end("FileSelector");
            end.setString8("Type", type);
            EXPECT_TRUE(other.getView()->notify(end));
            EXPECT_EQ(other.getAudioPreview(), nullptr) << "the strip went, and its playback with it";
        }
    }
    EXPECT_FALSE(PFilePreview::getExtractAudio()) << "written back when the preview went";
    EXPECT_TRUE(PFilePreview::getGenerateThumbnailCache());
    PFilePreview::setGenerateThumbnailCache(false);
    EXPECT_FALSE(PFilePreview::getGenerateThumbnailCache());
    // Reads the group itself and not the getter, which shows that the setter has put the option
    // into the defaults under this key as 0.
    FDefaults* group = FDefaultPool::instance()->getDefaults(PFilePreview::kGroup, 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInt(PFilePreview::kThumbnailCacheKey), 0);
}

// The import dialog as a runner sees it.
bool gAccessoryIsPreview = false;
// The runner has no link to the test object, so its finding goes through a global. It leaves the
// answer untouched, which the pool takes as a cancelled dialog.
void recordAccessory(const UFileSelector::Request& request, UFileSelector::Answer&)
{
    gAccessoryIsPreview = request.accessory && request.accessory->isA("PFilePreviewView");
}

TEST_F(FilePreviewTest, ThePoolsAudioImportDialogCarriesThePane)
{
    ASSERT_NE(FSeam::find("PPool::setImportPreviewMaker"), nullptr);
    // The seam is asserted to exist first, since its pointer is used here.
    EXPECT_TRUE(FSeam::find("PPool::setImportPreviewMaker")->isInstalled()) << "installed at start-up";
    // The runner is shared by all file dialogs, so the previous one is kept and put back at the
    // end.
    const UFileSelector::Runner before = UFileSelector::setRunner(&recordAccessory);
    auto* pool = new PPool;
    CmLinkedList results;
    EXPECT_FALSE(pool->importAudioWithDialog(results)) << "cancelled";
    EXPECT_TRUE(gAccessoryIsPreview) << "the audio import's accessory is the file preview";
    // Cleared so that the finding of the first import cannot pass for that of the second.
    gAccessoryIsPreview = false;
    pool->importMediumWithDialog(results);
    EXPECT_FALSE(gAccessoryIsPreview) << "other imports have none";
    UFileSelector::setRunner(before);
    pool->releaseRef();
}

} // namespace

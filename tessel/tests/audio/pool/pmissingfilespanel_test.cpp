// The missing files panel: locating, folder searches and the errors, on a
// pool whose files moved.

#include "audio/pool/pmissingfilespanel.h"

#include "audio/events/paudioclip.h"
#include "audio/pool/ppool.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/values/uvalue.h"
#include "base/notify/falerthost.h"
#include "gui/application/gdocument.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/files/fnpathmapper.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/uplatformdisplay.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> gMissingPanelAlerts;
std::string gMissingPanelAnswer;
bool gMissingPanelAnswerIsFolder = false;
std::vector<std::string> gMissingPanelPrompts;
// The folder the last chooser started in ("" for the platform's own).
std::string gMissingPanelStart;

std::string missingPanelAscii(const char16* text)
{
    std::string out;
    for (const char16* c = text; c && *c; ++c)
        out.push_back(static_cast<char>(*c));
    return out;
}

int32 missingPanelAlert(const FAlertRequest& request)
{
    gMissingPanelAlerts.push_back(missingPanelAscii(request.text));
    return 0;
}

void missingPanelChooser(const UFileSelector::Request& request, UFileSelector::Answer& answer)
{
    gMissingPanelPrompts.push_back(missingPanelAscii(request.prompt));
    gMissingPanelStart.clear();
    if (request.startFolder)
    {
        FNPath folder(*request.startFolder);
        // A file names the folder that holds it.
        if (!folder.isFolder()) folder.ascend();
        folder.toNative(gMissingPanelStart);
        while (gMissingPanelStart.size() > 1 && gMissingPanelStart.back() == '/')
            gMissingPanelStart.pop_back();
    }
    if (!gMissingPanelAnswer.empty())
        answer.paths.add(new FNPath(
            FNPath::fromNative(gMissingPanelAnswer, gMissingPanelAnswerIsFolder ? FPath::kFolder : FPath::kFile)));
}

// Whether the panel's progress showed while a file was looked at.
class MissingPanelWatchedClip : public PAudioClip
{
public:
    explicit MissingPanelWatchedClip(bool& shown) : shown(shown) {}
    bool isFileAvailable(int32 index) const override
    {
        if (auto* dialog = dynamic_cast<UProgressDialog*>(UController::instance().getExclusiveWindow()))
            shown = shown || dialog->hasTitle(u"Resolve Missing Files");
        return PAudioClip::isFileAvailable(index);
    }

private:
    bool& shown;
};

// A medium that takes no other path.
class MissingPanelStubbornClip : public PAudioClip
{
public:
    bool setPath(FPath* newPath, int32 index) override
    {
        if (getPath(0)) return false;
        return PAudioClip::setPath(newPath, index);
    }
};

class MissingFilesPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.at("").empty());
        gMissingPanelAlerts.clear();
        gMissingPanelPrompts.clear();
        gMissingPanelAnswer.clear();
        gMissingPanelAnswerIsFolder = false;
        previousAlert = UAlert::setPresenter(&missingPanelAlert);
        previousRunner = UFileSelector::setRunner(&missingPanelChooser);
        UPlatformDisplay::set(&display);
        root = new MRoot(&document);
        pool = PPool::of(root);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override
    {
        if (panel) panel->releaseRef();
        for (CmObject* medium : made)
            medium->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
        UFileSelector::setRunner(previousRunner);
        UAlert::setPresenter(previousAlert);
    }
    std::string present(const std::string& name)
    {
        const std::string native = temp.at(name);
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        std::ofstream(native) << "frames";
        return native;
    }
    PAudioClip* clip(const std::string& native, PAudioClip* made = nullptr)
    {
        if (!made) made = new PAudioClip;
        auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
        made->setPath(path);
        path->releaseRef();
        pool->insertMedium(made);
        this->made.push_back(made);
        return made;
    }
    // The panel as the file check fills it.
    void openPanel()
    {
        CmLinkedList paths;
        paths.ownership = 2;
        ASSERT_TRUE(pool->collectMissingFiles(&paths));
        panel = new PMissingFilesPanel(pool);
        for (int32 i = 0; i < paths.count(); ++i)
            panel->addMissing(static_cast<FNPath*>(paths.at(i)));
    }
    static std::string nativeOf(PMediaDescriptor* medium)
    {
        std::string native;
        if (auto* path = dynamic_cast<FNPath*>(medium->getPath(0))) path->toNative(native);
        return native;
    }

    QuivraTesting::TempFolder temp{"missingpanel"};
    Platform::HeadlessDisplay display;
    GDocument document;
    MRoot* root = nullptr;
    PPool* pool = nullptr;
    PMissingFilesPanel* panel = nullptr;
    std::vector<CmObject*> made;
    UAlert::Presenter previousAlert = nullptr;
    UFileSelector::Runner previousRunner = nullptr;
};

} // namespace

// The other two files lay beside the located one and still do, one under a
// name that differs in case only.
TEST_F(MissingFilesPanelTest, LocatingOneOfThreeFilesInAFolderHoldingAllThreeResolvesThemAllAndCloses)
{
    PAudioClip* a = clip(temp.at("old/a.wav"));
    PAudioClip* b = clip(temp.at("old/b.wav"));
    PAudioClip* c = clip(temp.at("old/c.wav"));
    present("new/a.wav");
    present("new/b.wav");
    present("new/C.WAV");
    openPanel();
    ASSERT_EQ(panel->countMissing(), 3);

    gMissingPanelAnswer = temp.at("new/a.wav");
    panel->resolve(PMissingFilesPanel::kLocateMode);
    ASSERT_EQ(gMissingPanelPrompts.size(), 1u);
    EXPECT_EQ(gMissingPanelPrompts[0], "Locate File: a.wav");
    EXPECT_EQ(panel->countMissing(), 0);
    EXPECT_TRUE(panel->isClosed());
    EXPECT_EQ(nativeOf(a), temp.at("new/a.wav"));
    EXPECT_EQ(nativeOf(b), temp.at("new/b.wav"));
    EXPECT_EQ(nativeOf(c), temp.at("new/C.WAV"));
    EXPECT_FALSE(pool->collectMissingFiles(nullptr));
    EXPECT_TRUE(gMissingPanelAlerts.empty());

    FNPath kept;
    ASSERT_TRUE(kept.getDefaultPath(PMissingFilesPanel::kSearchDefaultPathKey));
    std::string folder;
    kept.toNative(folder);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    EXPECT_EQ(folder, temp.at("new")) << "the chooser starts where the file was found";

    // The next chooser starts in that folder, not in the one above it.
    clip(temp.at("old/d.wav"));
    panel->releaseRef();
    openPanel();
    gMissingPanelAnswer.clear();
    panel->resolve(PMissingFilesPanel::kLocateMode);
    EXPECT_EQ(gMissingPanelStart, temp.at("new"));
}

TEST_F(MissingFilesPanelTest, ACandidateThatCannotBeUsedShowsItsErrorAndChangesNothing)
{
    struct Case
    {
        const char* what;
        bool stubborn;
        bool candidatePresent;
        const char* alert;
    };
    const Case cases[] = {{"does not open", false, false, "Error: Can not open file!"},
                          {"refused by the medium", true, true, "Error: Invalid or unsupported file!"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        if (panel) panel->releaseRef();
        panel = nullptr;
        gMissingPanelAlerts.clear();
        PAudioClip* gone = clip(temp.at("old/take.wav"), c.stubborn ? new MissingPanelStubbornClip : nullptr);
        openPanel();
        gMissingPanelAnswer = c.candidatePresent ? present("elsewhere/take.wav") : temp.at("nowhere/take.wav");
        panel->resolve(PMissingFilesPanel::kLocateMode);
        ASSERT_EQ(gMissingPanelAlerts.size(), 1u);
        EXPECT_EQ(gMissingPanelAlerts[0], c.alert);
        EXPECT_EQ(panel->countMissing(), 1);
        EXPECT_FALSE(panel->isClosed());
        EXPECT_EQ(nativeOf(gone), temp.at("old/take.wav"));
    }
}

TEST_F(MissingFilesPanelTest, AFolderSearchShowsItsProgressOnlyAboveThirtyMissingFiles)
{
    for (const int32 count : {30, 31})
    {
        SCOPED_TRACE(count);
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        if (panel) panel->releaseRef();
        panel = nullptr;
        bool shown = false;
        const std::string folder = "found " + std::to_string(count);
        for (int32 i = 0; i < count; ++i)
        {
            const std::string name = "take " + std::to_string(i) + ".wav";
            clip(temp.at("old/" + name), new MissingPanelWatchedClip(shown));
            present(folder + "/" + name);
        }
        openPanel();
        gMissingPanelAnswer = temp.at(folder);
        gMissingPanelAnswerIsFolder = true;
        gMissingPanelPrompts.clear();
        panel->resolve(PMissingFilesPanel::kFolderMode);
        EXPECT_EQ(gMissingPanelPrompts, std::vector<std::string>{"Select folder with file: take 0.wav"});
        EXPECT_EQ(panel->countMissing(), 0);
        EXPECT_TRUE(panel->isClosed());
        EXPECT_EQ(shown, count > PMissingFilesPanel::kQuietMatchCount);
        EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr) << "no dialog is left open";
    }
}

TEST_F(MissingFilesPanelTest, CheckingFilesWithNothingMissingSaysSoAndTheMappersFindMovedFiles)
{
    clip(present("here.wav"));
    EXPECT_TRUE(pool->checkFiles(true, true));
    EXPECT_EQ(gMissingPanelAlerts, std::vector<std::string>{"No file is missing!"});

    gMissingPanelAlerts.clear();
    PAudioClip* moved = clip(temp.at("old/take.wav"));
    present("new/take.wav");
    pool->addPathMapper(new FNPathMapper(FNPath::fromNative(temp.at("old/take.wav"), FPath::kFile),
                                         FNPath::fromNative(temp.at("new/take.wav"), FPath::kFile)));
    EXPECT_TRUE(pool->checkFiles(true, true)) << "found without the panel";
    EXPECT_EQ(nativeOf(moved), temp.at("new/take.wav"));
    EXPECT_TRUE(gMissingPanelAlerts.empty());
}

// A push switch's press reaches the panel as a change to its maximum and
// back, or as the return alone: either way "Locate" asks once.
TEST_F(MissingFilesPanelTest, APressOfLocateAsksForTheFileOnceWhicheverNoticesItSends)
{
    clip(temp.at("old/take.wav"));
    openPanel();
    struct Case
    {
        const char* what;
        std::vector<int32> notices;
    };
    const Case cases[] = {{"up and back", {1, 0}}, {"back only", {0}}, {"up only", {1}}, {"up and back again", {1, 0}}};
    std::size_t asked = 0;
    auto* button = new UValue; // the switch's value, heard as the panel hears it
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const int32 notice : c.notices)
        {
            button->setValue(notice);
            panel->valueChanged(PMissingFilesPanel::kLocate, button);
        }
        EXPECT_EQ(gMissingPanelPrompts.size(), ++asked);
    }
    button->releaseRef();
    EXPECT_EQ(panel->countMissing(), 1) << "nothing was chosen";
}

// The media browser's file operations on a temporary folder tree: the Trash
// in a temporary XDG data home, two volumes from a fake mount table, the
// program skin's three dialog templates, and the user played by the modal
// dialogs' runner, the text prompt's runner and an alert presenter.

#include "media/browser/mediafileoperations.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/skin/uiwizard.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace WzMedia;

namespace
{

// What one dialog showed.
struct FileOpsShown
{
    std::string templateName; // the standard dialogs' only
    std::vector<std::string> buttons;
    std::string text;
    std::vector<std::string> list1;
    std::vector<std::string> list2;
};

// Walks the view tree depth first and picks values by tag, not by position, so the layout of a
// template does not matter. A null view adds nothing, and a later text value replaces an earlier
// one.
void fileOpsCollect(UView* view, FileOpsShown& shown)
{
    if (!view) return;
    if (auto* control = dynamic_cast<UControl*>(view))
        if (UValue* value = control->getValue())
        {
            if (value->getTag() == FileOperationsDialog::kText)
            {
                Veltraxon::String text;
                value->toString(text);
                shown.text = utf8Of(text);
            }
            auto* list = dynamic_cast<UStringListValue*>(value);
            // Both the type and the tag must match, so other string lists in the dialog are
            // ignored.
            if (list && (value->getTag() == FileOperationsDialog::kPathList1 ||
                         value->getTag() == FileOperationsDialog::kPathList2))
            {
                auto& into = value->getTag() == FileOperationsDialog::kPathList1 ? shown.list1 : shown.list2;
                // Emptied before filling, so two controls that share a list do not make its paths
                // appear twice.
                into.clear();
                for (int32 i = 0; i < list->count(); ++i)
                    into.push_back(utf8Of(Veltraxon::String(list->getString(i))));
            }
        }
    for (int32 i = 0; i < view->countSubViews(); ++i)
        fileOpsCollect(view->getSubView(i), shown);
}

// Kept outside the fixture because the presenter is a plain function, which cannot capture a test
// object. SetUp empties it for each test.
std::vector<std::string> fileOpsAlerts;
int32 fileOpsRecordAlert(const FAlertRequest& request)
{
    // An alert without text is still recorded, as an empty entry, so the number of alerts stays
    // right.
    fileOpsAlerts.push_back(utf8Of(Veltraxon::String(request.text ? request.text : u"")));
    return 1;
}

// The program skin's templates of these dialogs, as the program has them.
std::string fileOpsSkinTemplates()
{
    // If the skin cannot be read, the text stays empty, no template is found, and the assertion in
    // SetUp reports it.
    std::ifstream file(std::string(QUIVRA_ORLIN_TEST_DATA) + "/../../../../tessel/program/skin.xml");
    std::stringstream whole;
    whole << file.rdbuf();
    const std::string skin = whole.str();
    std::string templates;
    for (const char* name : {"FileOperationsDialog", "FileOperationsDialog1", "FileOperationsDialog2"})
    {
        // The closing quote belongs to the search text; without it \"FileOperationsDialog\" would
        // also match the longer names that end in 1 and 2.
        const size_t at = skin.find(std::string("<template name=\"") + name + "\"");
        if (at == std::string::npos) continue;
        const size_t end = skin.find("</template>", at);
        // The closing tag is 11 characters long, so end + 11 - at covers the template from its
        // opening tag through its closing one.
        templates += skin.substr(at, end + 11 - at);
    }
    return templates;
}

class MediaFileOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One is created only when the process has none; otherwise the pointer stays null and
        // TearDown leaves the existing file system alone.
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        kept.ownership = 2;
        const std::string templates = fileOpsSkinTemplates();
        ASSERT_NE(templates.find("FileOperationsDialog2"), std::string::npos);
        UIWizard::instance()->parseText(("<skin><templates>" + templates + "</templates></skin>").c_str());
        fileOpsAlerts.clear();
        // The presenter and the runner are process-wide, so the earlier ones are kept here and put
        // back in TearDown.
        keptPresenter = UAlert::setPresenter(&fileOpsRecordAlert);
        // Stands in for the modal loop: each dialog is recorded, answered at once from the list of
        // answers, and left without waiting for events.
        keptRunner = UModalDialog::setRunner(
            [this](UModalDialog& dialog)
            {
                FileOpsShown seen;
                if (auto* standard = dynamic_cast<UStandardDialog*>(&dialog))
                {
                    seen.templateName = standard->getTemplateName();
                    fileOpsCollect(standard->getContent(), seen);
                    shown.push_back(seen);
                    if (onShown) onShown(shown.back());
                    // A standard dialog knows just two outcomes: 1, or no answer left, presses OK,
                    // and any other number closes it as a cancel.
                    if (answers.empty() || answers.front() == 1)
                        standard->pressOk();
                    else
                        standard->close();
                    if (!answers.empty()) answers.erase(answers.begin());
                    return 0;
                }
                auto* alert = dynamic_cast<UAlert*>(&dialog);
                // A modal dialog of another kind is neither recorded nor answered, so it uses up
                // no entry of the list.
                if (!alert) return 0;
                // Texts are counted from 0 while the answers count buttons from 1: answer 2
                // presses the button whose text has index 1. Missing buttons give no text and are
                // left out.
                for (int32 i = 0; i < 3; ++i)
                    if (const char16* text = alert->getButtonText(i))
                        seen.buttons.push_back(utf8Of(Veltraxon::String(text)));
                fileOpsCollect(alert, seen);
                shown.push_back(seen);
                if (onShown) onShown(shown.back());
                const int32 press = answers.empty() ? 1 : answers.front();
                if (!answers.empty()) answers.erase(answers.begin());
                if (UControl* button = alert->getButton(press))
                {
                    // Setting the value to 1 and back to 0 imitates a mouse press and its release
                    // on the button.
                    button->getValue()->setValue(1);
                    button->getValue()->setValue(0);
                }
                else
                {
                    // A number that names no button closes the alert without a choice.
                    alert->close();
                }
                return 0;
            });
    }
    void TearDown() override
    {
        UModalDialog::setRunner(std::move(keptRunner));
        UAlert::setPresenter(keptPresenter);
        UCommonDialog::setTextRunner(nullptr);
        Platform::setVolumeSources("", "");
        // The paths are dropped before the file system that the test may have created is released.
        kept.removeAll();
        if (ownFiles) ownFiles->releaseRef();
    }

    std::string at(const std::string& relative) const { return folder.at(relative); }
    void write(const std::string& relative, const std::string& bytes)
    {
        // Missing parent folders are created first. The assertion leaves only this helper when it
        // fails, so the test itself would go on.
        std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
        ASSERT_TRUE(QuivraTesting::writeFile(at(relative), bytes));
    }
    void makeFolder(const std::string& relative) { std::filesystem::create_directories(at(relative)); }
    bool onDisk(const std::string& relative) const { return std::filesystem::exists(at(relative)); }
    // A path object the test's list keeps.
    FNPath* path(const std::string& relative, int16 kind = FPath::kFile)
    {
        // The list takes its own reference and the creator's is released, so the returned pointer
        // stays good until TearDown empties the list. Callers must not release it.
        auto* made = new FNPath(FNPath::fromNative(at(relative), kind));
        kept.add(made);
        made->release();
        return made;
    }
    // Two volumes: the temporary folder's "other" folder is a mount of its
    // own, the rest lies on the root's.
    void twoVolumes()
    {
        makeFolder("other");
        // The lines follow Linux's mountinfo layout. The root is mount 20 on device 8:1; the
        // \"other\" folder is mount 40, with 20 as its parent, on device 8:17. Paths below it thus
        // count as a second volume though the same disk holds both.
        const std::string table = "20 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                  "40 20 8:17 / " +
                                  at("other") + " rw,relatime - ext4 /dev/sdb1 rw\n";
        write("mountinfo", table);
        Platform::setVolumeSources(at("mountinfo"), at("sys"));
    }

    QuivraTesting::TempFolder folder{"mediafileops"};
    // Declared after the temporary folder, since its path comes from there and members are
    // initialised in the order of declaration.
    QuivraTesting::ScopedXdgFolders xdg{folder.at("xdg")};
    FNFileSystem* ownFiles = nullptr;
    CmLinkedList kept{};
    std::vector<FileOpsShown> shown;
    // The buttons (alerts) or 1 OK / 0 cancel (standard dialogs) to press in
    // turn; 1 once they run out.
    std::vector<int32> answers;
    std::function<void(FileOpsShown&)> onShown;
    FAlertHost::Presenter keptPresenter = nullptr;
    UModalDialog::Runner keptRunner;
};

TEST_F(MediaFileOperationsTest, DescriptionsOfASelectionAndTheLongPathList)
{
    makeFolder("Loops");
    write("a.wav", "a");
    write("b.wav", "b");
    struct Case
    {
        std::vector<std::pair<std::string, int16>> paths;
        std::string expected;
    };
    const Case cases[] = {
        {{{"Loops", FPath::kFile}}, "this folder"}, // found on disk though the path did not say
        {{{"a.wav", FPath::kFile}}, "this file"},
        {{}, "this file"},
        {{{"a.wav", FPath::kFile}, {"b.wav", FPath::kFile}}, "these files/folders"},
        {{{"Loops", FPath::kFolder}, {"a.wav", FPath::kFile}}, "these files/folders"},
    };
    for (const Case& each : cases)
    {
        // This list borrows its paths, which the fixture's list keeps, and is emptied at the end
        // of each round.
        CmLinkedList list;
        for (const auto& [name, kind] : each.paths)
            list.add(path(name, kind));
        EXPECT_EQ(utf8Of(Veltraxon::String(describeSelection(list))), each.expected) << each.expected;
        list.removeAll();
    }

    CmLinkedList many;
    std::string expected;
    // Of the 25 paths only take1.wav to take20.wav are written out; the dots and the total stand
    // for the other five.
    for (int i = 1; i <= 25; ++i)
    {
        const std::string name = "take" + std::to_string(i) + ".wav";
        many.add(path(name));
        if (i <= 20) expected += at(name) + "\n";
    }
    expected += "...\n (25 files)";
    Veltraxon::String text;
    appendPathList(text, many);
    EXPECT_EQ(utf8Of(text), expected);
    many.removeAll();
}

TEST_F(MediaFileOperationsTest, TheVolumeDecidesWhatIsProposedAndTheSecondButtonDoesTheOther)
{
    twoVolumes();
    struct Case
    {
        bool otherVolume;
        int32 press;
        const char* first;
        bool copied;
    };
    // The destination is the same in all four rows; the source's volume changes. One volume
    // proposes Move and two propose Copy, and button 2 does the opposite of the proposal.
    const Case cases[] = {
        {false, 1, "Move", false},
        {false, 2, "Move", true},
        {true, 1, "Copy", true},
        {true, 2, "Copy", false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(std::string(each.first) + " press " + std::to_string(each.press));
        // Removed in each round, because a take.wav left by the round before would be a name clash
        // and change the result.
        std::filesystem::remove_all(at("other/dest"));
        // The destination lies under \"other\", so a source under \"other\" shares its volume and
        // one under \"src\" does not.
        const std::string source = each.otherVolume ? "src/take.wav" : "other/src/take.wav";
        write(source, "take");
        const std::string destination = "other/dest";
        makeFolder(destination);
        shown.clear();
        answers = {each.press};

        FileTransfer transfer(path(destination, FPath::kFolder), FileTransfer::kUndecided);
        ASSERT_NE(transfer.getDestinationVolume(), nullptr);
        transfer.addSource(path(source));
        // Adding a source from another volume already settles the mode as copy. On the same volume
        // it stays undecided, although the dialog then proposes Move.
        EXPECT_EQ(transfer.getMode(), each.otherVolume ? FileTransfer::kCopy : FileTransfer::kUndecided);
        transfer.run();

        // Exactly one dialog means that the question was asked and no list of failures followed.
        ASSERT_EQ(shown.size(), 1u);
        const std::string second = std::string(each.first) == "Move" ? "Copy" : "Move";
        EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{each.first, second, "Cancel"}));
        EXPECT_EQ(shown[0].text,
                  std::string("Do you want to ") + (each.otherVolume ? "copy" : "move") + " this file into:");
        EXPECT_EQ(shown[0].list1, (std::vector<std::string>{at(destination)}));
        EXPECT_EQ(shown[0].list2, (std::vector<std::string>{at(source)}));
        EXPECT_EQ(QuivraTesting::readFile(at(destination + "/take.wav")), "take");
        // The file must be at the destination in every case; whether the source is still there is
        // what tells a copy from a move.
        EXPECT_EQ(onDisk(source), each.copied);
        // After the run the mode is what the user chose: with Copy proposed and button 2 pressed
        // it ends as a move.
        EXPECT_EQ(transfer.getMode(), each.copied ? FileTransfer::kCopy : FileTransfer::kMove);
    }
}

TEST(FileOperationsVolumes, TwoRecordsNameOneVolumeOnlyWhenBothTextsAgreeIgnoringCase)
{
    struct Case
    {
        const char16* source;
        const char16* device;
        bool same;
    };
    // Each row is compared with /dev/sda1 on 8:1. Case does not matter, but one differing text is
    // enough to make the volumes different, and a shared beginning such as /dev/sda does not
    // count.
    const Case cases[] = {
        {u"/dev/sda1", u"8:1", true},   {u"/DEV/SDA1", u"8:1", true}, {u"/dev/sdb1", u"8:1", false},
        {u"/dev/sda1", u"8:17", false}, {u"/dev/sda", u"8:1", false},
    };
    const FVolumeRecord first(u"/dev/sda1", u"8:1");
    for (const Case& each : cases)
    {
        const FVolumeRecord second(each.source, each.device);
        EXPECT_EQ(FVolumeRecord::sameVolume(&first, &second), each.same)
            << utf8Of(Veltraxon::String(each.source));
        // The member form is asked from the other side, so both forms have to agree whichever
        // record comes first.
        EXPECT_EQ(second.isEqual(&first), each.same);
    }
    EXPECT_FALSE(FVolumeRecord::sameVolume(&first, nullptr));
    // Two missing records are not one volume either, so an unknown volume never equals another
    // unknown one.
    EXPECT_FALSE(FVolumeRecord::sameVolume(nullptr, nullptr));
}

TEST_F(MediaFileOperationsTest, CancelledContentArchiveAndEmptyTransfersTouchNothing)
{
    write("src/take.wav", "take");
    makeFolder("dest");
    {
        // Button 3 is Cancel, behind the two that transfer.
        answers = {3};
        FileTransfer transfer(path("dest", FPath::kFolder), FileTransfer::kMove);
        transfer.addSource(path("src/take.wav"));
        transfer.run();
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_TRUE(onDisk("src/take.wav"));
        EXPECT_FALSE(onDisk("dest/take.wav"));
    }
    shown.clear();
    {
        // Paths with these content schemes are refused when they are added, so the list of sources
        // stays empty and the run ends without asking.
        FileTransfer transfer(path("dest", FPath::kFolder), FileTransfer::kCopy);
        for (const char16* url : {u"qebsound://Library/Sounds/a.wav", u"tonvale://Old/b.wav"})
        {
            auto* inside = new FPath(url, FPath::kFile);
            transfer.addSource(inside);
            inside->release();
        }
        EXPECT_TRUE(transfer.getSources().isEmpty());
        transfer.run();
        EXPECT_TRUE(shown.empty());
    }
}

TEST_F(MediaFileOperationsTest, FailuresAreListedOnceAfterEveryPathWasTried)
{
    write("src/clash.wav", "mine");
    write("dest/clash.wav", "theirs");
    write("src/fine.wav", "fine");
    makeFolder("src/Folder/inner");
    write("src/Folder/inner/deep.wav", "deep");
    write("src/gone.wav", "gone");
    // Two transfers share this test. This one gets its sources further down, after the other has
    // moved fine.wav.
    FileTransfer transfer(path("dest", FPath::kFolder), FileTransfer::kMove);
    // A folder moved below itself, a name taken at the target, one that goes
    // well and one that vanished before the run (passed over, not listed).
    FileTransfer into(path("src/Folder/inner", FPath::kFolder), FileTransfer::kMove);
    // The folder would land inside its own subfolder, which cannot be done. It is added first, so
    // the file behind it shows that a failure does not stop the rest.
    into.addSource(path("src/Folder", FPath::kFolder));
    into.addSource(path("src/fine.wav"));
    into.run();
    // The first dialog is the question and the second the list of failures, whose only button is
    // pressed because no answers are queued.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "These file(s) or folder(s) could not be moved into:");
    EXPECT_EQ(shown[1].list1, (std::vector<std::string>{at("src/Folder/inner")}));
    EXPECT_EQ(shown[1].list2, (std::vector<std::string>{at("src/Folder")}));
    EXPECT_EQ(shown[1].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_TRUE(onDisk("src/Folder/inner/deep.wav"));
    EXPECT_TRUE(onDisk("src/Folder/inner/fine.wav"));

    shown.clear();
    transfer.addSource(path("src/clash.wav"));
    transfer.addSource(path("src/gone.wav"));
    // The file is taken from where the first transfer put it.
    transfer.addSource(path("src/Folder/inner/fine.wav"));
    // Deleted after it was added, so the transfer meets a source that existed when it was chosen
    // but is gone when it runs.
    std::filesystem::remove(at("src/gone.wav"));
    transfer.run();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Do you want to move these files/folders into:");
    // Of three sources only the clash is listed: the vanished file is passed over, and the third
    // one moved.
    EXPECT_EQ(shown[1].list2, (std::vector<std::string>{at("src/clash.wav")}));
    // A move neither overwrites the file at the target nor picks a free name for its own, so both
    // files keep their content.
    EXPECT_EQ(QuivraTesting::readFile(at("dest/clash.wav")), "theirs");
    EXPECT_EQ(QuivraTesting::readFile(at("src/clash.wav")), "mine");
    EXPECT_EQ(QuivraTesting::readFile(at("dest/fine.wav")), "fine");
}

TEST_F(MediaFileOperationsTest, CopiesOfFoldersCarryTheirTreeAndFilesGetAFreeName)
{
    write("src/Kit/kick.wav", "kick");
    write("src/Kit/More/snare.wav", "snare");
    makeFolder("src/Kit/Empty");
    write("src/take.wav", "take");
    write("dest/take.wav", "older");
    // The link points back at the folder being copied, so a copy that followed it would descend
    // without end.
    std::filesystem::create_directory_symlink(at("src/Kit"), at("src/Kit/More/loop"));
    FileTransfer transfer(path("dest", FPath::kFolder), FileTransfer::kCopy);
    transfer.addSource(path("src/Kit", FPath::kFolder));
    transfer.addSource(path("src/take.wav"));
    transfer.run();
    // Only the question appears: leaving out the link is not reported as a failure.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(QuivraTesting::readFile(at("dest/Kit/kick.wav")), "kick");
    EXPECT_EQ(QuivraTesting::readFile(at("dest/Kit/More/snare.wav")), "snare");
    EXPECT_TRUE(std::filesystem::is_directory(at("dest/Kit/Empty")));
    // The existence check follows links, and the link's target is still there after a copy, so a
    // link carried over would be noticed here.
    EXPECT_FALSE(onDisk("dest/Kit/More/loop"));
    EXPECT_EQ(QuivraTesting::readFile(at("dest/take.wav")), "older");
    // The existing take.wav is kept and the copy becomes take-01.wav, where a move would have
    // failed.
    EXPECT_EQ(QuivraTesting::readFile(at("dest/take-01.wav")), "take");
    EXPECT_TRUE(onDisk("src/Kit/kick.wav"));
}

TEST_F(MediaFileOperationsTest, TheTrashQuestionNamesWhatGoesAndRefusedPathsStay)
{
    makeFolder("Loops");
    write("Loops/a.wav", "a");
    write("one.wav", "1");
    write("two.wav", "2");
    {
        CmLinkedList removed;
        removed.ownership = 2;
        // With no answers queued the dialog is accepted with OK.
        EXPECT_TRUE(deletePath(path("Loops", FPath::kFolder)));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].templateName, "FileOperationsDialog1");
        EXPECT_EQ(shown[0].text, "Do you want to move this folder to the Operating System Trash?");
        EXPECT_EQ(shown[0].list1, (std::vector<std::string>{at("Loops")}));
        EXPECT_FALSE(onDisk("Loops"));
        // The trash lies in the temporary data home, so the user's own is untouched. The content
        // goes below files, and a matching .trashinfo below info records where it came from.
        EXPECT_EQ(QuivraTesting::readFile(at("xdg/XDG_DATA_HOME/Trash/files/Loops/a.wav")), "a");
        const std::string info = QuivraTesting::readFile(at("xdg/XDG_DATA_HOME/Trash/info/Loops.trashinfo"));
        EXPECT_NE(info.find("Path=" + at("Loops")), std::string::npos) << info;
    }
    shown.clear();
    {
        // The one queued answer cancels this question; the second call below finds no answer left
        // and is accepted.
        answers = {0};
        CmLinkedList two;
        two.add(path("one.wav"));
        two.add(path("two.wav"));
        EXPECT_FALSE(deletePaths(two, nullptr));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].templateName, "FileOperationsDialog2");
        EXPECT_EQ(shown[0].text, "Do you want to move these files/folders to the Operating System Trash?");
        EXPECT_EQ(shown[0].list1, (std::vector<std::string>{at("one.wav"), at("two.wav")}));
        EXPECT_TRUE(onDisk("one.wav"));

        // A trash that cannot be made (its place is taken by a file: a
        // read-only folder would not stop a test run as root): every path
        // stays on disk and is listed once.
        shown.clear();
        // The trash folder left by the first part has to go before a file can take its name.
        std::filesystem::remove_all(at("xdg/XDG_DATA_HOME/Trash"));
        write("xdg/XDG_DATA_HOME/Trash", "no folder");
        CmLinkedList removed;
        removed.ownership = 2;
        // The result is true although nothing was deleted: it tells that the user agreed, while
        // the list of removed paths, still empty, tells what really went.
        EXPECT_TRUE(deletePaths(two, &removed));
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].text, "These file(s) or folder(s) could not be deleted from disk:");
        EXPECT_EQ(shown[1].list1, (std::vector<std::string>{at("one.wav"), at("two.wav")}));
        EXPECT_TRUE(removed.isEmpty());
        EXPECT_EQ(QuivraTesting::readFile(at("one.wav")), "1");
        EXPECT_EQ(QuivraTesting::readFile(at("two.wav")), "2");
        two.removeAll();
    }
    // With no paths the answer is false, the same as for a cancelled question.
    EXPECT_FALSE(deletePaths(CmLinkedList(), nullptr));
}

TEST_F(MediaFileOperationsTest, RenamesAskForANameAndRefuseWhatIsNoSingleName)
{
    write("take.wav", "take");
    write("taken.wav", "other");
    std::vector<std::string> proposed;
    std::string typed;
    // Plays the prompt: it notes the title and the proposed name, then cancels on the marker text
    // or hands back what the test typed.
    UCommonDialog::setTextRunner(
        [&](const char16* title, const char16*, const char16* initial, Veltraxon::String& out)
        {
            proposed.push_back(utf8Of(Veltraxon::String(title)) + ":" + utf8Of(Veltraxon::String(initial)));
            if (typed == "<cancel>") return false;
            out = Veltraxon::String(typed.c_str());
            return true;
        });
    // An empty name asks, proposing the current one; clearing it changes nothing.
    typed = "";
    EXPECT_FALSE(renamePath(path("take.wav"), u""));
    typed = "<cancel>";
    // A null name asks just as an empty one does, and cancelling is no failure, so no alert
    // follows.
    EXPECT_FALSE(renamePath(path("take.wav"), nullptr));
    EXPECT_EQ(proposed, (std::vector<std::string>{"Rename:take.wav", "Rename:take.wav"}));
    EXPECT_TRUE(fileOpsAlerts.empty());
    EXPECT_TRUE(onDisk("take.wav"));

    typed = "asked.wav";
    FNPath* asked = path("take.wav");
    EXPECT_TRUE(renamePath(asked, nullptr));
    EXPECT_EQ(QuivraTesting::readFile(at("asked.wav")), "take");
    // The path object is changed along with the file, so whoever holds it goes on with the new
    // name.
    EXPECT_EQ(utf8Of(asked->getName()), "asked.wav");

    struct Case
    {
        const char16* name;
        bool renamed;
    };
    // The refused names are one that is taken, the two dot names and one with a folder in it. The
    // accepted one has to be last, since the refusals look for the file as asked.wav.
    const Case cases[] = {
        {u"taken.wav", false}, {u".", false}, {u"..", false}, {u"sub/x.wav", false}, {u"final.wav", true},
    };
    for (const Case& each : cases)
    {
        fileOpsAlerts.clear();
        FNPath* file = path(onDisk("asked.wav") ? "asked.wav" : "final.wav");
        EXPECT_EQ(renamePath(file, each.name), each.renamed);
        if (each.renamed)
        {
            EXPECT_TRUE(fileOpsAlerts.empty());
            continue;
        }
        // The alert names the path as it still is, not the name that was refused.
        EXPECT_EQ(fileOpsAlerts, (std::vector<std::string>{at("asked.wav") + "\ncould not be renamed."}));
        EXPECT_EQ(QuivraTesting::readFile(at("asked.wav")), "take");
        EXPECT_EQ(QuivraTesting::readFile(at("taken.wav")), "other");
    }
    EXPECT_EQ(QuivraTesting::readFile(at("final.wav")), "take");
    // A path that is not there alerts without asking.
    fileOpsAlerts.clear();
    proposed.clear();
    EXPECT_FALSE(renamePath(path("missing.wav"), nullptr));
    // An empty list of proposals proves that the missing file was noticed before the user was
    // asked.
    EXPECT_TRUE(proposed.empty());
    EXPECT_EQ(fileOpsAlerts, (std::vector<std::string>{at("missing.wav") + "\ncould not be renamed."}));
}

TEST_F(MediaFileOperationsTest, ANewFolderGetsAFreeNameFromThePrompt)
{
    // The default name is already taken here, so the prompt has to propose New Folder-01.
    makeFolder("Lib/New Folder");
    std::vector<std::string> proposed;
    std::string typed;
    UCommonDialog::setTextRunner(
        [&](const char16* title, const char16*, const char16* initial, Veltraxon::String& out)
        {
            proposed.push_back(utf8Of(Veltraxon::String(title)) + ":" + utf8Of(Veltraxon::String(initial)));
            if (typed == "<cancel>") return false;
            out = Veltraxon::String(typed.c_str());
            return true;
        });
    struct Case
    {
        std::string typed;
        bool made;
        std::string where;
    };
    // The order matters: the first Drums makes the folder, so the second gets Drums-01. A cancel,
    // an empty name, the parent's name and a name with a slash make nothing.
    const Case cases[] = {
        {"<cancel>", false, ""},
        {"Drums", true, "Lib/Drums"},
        {"Drums", true, "Lib/Drums-01"},
        {"", false, ""},
        {"..", false, ""},
        {"a/b", false, ""},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.typed);
        typed = each.typed;
        proposed.clear();
        FNPath* created = nullptr;
        EXPECT_EQ(createNewFolder(path("Lib", FPath::kFolder), &created), each.made);
        // The proposal is the same in each round, because none of them creates New Folder-01.
        EXPECT_EQ(proposed, (std::vector<std::string>{"Create new folder:New Folder-01"}));
        // The folder comes back only when one was made, and then with a reference that the caller
        // has to release.
        ASSERT_EQ(created != nullptr, each.made);
        if (!created) continue;
        Veltraxon::String full;
        created->getFullPath(full);
        EXPECT_EQ(utf8Of(full), at(each.where));
        EXPECT_TRUE(std::filesystem::is_directory(at(each.where)));
        created->release();
    }
    EXPECT_FALSE(onDisk("a"));
    // A refused folder name fails silently, whereas a refused rename raises an alert.
    EXPECT_TRUE(fileOpsAlerts.empty());

    // The location tree's form answers the folder itself.
    typed = "Bass";
    // Here the result itself is the answer: the new folder, to be released by the caller, or null
    // after a cancel.
    FNPath* asked = askNewFolder(path("Lib", FPath::kFolder));
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(utf8Of(asked->getName()), "Bass");
    EXPECT_TRUE(std::filesystem::is_directory(at("Lib/Bass")));
    asked->release();
    typed = "<cancel>";
    EXPECT_EQ(askNewFolder(path("Lib", FPath::kFolder)), nullptr);
}

} // namespace

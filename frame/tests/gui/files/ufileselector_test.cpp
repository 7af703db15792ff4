// The file selector played through its runner: the type pop-up and the
// object filter, the messages to the added view, the sorted results, the
// replace question, the folder remembered per type code, the base seam and
// the start-up record.

#include "gui/files/ufileselector.h"
#include "gui/files/ufileselectordialog.h"

#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/urect.h"
#include "gui/views/uview.h"
#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

std::u16string selectorUtf16(const std::string& text)
{
    Veltraxon::String wide(text.c_str());
    wide.toWideString();
    return std::u16string(wide.text16() ? wide.text16() : u"");
}

std::string selectorUtf8(const FPath& path)
{
    Veltraxon::String text;
    path.getFullPath(text);
    return utf8Of(text);
}

// What the added view heard, one line a message: the type and, when the
// message carries one, the path's name or the type's name.
class SelectorAddedView : public UView
{
public:
    SelectorAddedView() : UView(URect(0, 0, 120, 40)) {}
    bool notify(FMessage& message) override
    {
        // Other messages are answered with false, so they count as not handled and leave no line
        // in the record.
        if (!message.isMessage("FileSelector")) return false;
        const char8* type = message.getString8("Type");
        std::string line = type ? type : "(none)";
        // Both objects are optional. A message with a path gives a line such as "OkClicked c.wav",
        // one without gives just "OkClicked", so the tests can tell the two apart.
        if (auto* path = message.getObject("SelectedPath"))
            line += " " + utf8Of(static_cast<FPath*>(path)->getName());
        if (auto* fileType = message.getObject("FileType"))
            line += " " + utf8Of(static_cast<FFileType*>(fileType)->getName());
        heard.push_back(line);
        return true;
    }
    std::vector<std::string> heard;
};

// The user the runner plays: a script run with the request, then the paths
// answered.
struct SelectorUser
{
    // Everything is static because the runner is installed as a plain function and has no object
    // to keep state in.
    static inline std::function<void(const UFileSelector::Request&)> script;
    static inline std::vector<std::string> choose;
    static inline std::vector<std::string> popup;
    static inline std::string startFolder;
    static inline std::string proposedName;
    static inline bool runningSeen = false;
    static inline bool waitCursorSeen = false;
    static inline int32 runs = 0;
    static inline bool sawSelector = false;

    // Called by the selector in place of a dialog. It first records what a dialog would show, then
    // lets the script act, and answers last, so the script's callbacks reach a selector that is
    // still in the middle of its run.
    static void run(const UFileSelector::Request& request, UFileSelector::Answer& answer)
    {
        ++runs;
        popup.clear();
        for (const auto& entry : request.popupEntries)
            popup.push_back(utf8Of(entry));
        // A request without a start folder is recorded as an empty string, which also wipes the
        // value of an earlier run.
        startFolder = request.startFolder ? selectorUtf8(*request.startFolder) : "";
        proposedName = utf8Of(request.proposedName);
        runningSeen = UFileSelector::isDialogRunning();
        waitCursorSeen = UController::instance().isWaitCursorShown();
        sawSelector = request.selector != nullptr;
        if (script) script(request);
        // The list is not emptied after use: every later selector in the same test gets the same
        // answer until the test changes it. An empty list plays a cancelled dialog.
        for (const auto& path : choose)
            answer.paths.add(new FNPath(selectorUtf16(path).c_str(), FPath::kFile));
    }
};

class FileSelectorTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        QuivraTesting::SettingsFolderTest::SetUp();
        previousRunner = UFileSelector::setRunner(&SelectorUser::run);
        // Statics outlive a test. A script left over from the previous one would also hold
        // references to local variables that no longer exist.
        SelectorUser::script = nullptr;
        SelectorUser::choose.clear();
        SelectorUser::runs = 0;
        previousPresenter = FAlertHost::setPresenter(&recordAlert);
        alerts.clear();
        wave = new FFileType(u"Wave", u"WAVE", u"wav");
        aiff = new FFileType(u"AIFF", u"AIFF", u"aif");
        // The array then gives back a reference for each entry it drops, which is why useTypes
        // takes one before adding.
        types.ownership = 1;
        UFileSelector::noReplaceQuestion = false;
    }
    void TearDown() override
    {
        UFileSelector::noReplaceQuestion = false;
        // The list lets go of its references first; after that the two releases below give back
        // the ones from SetUp.
        types.removeAll();
        wave->releaseRef();
        aiff->releaseRef();
        FAlertHost::setPresenter(previousPresenter);
        UFileSelector::setRunner(previousRunner);
        QuivraTesting::SettingsFolderTest::TearDown();
    }

    static int32 recordAlert(const FAlertRequest& request)
    {
        // Text and buttons go into one line, such as "Do you want to replace take.wav?
        // [Replace|Cancel]", so a single comparison covers the whole question. A missing button
        // becomes an empty text.
        alerts.push_back(utf8Of(Veltraxon::String(request.text)) + " [" +
                         utf8Of(Veltraxon::String(request.button1 ? request.button1 : u"")) + "|" +
                         utf8Of(Veltraxon::String(request.button2 ? request.button2 : u"")) + "]");
        return answerIndex;
    }

    // Replaces the whole list, so a test can call it again between two selectors to change the
    // types on offer.
    void useTypes(std::initializer_list<FFileType*> list)
    {
        types.removeAll();
        for (FFileType* type : list)
        {
            type->retain();
            types.add(type);
        }
    }

    // The name may contain a folder, as in "F/take.wav"; the folder is made first. The full path
    // comes back, ready to be used as an answer.
    std::string file(const std::string& name)
    {
        const std::string path = temp.at(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        QuivraTesting::writeFile(path, "x");
        return path;
    }

    static inline std::vector<std::string> alerts;
    UFileSelector::Runner previousRunner = nullptr;
    FAlertHost::Presenter previousPresenter = nullptr;
    FFileType* wave = nullptr;
    FFileType* aiff = nullptr;
    CmArray types;
};

bool selectorShows(const UFileSelector& selector, const char* name, int16 kind = FPath::kFile)
{
    // The folder /x need not exist: the filter goes by the name's extension and by the kind passed
    // in, not by what is on disk.
    return selector.filterEntry(FNPath(selectorUtf16(std::string("/x/") + name).c_str(), kind));
}

} // namespace

TEST_F(FileSelectorTest, OneTypeHasNoPopUpAndFiltersByIt)
{
    useTypes({wave});
    // The filter is asked while the dialog runs, and the answers are checked after it has ended.
    bool wav = false, aif = false, folder = false, unknown = false;
    SelectorUser::script = [&](const UFileSelector::Request& request)
    {
        wav = selectorShows(*request.selector, "a.wav");
        aif = selectorShows(*request.selector, "a.aif");
        folder = selectorShows(*request.selector, "Sub", FPath::kFolder);
        unknown = selectorShows(*request.selector, "noextension");
    };
    UFileSelector selector(UFileSelector::kOpenFile, u"Open", &types, 0, nullptr);
    // The user answers no path here, so the run counts as cancelled and returns 0 results.
    EXPECT_EQ(selector.run(), 0);
    EXPECT_TRUE(SelectorUser::popup.empty());
    EXPECT_TRUE(wav);
    EXPECT_FALSE(aif);
    EXPECT_TRUE(folder) << "folders are always listed";
    EXPECT_TRUE(unknown) << "a file whose type cannot be read is shown";
}

TEST_F(FileSelectorTest, TwoTypesOfferAllReadableDocumentsFirst)
{
    auto* nameless = new FFileType(0x54455854); // a code and no texts
    useTypes({wave, aiff, nameless});
    // The list took its own reference in useTypes, so the test can drop the one it got from new.
    nameless->releaseRef();
    std::vector<std::string> steps;
    SelectorUser::script = [&](const UFileSelector::Request& request)
    {
        UFileSelector& s = *request.selector;
        // The start type has index 1, and the entry for all documents stands before the types: 1 +
        // 1 = 2.
        EXPECT_EQ(request.popupSelection, 2) << "the start type's entry";
        // Each step is a row of digits, 1 for shown and 0 for hidden, in the order wav, aif and,
        // where asked, txt. With AIFF as the start type the first row is "01".
        steps.push_back(std::to_string(selectorShows(s, "a.wav")) +
                        std::to_string(selectorShows(s, "a.aif")));
        s.onPopupChoice(0); // all readable documents
        // The choice changes the type code but not the current type. The filter now passes both
        // listed types and still hides a.txt, which gives "110".
        EXPECT_EQ(s.getTypeCode(), UFileSelector::kAllTypesOfTheList);
        EXPECT_EQ(s.getCurrentType(), aiff) << "the current type stays";
        steps.push_back(std::to_string(selectorShows(s, "a.wav")) +
                        std::to_string(selectorShows(s, "a.aif")) +
                        std::to_string(selectorShows(s, "a.txt")));
        s.onPopupChoice(1); // entry n: type n - 1
        EXPECT_EQ(s.getCurrentType(), wave);
        steps.push_back(std::to_string(selectorShows(s, "a.wav")) +
                        std::to_string(selectorShows(s, "a.aif")));
    };
    UFileSelector selector(UFileSelector::kOpenFile, u"Open", &types, 1, nullptr);
    selector.run();
    EXPECT_EQ(SelectorUser::popup, (std::vector<std::string>{"All Readable Documents", "Wave", "AIFF"}))
        << "a type without a name or extensions gets no entry";
    EXPECT_EQ(steps, (std::vector<std::string>{"01", "110", "10"}));

    // A type without an entry shifts none of the others: the entry after
    // "Wave" is still "AIFF".
    auto* between = new FFileType(0x54455854);
    // The type without an entry now sits in the middle, so AIFF has index 2 in the list but is the
    // second type in the pop-up. Taking entry 2 as list index 2 - 1 = 1 would pick the type that
    // was skipped.
    useTypes({wave, between, aiff});
    between->releaseRef();
    SelectorUser::script = [&](const UFileSelector::Request& request)
    {
        EXPECT_EQ(request.popupSelection, 1) << "the start type Wave";
        request.selector->onPopupChoice(2);
        EXPECT_EQ(request.selector->getCurrentType(), aiff);
    };
    UFileSelector gap(UFileSelector::kOpenFile, u"Open", &types, 0, nullptr);
    gap.run();
    EXPECT_EQ(SelectorUser::popup, (std::vector<std::string>{"All Readable Documents", "Wave", "AIFF"}));

    // The save dialog: entry n is type n.
    useTypes({wave, aiff});
    // Saving needs one definite type, so the entry for all documents is missing and the numbers
    // are not shifted: entry 1 is AIFF at index 1.
    SelectorUser::script = [&](const UFileSelector::Request& request)
    {
        request.selector->onPopupChoice(1);
        EXPECT_EQ(request.selector->getCurrentType(), aiff);
    };
    UFileSelector save(UFileSelector::kSaveFile, u"Save", &types, 0, nullptr);
    save.run();
    EXPECT_EQ(SelectorUser::popup, (std::vector<std::string>{"Wave", "AIFF"}));
}

TEST_F(FileSelectorTest, CancellingTellsTheAddedViewTwiceAndAnswersNothing)
{
    useTypes({wave});
    auto* view = new SelectorAddedView;
    SelectorUser::script = [](const UFileSelector::Request& request)
    {
        // The script reports a change of folder and then a click on Cancel. The empty answer that
        // follows ends the run as cancelled as well, and this is where the second "CancelClicked"
        // comes from.
        request.selector->onNewLocation();
        request.selector->onCancel();
    };
    UFileSelector selector(UFileSelector::kOpenFile, u"Open", &types, 0, nullptr);
    selector.setAddedView(view);
    EXPECT_EQ(selector.run(), 0);
    EXPECT_EQ(selector.getResult(0), nullptr);
    EXPECT_EQ(view->heard, (std::vector<std::string>{"NewSelectedFolder", "CancelClicked", "CancelClicked"}));
    view->release();
    EXPECT_TRUE(SelectorUser::runningSeen) << "the dialog-running flag is set while it runs";
    // The flag was read inside the runner. The check after the run shows that it is cleared again.
    EXPECT_FALSE(SelectorUser::waitCursorSeen);
    EXPECT_FALSE(UFileSelector::isDialogRunning());

    // The wait cursor goes for the time of the dialog and comes back.
    UController::instance().setWaitCursorShown(true);
    // The script of the first part would send its messages again; this run is about the cursor
    // alone.
    SelectorUser::script = nullptr;
    UFileSelector waiting(UFileSelector::kOpenFile, u"Open", &types, 0, nullptr);
    waiting.run();
    EXPECT_FALSE(SelectorUser::waitCursorSeen);
    EXPECT_TRUE(UController::instance().isWaitCursorShown());
    // The controller is shared by all tests, so the cursor is switched off again.
    UController::instance().setWaitCursorShown(false);

    // Without an added view nothing is sent, and nothing breaks.
    UFileSelector plain(UFileSelector::kOpenFile, u"Open", &types, 0, nullptr);
    EXPECT_EQ(plain.run(), 0);
}

TEST_F(FileSelectorTest, SeveralFilesComeBackSortedWithoutASelectedPath)
{
    useTypes({wave});
    const std::string a = file("a.wav"), b = file("b.wav"), c = file("c.wav");
    // Answered out of order on purpose, so that the sorted results below cannot come from the
    // order of the answer.
    SelectorUser::choose = {c, a, b};
    // Selecting an entry is reported while the dialog is still open, so "NewSelectedPath" comes
    // before "OkClicked".
    SelectorUser::script = [&](const UFileSelector::Request& request)
    {
        FNPath entry(selectorUtf16(a).c_str(), FPath::kFile);
        request.selector->onSelectEntry(&entry);
    };
    auto* view = new SelectorAddedView;
    UFileSelector selector(UFileSelector::kOpenFiles, u"Open", &types, 0, nullptr);
    selector.setAddedView(view);
    ASSERT_EQ(selector.run(), 3);
    EXPECT_EQ(selectorUtf8(*selector.getResult(0)), a);
    EXPECT_EQ(selectorUtf8(*selector.getResult(1)), b);
    EXPECT_EQ(selectorUtf8(*selector.getResult(2)), c);
    // An index past the last result gives null, so a caller can walk the results until it gets
    // one.
    EXPECT_EQ(selector.getResult(3), nullptr);
    // With three results no single path can stand for the choice, so the closing message carries
    // none.
    EXPECT_EQ(view->heard, (std::vector<std::string>{"NewSelectedPath a.wav", "OkClicked"}));

    // One file: "OkClicked" carries it. Mode 0 keeps one of several answered.
    view->heard.clear();
    SelectorUser::script = nullptr;
    UFileSelector one(UFileSelector::kOpenFile, u"Open", &types, 0, nullptr);
    one.setAddedView(view);
    // All three paths are still answered. The selector keeps c.wav, the first one answered,
    // although it would sort last.
    EXPECT_EQ(one.run(), 1);
    EXPECT_EQ(view->heard, (std::vector<std::string>{"OkClicked c.wav"}));
    view->release();
}

TEST_F(FileSelectorTest, SavingOverAFileAsksFirst)
{
    useTypes({wave});
    const std::string existing = file("take.wav");
    SelectorUser::choose = {existing};
    auto* view = new SelectorAddedView;
    {
        answerIndex = 2; // "Cancel"
        UFileSelector selector(UFileSelector::kSaveFile, u"Save", &types, 0, nullptr);
        selector.setAddedView(view);
        // Declining the question ends the run like a cancelled dialog: no result, and the view
        // hears "CancelClicked" without an "OkClicked" before it.
        EXPECT_EQ(selector.run(), 0);
        EXPECT_EQ(alerts, (std::vector<std::string>{"Do you want to replace take.wav? [Replace|Cancel]"}));
        EXPECT_EQ(view->heard, (std::vector<std::string>{"CancelClicked"}));
    }
    {
        answerIndex = 1; // "Replace"
        // The records still hold the lines of the declined attempt and would spoil the exact
        // comparisons below.
        alerts.clear();
        view->heard.clear();
        UFileSelector selector(UFileSelector::kSaveFile, u"Save", &types, 0, nullptr);
        selector.setAddedView(view);
        ASSERT_EQ(selector.run(), 1);
        EXPECT_EQ(alerts.size(), 1u);
        EXPECT_EQ(view->heard, (std::vector<std::string>{"OkClicked take.wav"}));
        EXPECT_TRUE(selector.getResult(0)->peekFileType().matches(*wave))
            << "the path takes the current type";
    }
    {
        alerts.clear();
        // This switch is static and applies to every selector, so the fixture resets it before and
        // after each test.
        UFileSelector::noReplaceQuestion = true;
        UFileSelector selector(UFileSelector::kSaveFile, u"Save", &types, 0, nullptr);
        EXPECT_EQ(selector.run(), 1);
        EXPECT_TRUE(alerts.empty());
    }
    {
        // A folder in the way is no file to replace: the caller's save fails.
        alerts.clear();
        std::filesystem::create_directories(temp.get() / "Folder.wav");
        SelectorUser::choose = {temp.at("Folder.wav")};
        UFileSelector selector(UFileSelector::kSaveFile, u"Save", &types, 0, nullptr);
        EXPECT_EQ(selector.run(), 1);
        EXPECT_TRUE(alerts.empty());
    }
    {
        // A new file is not asked about; the location's name is proposed
        // and its folder is where the dialog starts.
        UFileSelector::noReplaceQuestion = false;
        // The name is in the temp folder, but no such file was created there, so there is nothing
        // to replace.
        SelectorUser::choose = {temp.at("new.wav")};
        // The location is a file. The selector splits it: the last part becomes the proposed name,
        // the rest the folder to start in.
        FNPath location(selectorUtf16(existing).c_str(), FPath::kFile);
        UFileSelector selector(UFileSelector::kSaveFile, u"Save", &types, 0, &location);
        EXPECT_EQ(selector.run(), 1);
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(SelectorUser::proposedName, "take.wav");
        EXPECT_EQ(SelectorUser::startFolder, temp.path);
    }
    view->release();
}

TEST_F(FileSelectorTest, TheFolderOfAnOpenedTypeIsRememberedUnderItsReversedCode)
{
    // The key takes the code's bytes from the lowest up: 0x45, 0x56, 0x41, 0x57 read "EVAW". In
    // the second code the lowest bytes are 0x42 and 0x41, then comes a zero, which leaves "BA".
    EXPECT_EQ(UFileSelector::defaultPathKey(0x57415645), "EVAW");
    EXPECT_EQ(UFileSelector::defaultPathKey(0x00004142), "BA") << "cut at the first zero byte";
    useTypes({wave});
    const std::string take = file("F/take.wav");
    SelectorUser::choose = {take};
    UFileSelector first(UFileSelector::kOpenFile, u"Open", &types, 0, nullptr);
    ASSERT_EQ(first.run(), 1);
    FNPath stored(FPath::kFolder);
    ASSERT_TRUE(stored.getDefaultPath("EVAW"));
    // What is stored is the folder of the chosen file, not the file itself.
    EXPECT_EQ(selectorUtf8(stored), temp.at("F"));

    // An empty answer is enough for this run, since only the start folder it was offered is of
    // interest.
    SelectorUser::choose.clear();
    UFileSelector next(UFileSelector::kOpenFile, u"Open", &types, 0, nullptr);
    next.run();
    EXPECT_EQ(SelectorUser::startFolder, temp.at("F")) << "the next open of the type starts in F";

    // A given location wins and is not remembered.
    const std::string other = file("G/x.wav");
    SelectorUser::choose = {other};
    // The folder H is never created; the selector passes the given location on as its start folder
    // without replacing it by the remembered one.
    FNPath location(selectorUtf16(temp.at("H")).c_str(), FPath::kFolder);
    UFileSelector given(UFileSelector::kOpenFile, u"Open", &types, 0, &location);
    given.run();
    EXPECT_EQ(SelectorUser::startFolder, temp.at("H"));
    // The path is read anew under the same key. It is still F, although the file just chosen lies
    // in G.
    ASSERT_TRUE(stored.getDefaultPath("EVAW"));
    EXPECT_EQ(selectorUtf8(stored), temp.at("F"));
}

TEST_F(FileSelectorTest, TheLowerLayersChooseThroughTheSeam)
{
    const std::string take = file("seam/take.wav");
    SelectorUser::choose = {take};
    ASSERT_NE(FNFileSystem::instance(), nullptr);
    // The call goes to the file system object of the base layer, which knows a path and a type but
    // no dialog. That the runner sees a selector shows who answered it.
    FPath* chosen = FNFileSystem::instance()->askForFileToOpen(u"Open", wave, nullptr, nullptr, 0);
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(SelectorUser::sawSelector) << "the selector ran the lower layers' request";
    EXPECT_EQ(selectorUtf8(*chosen), take);
    // The returned path belongs to the caller, who gives back its reference.
    chosen->releaseRef();

    // The caller's custom view is shown as the added view and hears the end.
    auto* view = new SelectorAddedView;
    chosen = FNFileSystem::instance()->askForFileToOpen(u"Open", wave, nullptr, view, 0);
    ASSERT_NE(chosen, nullptr);
    chosen->releaseRef();
    EXPECT_EQ(view->heard, (std::vector<std::string>{"OkClicked take.wav"}));
    view->release();

    SelectorUser::choose.clear();
    // Without an answer the call returns null, so callers have to check before they use the path.
    EXPECT_EQ(FNFileSystem::instance()->askForFolder(u"Folder", static_cast<FPath*>(nullptr)), nullptr);
    // Two files and one folder were asked for. The cancelled request counts too, because the
    // runner is called before anything is answered.
    EXPECT_EQ(SelectorUser::runs, 3);
}

TEST_F(FileSelectorTest, TheStartUpRecordFillsOnlyAnEmptyGroup)
{
    FDefaults* group = FDefaultPool::instance()->getDefaults("UFileSelector", 0, true);
    ASSERT_NE(group, nullptr);
    // Storing null removes the entry, so the group is empty even if an earlier start-up had filled
    // it.
    group->setObject("Location", nullptr);
    ASSERT_TRUE(group->isEmpty());
    // Besides the default position this call installs a dialog presenter. Setting the presenter to
    // null returns the one it replaces, so the next check also removes it again.
    UFileSelector::initialize();
    // It installed the real dialog: the other tests play the user without it.
    EXPECT_EQ(UFileSelector::setDialogPresenter(nullptr), &UFileSelectorDialog::present);
    auto* where = static_cast<UPoint*>(group->getObject("Location", "UPoint"));
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->x, 300);
    EXPECT_EQ(where->y, 200);

    group->setObject("Location", new UPoint(10, 20));
    // The second start-up finds a group with an entry in it. Writing the default again would move
    // the dialog from 10, 20 back to 300, 200.
    UFileSelector::initialize();
    // The start-up installed the presenter once more, so it has to be taken out a second time.
    UFileSelector::setDialogPresenter(nullptr);
    where = static_cast<UPoint*>(group->getObject("Location", "UPoint"));
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->x, 10) << "a group that holds something is left alone";
    // Leaves the group empty, so the position of this test does not stay behind in the pool.
    group->setObject("Location", nullptr);
}

// The media list's commands on media of a real media database in a
// temporary folder (sox-made loops of 705600 frames): the tempo check and
// its answers, families, the family and selection commands, copying to the
// clipboard past content archives, deleting to a temporary Trash, revealing
// through a stand-in opener and the commands of media handlers, first with
// a controller that records what it is asked, then through the media list
// controller and its list views (the preset keys at the ends of the list,
// select all and none, the family and media commands heard by its
// dependents, the reload after a tempo change). The user is
// played by the alert presenter, the text prompt's runner and the modal
// dialogs' runner; the commit scheduler's seam writes what the commands
// hand it into the test's database.

#include "browser/medialistcommandstesting.h"

#include "media/attributes/mediadefaults.h"
#include "media/browser/medialistcontroller.h"
#include "media/lists/medialist.h"

#include "audio/media/pmediaregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/notify/falerthost.h"
#include "base/notify/fdependencies.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "platform/desktop/desktop.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace WzMedia;
using namespace ListCommandsTesting;

namespace
{

// ----- What the user and the writer see.

struct ListCmdAsked
{
    // Texts are kept as UTF-8 so that the tests can compare them with plain string literals.
    std::string text;
    // Holds three entries per alert. A button the request leaves null is kept as an empty string,
    // so entry 0 stays button 1 whatever is missing.
    std::vector<std::string> buttons;
};
std::vector<ListCmdAsked> listCmdQuestions;
// The buttons pressed in turn and whether Shift is held; 1 without Shift
// once they run out.
std::vector<std::pair<int32, bool>> listCmdAnswers;

// Stands in for the alert: it records the question, then hands out the front of listCmdAnswers.
// With {{1, false}, {3, false}} the first question gets button 1, the second button 3, and a third
// would fall back to button 1 without Shift.
int32 listCmdAnswer(const FAlertRequest& request)
{
    // A null text is replaced by an empty one before the string is built, so a request without
    // text is recorded rather than read through a null pointer.
    ListCmdAsked asked{utf8Of(Veltraxon::String(request.text ? request.text : u"")), {}};
    for (const char16* button : {request.button1, request.button2, request.button3})
        asked.buttons.push_back(button ? utf8Of(Veltraxon::String(button)) : std::string());
    listCmdQuestions.push_back(asked);
    std::pair<int32, bool> answer{1, false};
    if (!listCmdAnswers.empty())
    {
        answer = listCmdAnswers.front();
        listCmdAnswers.erase(listCmdAnswers.begin());
    }
    // Shift reaches the command through the controller's modifier state, not through the returned
    // button. It is written for every answer, also as 0, so that a held Shift does not carry over
    // to the next question.
    UController::instance().setModifiers(answer.second ? UController::kShift : 0);
    return answer.first;
}

// The log lives outside the progress object because the end of that object is one of the things
// recorded, and the tests read it after the object is gone.
struct ListCmdProgressLog
{
    std::vector<std::pair<std::string, int32>> opened; // title and count
    std::vector<std::pair<int32, std::string>> shown;  // index and text
    int32 closed = 0;
    // Compared with the index handed to show(). The default -1 matches no position in a selection,
    // so nothing is cancelled unless a test sets it.
    int32 cancelAt = -1;
};
ListCmdProgressLog listCmdProgress;

class ListCmdRecordedProgress : public MediaListCommands::Progress
{
public:
    // Closing has no call of its own here: destroying the object is the close. A test that expects
    // closed to be 1 therefore checks that the command destroyed its progress exactly once.
    ~ListCmdRecordedProgress() override { ++listCmdProgress.closed; }
    bool show(int32 index, const char16* text) override
    {
        // Recorded before the answer is worked out, so the item at which the user cancels still
        // appears in the log. False tells the command to stop.
        listCmdProgress.shown.emplace_back(index, utf8Of(Veltraxon::String(text)));
        return index != listCmdProgress.cancelAt;
    }
};

MediaListCommands::Progress* listCmdOpenProgress(const char16* title, int32 count)
{
    listCmdProgress.opened.emplace_back(utf8Of(Veltraxon::String(title)), count);
    // Nothing on this side keeps the pointer: whoever asked for the progress has to delete it,
    // which is what raises the closed count.
    return new ListCmdRecordedProgress;
}

// A media handler that takes "Media"/"Audition" for media of the test's
// folder, and records what it was offered.
class ListCmdHandler : public IMediaUIHandler, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IMediaUIHandler::iid))
        {
            // The reference is counted before the pointer is handed out, as COM requires: the
            // caller gives it back with release().
            addRef();
            *obj = static_cast<IMediaUIHandler*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Calls made through the interface and calls made through CmObject end in the same reference
    // count.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // Accepts a medium only if it has a file path of class FNPath whose native form begins with
    // the prefix. Other media, such as one whose path is of another class, are turned down.
    bool canHandle(Veltraxon::FUnknown* medium) override
    {
        auto* asMedium = dynamic_cast<IMedium*>(medium);
        FPath* path = asMedium ? getMediumFilePath(asMedium) : nullptr;
        std::string native;
        // isA() has to come before the static_cast. The test for an empty prefix is needed because
        // starts_with("") is true for every string, and the handler would then take all media.
        return path && path->isA("FNPath") && static_cast<FNPath*>(path)->toNative(native) &&
               !prefix.empty() && native.starts_with(prefix);
    }
    void appendContextMenu(Veltraxon::FUnknown*, UMenu*) override {}
    // Notes each offer as "Media/Audition check 2": category, name, whether it was only asked or
    // to be run, and the size of the selection, or -1 without one. The result is 0 for the command
    // it takes and 1 for others.
    tresult handleCommand(PMediaSelection* selection, const char* category, const char* name,
                          bool checkOnly) override
    {
        offered.push_back(std::string(category) + "/" + name + (checkOnly ? " check" : " run") + " " +
                          std::to_string(selection ? selection->countItems() : -1));
        return std::string(category) == "Media" && std::string(name) == "Audition" ? 0 : 1;
    }

    // Made and registered on the first call and then kept for the rest of the process. As it stays
    // in the registry between tests, the tests switch it on by setting the prefix and off by
    // clearing it.
    static ListCmdHandler& instance()
    {
        static ListCmdHandler* handler = []
        {
            auto* made = new ListCmdHandler;
            PMediaRegistry::instance().addMediaUIHandler(made);
            return made;
        }();
        return *handler;
    }

    // Empty means that the handler takes nothing; a test that sets it clears it again at its end.
    std::string prefix;
    std::vector<std::string> offered;
};

// The program skin's Trash questions, as the program has them.
std::string listCmdTrashTemplates()
{
    // If the skin cannot be read, the text stays empty and so does the result. The delete test
    // asserts on the templates before it uses them.
    std::ifstream file(std::string(QUIVRA_ORLIN_TEST_DATA) + "/../../../../tessel/program/skin.xml");
    std::stringstream whole;
    whole << file.rdbuf();
    const std::string skin = whole.str();
    std::string templates;
    for (const char* name : {"FileOperationsDialog1", "FileOperationsDialog2"})
    {
        const size_t at = skin.find(std::string("<template name=\"") + name + "\"");
        if (at == std::string::npos) continue;
        // 11 is the length of "</template>", so the closing tag is copied too: with the opening
        // tag at 100 and the closing tag at 400, the length is 311 and the copy ends at character
        // 410.
        templates += skin.substr(at, skin.find("</template>", at) + 11 - at);
    }
    return templates;
}

// Walks the view tree depth first, a view before its subviews, and gathers the strings of each
// control whose value is a string list. The paths thus come out in the order in which the dialog
// holds them.
void listCmdCollectPaths(UView* view, std::vector<std::string>& paths)
{
    if (!view) return;
    if (auto* control = dynamic_cast<UControl*>(view))
        if (auto* list = dynamic_cast<UStringListValue*>(control->getValue()))
            for (int32 i = 0; i < list->count(); ++i)
                paths.push_back(utf8Of(Veltraxon::String(list->getString(i))));
    for (int32 i = 0; i < view->countSubViews(); ++i)
        listCmdCollectPaths(view->getSubView(i), paths);
}

class MediaListCommandsTest : public ListCommandsFixture
{
protected:
    void SetUp() override
    {
        ListCommandsFixture::SetUp();
        listCmdQuestions.clear();
        listCmdAnswers.clear();
        listCmdProgress = {};
        keptPresenter = UAlert::setPresenter(&listCmdAnswer);
        keptOpener = MediaListCommands::setProgressOpener(&listCmdOpenProgress);
    }
    void TearDown() override
    {
        // Put back in the reverse order of SetUp, before the base fixture takes down what the
        // commands worked on.
        MediaListCommands::setProgressOpener(keptOpener);
        UAlert::setPresenter(keptPresenter);
        ListCommandsFixture::TearDown();
    }

    FAlertHost::Presenter keptPresenter = nullptr;
    MediaListCommands::ProgressOpener keptOpener = nullptr;
};

} // namespace

TEST_F(MediaListCommandsTest, ALoopIsAskedAboutOnlyWhenItsTempoIsATenthOrMoreOff)
{
    // 705600 frames at 44100 Hz last 16 seconds; 8 beats in 16 seconds are 8 * 60 / 16 = 30 beats
    // per minute.
    EXPECT_FLOAT_EQ(MediaListCommands::loopTempo(8, 44100.0f, kListCmdFrames), 30.0f);
    // A sample rate or frame count of zero gives the tempo 0 instead of a division by zero.
    EXPECT_EQ(MediaListCommands::loopTempo(8, 0.0f, kListCmdFrames), 0.0f);
    EXPECT_EQ(MediaListCommands::loopTempo(8, 44100.0f, 0), 0.0f);

    struct Case
    {
        double stored;
        bool asked;
    };
    // Against the computed 30.00, a stored tempo 0.05 off on either side is left alone, while 0.1
    // off on either side is asked about. A stored 0 is 30 off and is asked about too.
    const Case cases[] = {{30.05, false}, {29.95, false}, {30.1, true}, {29.9, true}, {0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // A fresh host for each case starts with an empty selection and counters at zero, so the
        // counts below belong to this case alone.
        host = std::make_unique<ListCmdHost>();
        listCmdQuestions.clear();
        ListCmdLoop facts;
        facts.tempo = c.stored;
        // The stored tempo times 100 goes into the name, so that each case has a file and a
        // database entry of its own; the last case gives loop0.wav.
        DatabaseMedium* medium = loop("loop" + std::to_string(int(c.stored * 100)) + ".wav", facts);
        ASSERT_NE(medium, nullptr);
        // The availability check must not ask the user anything. The question count below covers
        // both calls, so a question put by the check would show up as a second one.
        EXPECT_EQ(run("Media", "Check Tempo", true), 1);
        EXPECT_EQ(run("Media", "Check Tempo"), 1);
        ASSERT_EQ(listCmdQuestions.size(), c.asked ? 1u : 0u);
        if (!c.asked)
        {
            EXPECT_EQ(host->listChanges, 0);
            EXPECT_EQ(host->drops, 0);
            EXPECT_TRUE(listCmdScheduled.empty());
            continue;
        }
        char expected[512];
        std::snprintf(expected, sizeof expected,
                      "Do you want to change the tempo from %.2f to 30.00 in %s?\n", c.stored,
                      fullPathOf(medium).c_str());
        EXPECT_EQ(listCmdQuestions[0].text, expected);
        EXPECT_EQ(listCmdQuestions[0].buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
        // "Yes": the set and the database hold the new tempo, the list
        // reloads and the selection goes.
        EXPECT_DOUBLE_EQ(tempoOf(medium), 30.0);
        // The beginning is compared as text and the whole as a number, so the test does not depend
        // on how many decimals the database writes.
        EXPECT_EQ(storedText(medium, "MusicalTempo").substr(0, 2), "30");
        EXPECT_DOUBLE_EQ(std::stod(storedText(medium, "MusicalTempo")), 30.0);
        EXPECT_EQ(host->listChanges, 1);
        EXPECT_EQ(host->drops, 1);
        EXPECT_EQ(listCmdProgress.opened.size(), 0u);
        listCmdScheduled.clear();
    }
}

// Three loops with a wrong tempo are checked in one command. Each case gives the user's answers,
// the number of questions they lead to and which of the loops end up at 30.
TEST_F(MediaListCommandsTest, TheAnswersAndShiftDecideWhatTheCheckChangesAfterTheFirstQuestion)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32, bool>> answers;
        size_t questions;
        std::vector<bool> changed;
        bool progress;
    };
    // Button 1 is Yes, 2 is No, 3 is Cancel and 0 is an alert closed without a button. Shift
    // widens Yes to the remaining loops and turns No into a stop. Loops changed before a stop keep
    // their new tempo, as "cancel stops" shows with its first loop.
    const Case cases[] = {
        {"yes with shift changes the rest unasked", {{1, true}}, 1, {true, true, true}, true},
        {"yes asks again", {{1, false}, {1, false}, {1, false}}, 3, {true, true, true}, false},
        {"no skips one", {{2, false}, {1, false}, {2, false}}, 3, {false, true, false}, false},
        {"no with shift stops", {{2, true}}, 1, {false, false, false}, false},
        {"cancel stops", {{1, false}, {3, false}}, 2, {true, false, false}, false},
        {"cancel with shift stops too", {{3, true}}, 1, {false, false, false}, false},
        {"the alert closed otherwise stops", {{0, false}}, 1, {false, false, false}, false},
    };
    int32 round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        host = std::make_unique<ListCmdHost>();
        listCmdQuestions.clear();
        listCmdProgress = {};
        listCmdAnswers = c.answers;
        std::vector<DatabaseMedium*> loops;
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            loops.push_back(loop(std::to_string(round) + name));
        // The round number keeps the file names of the cases apart: 0a.wav, 1a.wav and so on. It
        // is raised before the checks, which is why the names expected below use round - 1.
        ++round;
        run("Media", "Check Tempo");
        EXPECT_EQ(listCmdQuestions.size(), c.questions);
        bool any = false;
        for (size_t i = 0; i < loops.size(); ++i)
        {
            EXPECT_EQ(tempoOf(loops[i]) == 30.0, c.changed[i]) << i;
            any = any || c.changed[i];
        }
        // However many loops changed, the list reloads once and the selection is dropped once per
        // command; with no change, neither happens.
        EXPECT_EQ(host->listChanges, any ? 1 : 0);
        EXPECT_EQ(host->drops, any ? 1 : 0);
        if (c.progress)
        {
            // The rest goes under "Updating Files", by position and name.
            ASSERT_EQ(listCmdProgress.opened.size(), 1u);
            // The count is that of the whole selection, 3, although the first loop was already
            // changed by the answer itself. The positions shown therefore begin at 1.
            EXPECT_EQ(listCmdProgress.opened[0], (std::pair<std::string, int32>{"Updating Files", 3}));
            EXPECT_EQ(listCmdProgress.shown,
                      (std::vector<std::pair<int32, std::string>>{{1, std::to_string(round - 1) + "b.wav"},
                                                                  {2, std::to_string(round - 1) + "c.wav"}}));
            EXPECT_EQ(listCmdProgress.closed, 1);
            // The loops changed under the progress are written to the database as well, not just
            // in memory.
            EXPECT_EQ(storedText(loops[2], "MusicalTempo").substr(0, 2), "30");
        }
        else
        {
            EXPECT_TRUE(listCmdProgress.opened.empty());
        }
    }
}

TEST_F(MediaListCommandsTest, CancellingTheUpdatingFilesProgressStopsTheCheck)
{
    std::vector<DatabaseMedium*> loops;
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        loops.push_back(loop(name));
    listCmdAnswers = {{1, true}};
    // Position 1 is b.wav. a.wav was changed by the answer before the progress opened, so b.wav is
    // the first one shown.
    listCmdProgress.cancelAt = 1;
    run("Media", "Check Tempo");
    EXPECT_EQ(tempoOf(loops[0]), 30.0);
    // The item at which the user cancels is not changed itself: the progress is asked before the
    // work on that item. The change already made to a.wav stays and still reloads the list.
    EXPECT_NE(tempoOf(loops[1]), 30.0);
    EXPECT_NE(tempoOf(loops[2]), 30.0);
    EXPECT_EQ(listCmdProgress.closed, 1);
    EXPECT_EQ(host->listChanges, 1);
}

TEST_F(MediaListCommandsTest, LoopsWithoutAUsableLengthOrPathAreSkippedUnasked)
{
    struct Case
    {
        const char* name;
        ListCmdLoop facts;
    };
    // All of these store 30.1, a tempo that would be asked about if the length were usable. A
    // missing question is thus due to the bad fact and not to a tempo that is close enough.
    const Case cases[] = {
        {"no beats", {-1, 44100, kListCmdFrames, 30.1}},   {"zero beats", {0, 44100, kListCmdFrames, 30.1}},
        {"no sample rate", {8, -1, kListCmdFrames, 30.1}}, {"zero sample rate", {8, 0, kListCmdFrames, 30.1}},
        {"no frame count", {8, 44100, -1, 30.1}},
    };
    for (const Case& c : cases)
        loop(std::string(c.name) + ".wav", c.facts);
    // Beats that are text are no beats, and a medium without a file has
    // nothing to write to.
    auto* text = new ListCmdStored(makeLoopFile("text beats.wav"));
    // The value reads as 8 but is a string. The check wants a number and does not convert, so this
    // loop is skipped like one without beats.
    text->info.setAttribute("MusicalBeats", Variant("8"), 0);
    text->info.setAttribute("AudioSampleRate", Variant(44100.0), 0);
    text->info.setAttribute("MediaFrameCount", Variant(kListCmdFrames), 0);
    host->select(text);
    auto* pathless = new ListCmdStored(makeLoopFile("pathless.wav"));
    pathless->info.setAttribute("MusicalBeats", Variant(int64(8)), 0);
    pathless->info.setAttribute("AudioSampleRate", Variant(44100.0), 0);
    pathless->info.setAttribute("MediaFrameCount", Variant(kListCmdFrames), 0);
    // The beats, rate and frame count are all usable here, so the missing path alone is what makes
    // the check pass over this medium.
    pathless->info.removeAttribute("FilePath");
    host->select(pathless);

    run("Media", "Check Tempo");
    EXPECT_TRUE(listCmdQuestions.empty());
    EXPECT_EQ(host->listChanges, 0);
    EXPECT_EQ(host->drops, 0);
    EXPECT_TRUE(listCmdScheduled.empty());
    // The test made both objects with new and gives up its references once the checks are done.
    text->release();
    pathless->release();

    // Nothing selected: nothing happens.
    host = std::make_unique<ListCmdHost>();
    // With an empty selection the command still counts as handled, but it does not drop the
    // selection.
    EXPECT_EQ(run("Media", "Check Tempo"), 1);
    EXPECT_EQ(host->drops, 0);
}

TEST_F(MediaListCommandsTest, AFamilyNamesEverySelectedMediumWithANewIdentifier)
{
    DatabaseMedium* a = loop("a.wav");
    DatabaseMedium* b = loop("b.wav");
    std::vector<std::string> prompts;
    std::string typed = "a|b";
    // The runner holds typed by reference, so each later change to that variable is what the user
    // types at the next prompt. Returning true stands for OK.
    UCommonDialog::setTextRunner(
        [&](const char16* title, const char16* prompt, const char16* initial, Veltraxon::String& out)
        {
            // Title, prompt and initial text are joined by slashes. A null initial text would
            // appear as "<null>", so the expected string ending in a slash proves that the prompt
            // starts with an empty text.
            prompts.push_back(utf8Of(Veltraxon::String(title)) + "/" + utf8Of(Veltraxon::String(prompt)) +
                              "/" + utf8Of(Veltraxon::String(initial ? initial : u"<null>")));
            out.fromUtf8(typed.c_str());
            return true;
        });
    EXPECT_EQ(run("MediaList", "CreateFamily", true), 1);
    EXPECT_EQ(run("MediaList", "CreateFamily"), 1);
    // One entry after two calls: asking whether the command is available opens no prompt.
    EXPECT_EQ(prompts, std::vector<std::string>{"Family Name/Type in family name/"});
    const std::string family = AttributeTesting::textOf(*a->getInfo(), "MediaFamily");
    // The bar separates the name from the identifier, so a bar typed into the name becomes an
    // underscore: "a|b" gives "a_b|" followed by 32 hexadecimal digits.
    EXPECT_TRUE(std::regex_match(family, std::regex("a_b\\|[0-9A-F]{32}"))) << family;
    EXPECT_EQ(AttributeTesting::textOf(*b->getInfo(), "MediaFamily"), family);
    // Both are written, as the selection.
    ASSERT_EQ(listCmdScheduled.size(), 1u);
    // The one object handed to the scheduler is the selection itself, so both media go out in a
    // single write. The cast brings the two pointers to the same type before they are compared.
    EXPECT_EQ(dynamic_cast<ListMedium*>(listCmdScheduled[0]), host->selection);
    EXPECT_EQ(storedText(b, "MediaFamily"), family);

    // The same name again is another family.
    host = std::make_unique<ListCmdHost>();
    host->select(b);
    run("MediaList", "CreateFamily");
    const std::string second = AttributeTesting::textOf(*b->getInfo(), "MediaFamily");
    // The identifier is new for each command, so the same typed name does not join the earlier
    // family. a.wav, no longer selected, keeps the first one.
    EXPECT_NE(second, family);
    EXPECT_EQ(second.substr(0, 4), "a_b|");
    EXPECT_EQ(AttributeTesting::textOf(*a->getInfo(), "MediaFamily"), family);

    // Any letters are kept as typed.
    typed = "Bl\xC3\xA4ser";
    run("MediaList", "CreateFamily");
    const std::string third = AttributeTesting::textOf(*b->getInfo(), "MediaFamily");
    // The letter takes two bytes in UTF-8. The pattern works byte by byte, and neither byte has a
    // special meaning in it, so they match themselves.
    EXPECT_TRUE(std::regex_match(third, std::regex("Bl\xC3\xA4ser\\|[0-9A-F]{32}"))) << third;
    EXPECT_EQ(storedText(b, "MediaFamily"), third);

    // An empty name or a cancelled prompt changes nothing.
    typed.clear();
    run("MediaList", "CreateFamily");
    EXPECT_EQ(AttributeTesting::textOf(*b->getInfo(), "MediaFamily"), third);
    // The runner fills in a text but returns false, as for a cancelled prompt. The text must then
    // not be used.
    UCommonDialog::setTextRunner(
        [](const char16*, const char16*, const char16*, Veltraxon::String& out)
        {
            out.fromUtf8("ignored");
            return false;
        });
    run("MediaList", "CreateFamily");
    EXPECT_EQ(AttributeTesting::textOf(*b->getInfo(), "MediaFamily"), third);
    // The three families made above led to one write each; the empty name and the cancelled prompt
    // added none.
    EXPECT_EQ(listCmdScheduled.size(), 3u);

    // Without a selection it is neither offered nor asked.
    host = std::make_unique<ListCmdHost>();
    prompts.clear();
    EXPECT_EQ(run("MediaList", "CreateFamily", true), 0);
    run("MediaList", "CreateFamily");
    EXPECT_TRUE(prompts.empty());
}

TEST_F(MediaListCommandsTest, ShowFamilyNeedsExactlyOneMediumOfAFamily)
{
    // The last argument keeps the loops out of the host's selection, so that each case can select
    // just the media it needs.
    DatabaseMedium* a = loop("a.wav", {}, false);
    DatabaseMedium* b = loop("b.wav", {}, false);
    DatabaseMedium* plain = loop("plain.wav", {}, false);
    for (DatabaseMedium* medium : {a, b})
        medium->getInfo()->setAttribute("MediaFamily", Variant("f|0123456789ABCDEF0123456789ABCDEF"), 0);
    // The command wants exactly one selected medium, and that one must have a family. Two media of
    // the same family do not count as one.
    struct Case
    {
        const char* name;
        std::vector<DatabaseMedium*> selected;
        int32 available;
    };
    const Case cases[] = {
        {"one of a family", {a}, 1},
        {"two of one family", {a, b}, 0},
        {"one without a family", {plain}, 0},
        {"none", {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        host = std::make_unique<ListCmdHost>();
        for (DatabaseMedium* medium : c.selected)
            host->select(medium);
        EXPECT_EQ(run("MediaList", "ShowFamily", true), c.available);
        EXPECT_EQ(run("MediaList", "ShowFamily"), c.available);
        // The code is announced once although the command was both asked about and run: asking
        // announces nothing.
        EXPECT_EQ(host->announced, c.available ? std::vector<int32>{106} : std::vector<int32>{});
    }
}

TEST_F(MediaListCommandsTest, PresetKeysStepTheSelectionTheWayTheListReadsUpward)
{
    struct Case
    {
        const char* name;
        int32 rowHeight;
        int32 answer;
        std::vector<int32> moves;
    };
    // Previous moves the selection by +1 row and Next by -1. Without a row height both still
    // answer 1 but do not move, while First is no command of the list and gives 0.
    const Case cases[] = {
        {"Previous", 16, 1, {1}},
        {"Next", 16, 1, {-1}},
        // Without a row height there is nothing to step through.
        {"Previous", 0, 1, {}},
        {"Next", 0, 1, {}},
        {"First", 16, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.rowHeight));
        host = std::make_unique<ListCmdHost>();
        host->rowHeight = c.rowHeight;
        EXPECT_EQ(run("Preset", c.name, true), c.answer);
        // Looked at between the two calls, because asking about a key must not move the selection.
        EXPECT_TRUE(host->moves.empty());
        EXPECT_EQ(run("Preset", c.name), c.answer);
        EXPECT_EQ(host->moves, c.moves);
    }
}

TEST_F(MediaListCommandsTest, SelectAllAndSelectNoneGoToTheLists)
{
    EXPECT_EQ(run("Edit", "Select All", true), 1);
    EXPECT_EQ(run("Edit", "Select None", true), 1);
    // Neither count goes below zero, so a sum of 0 means that asking led to neither action.
    EXPECT_EQ(host->selectAlls + host->drops, 0);
    EXPECT_EQ(run("Edit", "Select All"), 1);
    EXPECT_EQ(host->selectAlls, 1);
    EXPECT_EQ(run("Edit", "Select None"), 1);
    EXPECT_EQ(host->drops, 1);
    // Other commands and other messages are not the list's.
    EXPECT_EQ(run("Edit", "Paste", true), 0);
    EXPECT_EQ(run("Transport", "Start"), 0);
    // A message of another kind is answered with 0, and so is an "Interpret" message that carries
    // no action. Neither may be taken for a command.
    FMessage other("Idle");
    EXPECT_EQ(MediaListCommands::notify(*host, other), 0);
    FMessage withoutAction("Interpret");
    EXPECT_EQ(MediaListCommands::notify(*host, withoutAction), 0);
}

TEST_F(MediaListCommandsTest, CopyPutsTheFilesOnTheClipboardButNoneInsideAContentArchive)
{
    // What the start-up registers: the clipboard finds a database medium's file.
    static const bool listCmdPathFilter = (addMediumToPathFilter("WzMedia::DatabaseMedium"), true);
    // The registration is the first half of a comma expression whose value is true. As the
    // variable is static, it runs once per process even if the test is repeated.
    ASSERT_TRUE(listCmdPathFilter);
    DatabaseMedium* a = loop("a one.wav");
    // A medium of a content archive between the two.
    auto* inPack = new FPath(u"qebsound://Pack/loop.wav", FPath::kFile);
    auto* archived = new DatabaseMedium(inPack);
    inPack->releaseRef();
    host->select(archived);
    DatabaseMedium* b = loop("b.wav");
    ASSERT_EQ(host->selection->count(), 3);

    UClipboard::getInstance()->removeAll();
    // Something already on the clipboard shows that copying replaces the contents: the count below
    // is 2, not 3.
    auto* before = new CmString;
    before->fromUtf8("kept");
    UClipboard::getInstance()->add(before);
    before->releaseRef();

    EXPECT_EQ(run("Edit", "Copy", true), 1);
    EXPECT_EQ(run("Edit", "Copy"), 1);
    UClipboard* clipboard = UClipboard::getInstance();
    ASSERT_EQ(clipboard->count(), 2);
    // The clipboard holds the media objects themselves. Both sides are compared as CmObject
    // pointers, since a pointer to another base of the same object can have a different address.
    EXPECT_EQ(clipboard->at(0), dynamic_cast<CmObject*>(static_cast<IMedium*>(a)));
    EXPECT_EQ(clipboard->at(1), dynamic_cast<CmObject*>(static_cast<IMedium*>(b)));
    EXPECT_TRUE(UClipboard::hasData(UClipboard::kText));
    // The caller gets a reference of its own, which is released below. The text has one path per
    // line and no line break at the end.
    CmObject* text = UClipboard::getData(UClipboard::kText);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(utf8Of(*static_cast<CmString*>(text)),
              folder.at("loops/a one.wav") + "\n" + folder.at("loops/b.wav"));
    text->releaseRef();
    // The count of 3 includes the medium in the archive, but the positions shown are 0 and 2: they
    // are places in the selection, and the skipped medium leaves a gap.
    EXPECT_EQ(listCmdProgress.opened,
              (std::vector<std::pair<std::string, int32>>{{"Copying files to clipboard", 3}}));
    EXPECT_EQ(listCmdProgress.shown,
              (std::vector<std::pair<int32, std::string>>{{0, "a one.wav"}, {2, "b.wav"}}));
    EXPECT_EQ(listCmdProgress.closed, 1);
    archived->releaseRef();

    // Cancelled at the second: the first only.
    listCmdProgress = {};
    // b.wav is the second file copied but stands at position 2 of the selection, behind the
    // archived medium. The copy starts from an empty clipboard again, so a.wav alone remains.
    listCmdProgress.cancelAt = 2;
    run("Edit", "Copy");
    EXPECT_EQ(clipboard->count(), 1);

    // Nothing selected: what the clipboard holds stays.
    host = std::make_unique<ListCmdHost>();
    listCmdProgress = {};
    run("Edit", "Copy");
    EXPECT_EQ(clipboard->count(), 1);
    EXPECT_TRUE(listCmdProgress.opened.empty());
}

TEST_F(MediaListCommandsTest, DeleteAsksForTheFilesAndMovesThemToTheTrash)
{
    // Nothing selected: not handled, asked or done.
    EXPECT_EQ(run("Edit", "Delete", true), 0);
    EXPECT_EQ(run("Edit", "Delete"), 0);
    EXPECT_EQ(host->drops, 0);

    const std::string templates = listCmdTrashTemplates();
    ASSERT_NE(templates.find("FileOperationsDialog2"), std::string::npos);
    // The dialogs are built from skin templates, so the two templates are wrapped in a small skin
    // and parsed before the first delete command is run.
    UIWizard::instance()->parseText(("<skin><templates>" + templates + "</templates></skin>").c_str());
    std::vector<std::vector<std::string>> listed;
    bool confirm = false;
    // Takes the place of the dialog's own event loop: it notes the listed paths, then presses OK
    // or closes, as confirm says. It refers to local variables, so the kept runner has to be back
    // before the test ends.
    UModalDialog::Runner kept = UModalDialog::setRunner(
        [&](UModalDialog& dialog)
        {
            auto* standard = dynamic_cast<UStandardDialog*>(&dialog);
            if (!standard) return 0;
            listed.emplace_back();
            listCmdCollectPaths(standard->getContent(), listed.back());
            if (confirm)
                standard->pressOk();
            else
                standard->close();
            return 0;
        });
    DatabaseMedium* a = loop("a.wav");
    DatabaseMedium* b = loop("b.wav");
    const std::vector<std::string> both{fullPathOf(a), fullPathOf(b)};
    EXPECT_EQ(run("Edit", "Delete", true), 1);

    // Refused: the files stay, the selection goes.
    EXPECT_EQ(run("Edit", "Delete"), 1);
    // A single dialog after the check and the command: asking whether Delete is available does not
    // open it.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], both);
    EXPECT_TRUE(std::filesystem::exists(both[0]));
    EXPECT_EQ(host->drops, 1);

    // The refused delete dropped the selection as well, so both media have to be selected again.
    host->select(a);
    host->select(b);
    confirm = true;
    EXPECT_EQ(run("Edit", "Delete"), 1);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1], both);
    EXPECT_FALSE(std::filesystem::exists(both[0]));
    EXPECT_FALSE(std::filesystem::exists(both[1]));
    EXPECT_EQ(host->drops, 2);
    UModalDialog::setRunner(std::move(kept));
}

TEST_F(MediaListCommandsTest, RevealOpensTheFoldersOfExactlyOneMedium)
{
    // The opener stands in: it writes what it was given.
    const std::string output = folder.at("opened");
    const std::string script = folder.at("opener");
    // The script writes its arguments to a .part file and renames it when it is complete. The test
    // waits for the final name and so never reads a half-written file.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << output << ".part\"\nmv \"" << output
                          << ".part\" \"" << output << "\"\n";
    // The script has to be executable for its owner before it can be started.
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    Platform::setDesktopOpener(script.c_str());

    // Nothing, two, or one without a file: not offered, and -1.
    EXPECT_EQ(run("MediaList", "OpenInExplorer", true), 0);
    EXPECT_EQ(run("MediaList", "OpenInExplorer"), -1);
    DatabaseMedium* a = loop("a.wav");
    loop("b.wav");
    EXPECT_EQ(run("MediaList", "OpenInExplorer", true), 0);
    EXPECT_EQ(run("MediaList", "OpenInExplorer"), -1);
    host = std::make_unique<ListCmdHost>();
    auto* pathless = new ListCmdStored(folder.at("loops/none.wav"));
    pathless->info.removeAttribute("FilePath");
    host->select(pathless);
    // The check looks at the number of selected media alone, so a single one without a path is
    // still offered. The missing path shows when the command runs, which gives -1.
    EXPECT_EQ(run("MediaList", "OpenInExplorer", true), 1);
    EXPECT_EQ(run("MediaList", "OpenInExplorer"), -1);
    pathless->release();
    EXPECT_FALSE(std::filesystem::exists(output));

    host = std::make_unique<ListCmdHost>();
    host->select(a);
    EXPECT_EQ(run("MediaList", "OpenInExplorer", true), 1);
    EXPECT_EQ(run("MediaList", "OpenInExplorer"), 1);
    // The opener runs on its own: its file is the event.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(output) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(output);
    // The extra parentheses around the first argument keep the line from being read as the
    // declaration of a function.
    std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The opener was given one argument: the folder that holds the loop, not the loop's own path.
    EXPECT_EQ(opened, folder.at("loops") + "\n");

    // A file that went meanwhile cannot be shown.
    std::filesystem::remove(fullPathOf(a));
    EXPECT_EQ(run("MediaList", "OpenInExplorer"), -1);
    // The script lies in the test's temporary folder, so the setting must not outlast the test.
    Platform::setDesktopOpener(nullptr);
}

TEST_F(MediaListCommandsTest, MediaCommandsAreAvailableWhenAHandlerOfTheFirstMediumTakesThem)
{
    ListCmdHandler& handler = ListCmdHandler::instance();
    handler.prefix = folder.at("loops/");
    handler.offered.clear();
    // Nothing selected: no handler is asked.
    EXPECT_EQ(run("Media", "Audition", true), 0);
    EXPECT_TRUE(handler.offered.empty());

    loop("a.wav");
    loop("b.wav");
    EXPECT_EQ(run("Media", "Audition", true), 1);
    // Asking stays between the command code and the handler; the host hears of the command when it
    // is run.
    EXPECT_TRUE(host->commands.empty());
    EXPECT_EQ(run("Media", "Audition"), 1);
    EXPECT_EQ(host->commands, std::vector<std::string>{"Media/Audition"});
    // Asked only, with the whole selection; the browser performs it.
    EXPECT_EQ(handler.offered,
              (std::vector<std::string>{"Media/Audition check 2", "Media/Audition check 2"}));

    EXPECT_EQ(run("Media", "Unknown", true), 0);
    EXPECT_EQ(run("Media", "Unknown"), 0);
    EXPECT_EQ(host->commands.size(), 1u);
    handler.prefix.clear();
}

// ---------------------------------------------------------------------------
// Through the list controller: its list views, its selection and its
// announcements.

namespace
{

// Hears the controller's announcements and the command it holds for 110.
class ListCmdAnnouncements : public CmObject
{
public:
    // The category and the name are read during the announcement, because the controller no longer
    // holds them once it is over.
    void update(CmObject* sender, int32 code) override
    {
        codes.push_back(code);
        if (code == MediaListController::kPerformCommand)
        {
            auto* list = static_cast<MediaListController*>(sender);
            command = list->getCurrentCategory() + "/" + list->getCurrentCommand();
        }
    }
    std::vector<int32> codes;
    std::string command;
};

// Puts a real list controller with two list views on top of the command fixture, so that a command
// travels from the message through the controller to the views. A test calls show() first, then
// selectRows() and command(), with idle() wherever the controller has to catch up.
class MediaListCommandsControllerTest : public MediaListCommandsTest
{
protected:
    void SetUp() override
    {
        MediaListCommandsTest::SetUp();
        // An instance left by an earlier test is thrown away first, so that the controller finds
        // the standard entries and nothing else.
        MediaDefaults::destroy();
        MediaDefaults::instance().registerStandardEntries();
        UPlatformDisplay::set(&display);
        controller = new MediaListController;
        controller->addDependent(&heard);
    }
    void TearDown() override
    {
        // The listener is a member of the fixture. It is taken off before the controller is
        // released, so that closing the windows is no longer heard.
        controller->removeDependent(&heard);
        for (UWindow* window : windows)
        {
            window->hide();
            window->releaseRef();
        }
        controller->releaseRef();
        // A test that never called show() has no list.
        if (list) list->releaseRef();
        UController::instance().setMouseButtons(0);
        UPlatformDisplay::set(nullptr);
        MediaDefaults::destroy();
        MediaListCommandsTest::TearDown();
    }
    // Loops of the names as the controller's result list, in two list views.
    void show(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            loop(name, {}, false);
        list = new MediaList;
        list->setDatabase(base.get());
        auto* batch = new CmLinkedList;
        for (DatabaseMedium* medium : stored)
            batch->append(medium);
        ASSERT_TRUE(list->enqueueBatch(batch, false));
        batch->releaseRef();
        controller->setMediaList(list);
        first = makeView("MediaList");
        second = makeView("MediaList1");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        idle();
        ASSERT_EQ(first->getRowCount(), int32(names.size()));
    }
    // Returns null if the controller makes no view for the name. Otherwise the view gets a window
    // of its own, which is remembered so that TearDown can hide and release it.
    UMatrixView* makeView(const char* name)
    {
        FViewNode node(0, name, "", URect(0, 0, 300, 160));
        UView* made = controller->createView(name, &node);
        if (!made) return nullptr;
        auto* window = new UWindow(Veltraxon::Rect(100, 100, 500, 400), u"media");
        window->addView(made);
        window->show();
        windows.push_back(window);
        return static_cast<UMatrixView*>(made);
    }
    // The first flush delivers what is already waiting, so that the idle message works on the
    // current state; the second delivers what the idle work itself has set off.
    void idle()
    {
        FDependencies::instance()->flushDeferred();
        FMessage message("Idle");
        controller->notify(message);
        FDependencies::instance()->flushDeferred();
    }
    // The user selects the rows of the first list; the idle work follows.
    void selectRows(const std::vector<int32>& rows)
    {
        first->deselectAll();
        for (int32 row : rows)
            first->selectRow(row);
        idle();
    }
    // Sends the action as the program does: "CanInterpret" asks whether it is available and
    // "Interpret" performs it. The action is released after the dispatch, when the message has
    // been handled.
    int32 command(const char8* category, const char8* name, bool asking = false)
    {
        FMessage message(asking ? "CanInterpret" : "Interpret");
        auto* action = new GAction(category, name);
        message.setObject("Action", action, 0);
        const int32 answer = controller->dispatchMessage(message);
        action->releaseRef();
        return answer;
    }
    // Reads the rows from the view itself, so the tests see what the list shows and not what the
    // controller believes is selected.
    static std::vector<int32> selectedRows(UMatrixView* view)
    {
        std::vector<int32> rows;
        for (int32 row = 0; row < view->getRowCount(); ++row)
            if (view->isRowSelected(row)) rows.push_back(row);
        return rows;
    }

    Platform::HeadlessDisplay display;
    MediaListController* controller = nullptr;
    MediaList* list = nullptr;
    ListCmdAnnouncements heard;
    std::vector<UWindow*> windows;
    UMatrixView* first = nullptr;
    UMatrixView* second = nullptr;
};

} // namespace

TEST_F(MediaListCommandsControllerTest, PresetKeysKeepTheSelectionInsideTheList)
{
    show({"a.wav", "b.wav", "c.wav"});
    struct Case
    {
        const char* name;
        std::vector<int32> selected;
        std::vector<int32> after;
    };
    // At either end the row stays where it is: Next from row 0 gives 0, Previous from the last row
    // 2 gives 2. Without a selection Previous leads to row 0, and from rows 0 and 2 it counts from
    // the first, so 0 + 1 selects row 1 alone.
    const Case cases[] = {
        {"Next", {0}, {0}},
        {"Previous", {2}, {2}},
        {"Next", {1}, {0}},
        {"Previous", {1}, {2}},
        {"Previous", {}, {0}},
        // From the first of several selected rows.
        {"Previous", {0, 2}, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " from " +
                     std::to_string(c.selected.empty() ? -1 : c.selected[0]));
        selectRows(c.selected);
        heard.codes.clear();
        EXPECT_EQ(command("Preset", c.name), 1);
        EXPECT_EQ(selectedRows(first), c.after);
        EXPECT_EQ(selectedRows(second), c.after);
        // Taken as the user's: the next idle message rebuilds the selection.
        idle();
        // One announcement for both views together, and also at the ends of the list, where the
        // selected row is the same as before.
        EXPECT_EQ(heard.codes, std::vector<int32>{MediaListController::kSelectionChanged});
        ASSERT_EQ(controller->getSelection()->count(), 1);
        EXPECT_EQ(controller->getSelection()->getMedium(0), list->getMedium(c.after[0]));
    }

    // Without a row height nothing moves.
    selectRows({1});
    // The height is set on one view, and the controller then reports it as its own row height. The
    // keys still count as handled, but row 1 stays selected.
    first->setRowHeight(0);
    ASSERT_EQ(controller->getRowHeight(), 0);
    EXPECT_EQ(command("Preset", "Previous"), 1);
    EXPECT_EQ(command("Preset", "Next"), 1);
    EXPECT_EQ(selectedRows(first), std::vector<int32>{1});
}

TEST_F(MediaListCommandsControllerTest, SelectAllAndSelectNoneReachEveryList)
{
    show({"a.wav", "b.wav", "c.wav"});
    selectRows({1});
    heard.codes.clear();
    EXPECT_EQ(command("Edit", "Select All"), 1);
    EXPECT_EQ(selectedRows(first), (std::vector<int32>{0, 1, 2}));
    EXPECT_EQ(selectedRows(second), (std::vector<int32>{0, 1, 2}));
    idle();
    EXPECT_EQ(heard.codes, std::vector<int32>{MediaListController::kSelectionChanged});
    // The rows change at once in both views, but the controller's own selection is rebuilt by the
    // idle pass; it is counted after that.
    EXPECT_EQ(controller->getSelection()->count(), 3);

    EXPECT_EQ(command("Edit", "Select None"), 1);
    EXPECT_TRUE(selectedRows(first).empty());
    EXPECT_TRUE(selectedRows(second).empty());
    // No idle pass here: dropping the selection empties the controller's selection right away,
    // unlike selecting all.
    EXPECT_EQ(controller->getSelection()->count(), 0);
}

TEST_F(MediaListCommandsControllerTest, TheControllersDependentsHearTheFamilyAndTheMediaCommands)
{
    show({"a.wav", "b.wav"});
    stored[0]->getInfo()->setAttribute("MediaFamily", Variant("f|0123456789ABCDEF0123456789ABCDEF"), 0);
    // Nothing selected: Delete is not the list's, the family not shown.
    EXPECT_EQ(command("Edit", "Delete", true), 0);
    EXPECT_EQ(command("Edit", "Delete"), 0);
    EXPECT_EQ(command("MediaList", "ShowFamily", true), 0);

    // The row is looked up because the list may order its media differently from the order in
    // which they were stored.
    selectRows({list->indexOf(stored[0])});
    heard.codes.clear();
    EXPECT_EQ(command("MediaList", "ShowFamily"), 1);
    EXPECT_EQ(heard.codes, std::vector<int32>{MediaListController::kShowFamily});

    ListCmdHandler& handler = ListCmdHandler::instance();
    handler.prefix = folder.at("loops/");
    heard.codes.clear();
    EXPECT_EQ(command("Media", "Audition", true), 1);
    EXPECT_EQ(command("Media", "Audition"), 1);
    // A single code after the question and the command: asking whether a handler takes the command
    // is not announced.
    EXPECT_EQ(heard.codes, std::vector<int32>{MediaListController::kPerformCommand});
    EXPECT_EQ(heard.command, "Media/Audition");
    // The command is held only while it is announced.
    EXPECT_EQ(controller->getCurrentCommand(), "");
    handler.prefix.clear();
}

TEST_F(MediaListCommandsControllerTest, AChangedTempoReloadsTheListAndDropsTheSelection)
{
    show({"a.wav", "b.wav"});
    selectRows({0, 1});
    // One Yes with Shift covers both loops, which is why a single question is expected for two
    // selected media.
    listCmdAnswers = {{1, true}};
    EXPECT_EQ(command("Media", "Check Tempo"), 1);
    EXPECT_EQ(listCmdQuestions.size(), 1u);
    // The reload is only marked as pending when the command returns, while the selection is
    // already gone from the view and the controller.
    EXPECT_NE(controller->getFlags() & MediaListController::kListPending, 0);
    EXPECT_TRUE(selectedRows(first).empty());
    EXPECT_EQ(controller->getSelection()->count(), 0);
    // The media hold the new tempo at once, before the list has been reloaded.
    for (DatabaseMedium* medium : stored)
        EXPECT_DOUBLE_EQ(tempoOf(medium), 30.0);
}

/*
 * Tests the find controller against an editor view in a test window: searching, the history, the
 * panel and the settings that outlive it. Tests set the controller's values and call its update
 * directly, then read the view's selection or the history list. Closing an open panel through the
 * "close" value stores the history and check boxes in a group of the default pool, and a later
 * controller built with the same group name starts from them. The panel itself goes when the
 * messenger delivers its messages, so the tests deliver before they look for its absence. The last
 * fixture also writes the pool to a file and reads it back.
 */
#include "gui/text/utextfindconroller.h"

#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utexteditorview.h"
#include "gui/views/uwindow.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/strings/fstring.h"

#include "../controls/controlwindow.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace TextFindTesting
{

// The tests share this one group, so whatever one leaves in it would show up in the history of the
// next.
constexpr const char* kFindSettings = "TextFindTest";

class TextFindTest : public ControlTesting::ControlWindowTest
{
protected:
    // The group is emptied before a test builds a controller, because a new controller takes over
    // the stored history. In the text, "word" begins at 4, inside "sword" at 13, as "WORD" at 19
    // and inside "words" at 28; the search tests rely on these offsets.
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        UFont::initStandardFonts();
        FDefaultPool::instance()->removeDefaults(kFindSettings, 0);
        buffer = new UTextEditorBuffer;
        buffer->setText16(u"The word, a sword, WORD and words.");
        view = new UTextEditorView(Veltraxon::Rect(0, 0, 200, 100), buffer, 0);
        window->addView(view);
    }
    // The view leaves the window and is released before the buffer it shows. The base class comes
    // last, since the window is still needed for removeView.
    void TearDown() override
    {
        window->removeView(view);
        view->releaseRef();
        buffer->releaseRef();
        FDefaultPool::instance()->removeDefaults(kFindSettings, 0);
        ControlWindowTest::TearDown();
    }
    // Stands in for typing: the text goes into the value first, as update reads it from there to
    // search.
    static void find(UTextFindConroller& controller, const char16* text)
    {
        static_cast<UStringValue*>(controller.findValue("findText"))->setString(text);
        controller.update(controller.findValue("findText"), 1);
    }
    // Plays a click on a button. The value goes back to 0 afterwards, so the next press starts
    // from the same state.
    static void press(UTextFindConroller& controller, const char* name)
    {
        UValue* value = controller.findValue(name);
        value->setValue(1);
        controller.update(value, 1);
        value->setValue(0);
    }
    // An index without a string gives an empty text, so a wrong count shows as a failed comparison
    // and no string is built from null.
    static std::u16string entry(UTextFindConroller& controller, int32 index)
    {
        auto* list = static_cast<UStringListValue*>(controller.findValue("history"));
        return list->getString(index) ? list->getString(index) : u"";
    }
    static int32 historyCount(UTextFindConroller& controller)
    {
        return static_cast<UStringListValue*>(controller.findValue("history"))->count();
    }
    UTextEditorBuffer* buffer = nullptr;
    UTextEditorView* view = nullptr;
};

TEST(TextFindTemplate, IsTheOneLineOfTheFindPanel)
{
    const std::string text(UTextFindConroller::kTemplate);
    EXPECT_EQ(text.size(), 634u);
    // A reverse search limited to position 0 can match only at the very start, which makes this a
    // "starts with" check.
    EXPECT_EQ(
        text.rfind("<template name=\"FindTextDialog\" title=\"Find\" style=\"panelstyle|rememberpos\"", 0),
        0u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const char* const order[] = {"name=\"findText\"", "name=\"matchCase\"", "name=\"matchWholeWord\"",
                                 "name=\"findNext\"", "name=\"close\""};
    // The next search begins where the last name was found, so the names must appear in this order
    // and not merely be present.
    size_t at = 0;
    for (const char* element : order)
    {
        const size_t found = text.find(element, at);
        ASSERT_NE(found, std::string::npos) << element;
        at = found;
    }
}

// xmllint (libxml2-utils) must be installed and accept the file: empty when it does.
std::string textFindXmlVerdict(const std::filesystem::path& file)
{
    std::string output;
    // The error stream is joined to the output, so a failing test shows what xmllint reported.
    const int status = QuivraTesting::runCommand("xmllint --noout '" + file.string() + "' 2>&1", output);
    if (status == 0) return "";
    return "xmllint (libxml2-utils) must be installed and accept " + file.string() + ":\n" + output;
}

TEST(TextFindTemplate, IsWellFormedXml)
{
    QuivraTesting::TempFolder temp;
    const std::filesystem::path file = temp.get() / "FindTextDialog.xml";
    ASSERT_TRUE(QuivraTesting::writeFile(file, UTextFindConroller::kTemplate));
    EXPECT_EQ(textFindXmlVerdict(file), "");
}

TEST_F(TextFindTest, SearchesOptionsAndHistory)
{
    UTextFindConroller controller(buffer, kFindSettings);
    find(controller, u"WORD");
    EXPECT_EQ(view->getEngine().getSelectionStart(), 4) << "match case off finds small letters";
    press(controller, "findNext");
    EXPECT_EQ(view->getEngine().getSelectionStart(), 13) << "Find Next moves on, here into sword";
    // The option stays on for the rest of the test, including the searches that match case.
    controller.setIntValueOf(UTextFindConroller::kWholeWordTag, 1);
    press(controller, "findNext");
    EXPECT_EQ(view->getEngine().getSelectionStart(), 19) << "whole words skip words and sword";
    // Past 19 there is just "words" at 28, which is no whole word. The search does not wrap round
    // to 4 either.
    press(controller, "findNext");
    EXPECT_EQ(view->getEngine().getSelectionStart(), 19) << "nothing after the last keeps the selection";
    controller.setIntValueOf(UTextFindConroller::kMatchCaseTag, 1);
    // The selection still lies at 19, so the caret goes back to let the search reach the small
    // "word" at 4.
    view->setCaret(0);
    find(controller, u"word");
    EXPECT_EQ(view->getEngine().getSelectionStart(), 4);
    // History entries are told apart by case, so "WORD" and "word" are two entries, and the Find
    // Next presses added none.
    EXPECT_EQ(historyCount(controller), 2) << "the same text twice stays once";
    EXPECT_EQ(entry(controller, 0), u"word");
    EXPECT_EQ(entry(controller, 1), u"WORD");
    // A text already in the list moves to the front, so the count stays at 2 while the order turns
    // round.
    find(controller, u"WORD");
    EXPECT_EQ(historyCount(controller), 2);
    EXPECT_EQ(entry(controller, 0), u"WORD") << "at the head";

    // The message names the buffer as its "Model", and the controller has to answer that it
    // handled it.
    FMessage compare("ModelCompare");
    compare.setObject("Model", buffer, 0);
    EXPECT_TRUE(controller.notify(compare));
}

TEST_F(TextFindTest, CloseKeepsTheHistoryAndChecksForTheNextPanel)
{
    {
        auto* controller = new UTextFindConroller(buffer, kFindSettings);
        UWindow* panel = controller->openFindPanel(nullptr);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(controller->getPanel(), panel);
        // Forty different texts run from "text A" to "text h", since 'A' + 39 is 'h'. That is more
        // than the list keeps, so the last one must be at the head while old ones drop out.
        for (int i = 0; i < 40; ++i)
            find(*controller, (u"text " + std::u16string(1, char16_t(u'A' + i))).c_str());
        EXPECT_EQ(historyCount(*controller), UTextFindConroller::kMaximumHistory);
        controller->setIntValueOf(UTextFindConroller::kMatchCaseTag, 1);
        press(*controller, "close");
        EXPECT_FALSE(panel->isDisposed()) << "the panel goes after the click";
        EXPECT_TRUE(FMessenger::instance()->hasMessages(panel));
        // Delivery carries out the close that the button only queued. The local panel pointer must
        // not be used after this.
        FMessenger::instance()->deliverMessages();
        EXPECT_EQ(controller->getPanel(), nullptr) << "the gone panel leaves no pointer";
        press(*controller, "close"); // nothing to close now
        controller->releaseRef();
    }
    // Built after the first controller is gone, so what it shows can only come from the stored
    // group.
    UTextFindConroller again(buffer, kFindSettings);
    EXPECT_EQ(historyCount(again), 31);
    EXPECT_EQ(entry(again, 0), std::u16string(u"text ") + char16_t(u'A' + 39));
    EXPECT_EQ(again.getIntValueOf(UTextFindConroller::kMatchCaseTag), 1);
    EXPECT_EQ(again.getIntValueOf(UTextFindConroller::kWholeWordTag), 0);
    Veltraxon::String recent;
    again.toStringOf("findText", recent);
    EXPECT_EQ(ControlTesting::utf8(recent), "text " + std::string(1, char('A' + 39)));

    // A panel closed without "Close" leaves the settings as they were.
    {
        UTextFindConroller third(buffer, kFindSettings);
        find(third, u"unsaved");
    }
    // "text h" is still the newest entry, so neither the search for "unsaved" nor the end of that
    // controller wrote to the group.
    UTextFindConroller fourth(buffer, kFindSettings);
    EXPECT_EQ(entry(fourth, 0), std::u16string(u"text ") + char16_t(u'A' + 39));
}

TEST_F(TextFindTest, NothingHappensWithoutAViewOrAText)
{
    auto* hidden = new UTextEditorBuffer;
    hidden->setText16(u"word");
    UTextFindConroller controller(hidden, kFindSettings);
    find(controller, u"word");
    EXPECT_EQ(historyCount(controller), 0) << "no view shows the buffer";
    UTextFindConroller shown(buffer, kFindSettings);
    // Here a view does show the buffer, so the empty text alone is what keeps the history empty.
    find(shown, u"");
    EXPECT_EQ(historyCount(shown), 0);
    hidden->releaseRef();
}

// The application wizard's description replaced for the scope's life.
class FindSkinScope
{
public:
    // Takes a reference to the current description before replacing it, so it lives until the
    // destructor puts it back. With empty templates the wizard is left without a description,
    // which is how a test reaches the built-in panel.
    explicit FindSkinScope(const std::string& templates)
    {
        saved = UIWizard::instance()->peekDescription();
        if (saved) saved->retain();
        UIWizard::instance()->setDescription(nullptr);
        if (!templates.empty())
            UIWizard::instance()->parseText(
                ("<skin><templates>" + templates + "</templates></skin>").c_str());
    }
    // The wizard gets the description back first and the scope's own reference is dropped after
    // that. The other order could free it before the handover.
    ~FindSkinScope()
    {
        UIWizard::instance()->setDescription(saved);
        if (saved) saved->release();
    }
    // A copy would restore the description and release the one reference a second time.
    FindSkinScope(const FindSkinScope&) = delete;
    FindSkinScope& operator=(const FindSkinScope&) = delete;

private:
    UIDescription* saved = nullptr;
};

TEST_F(TextFindTest, ThePanelComesFromTheSkinsTemplateOrTheBuiltInOne)
{
    struct Case
    {
        const char* what;
        std::string skin;
        int32 width;
    };
    // The width tells the two sources apart: the skin's size of "0,0,150,40" gives 150, the
    // built-in template 320.
    const Case cases[] = {
        {"the built-in template", "", 320},
        {"a skin's FindTextDialog wins",
         "<template name=\"FindTextDialog\" title=\"Find\" size=\"0,0,150,40\"></template>", 150},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Must stand before openFindPanel, which looks up the template, and lasts until the end of
        // the loop pass.
        FindSkinScope skin(c.skin);
        auto* controller = new UTextFindConroller(buffer, kFindSettings);
        UWindow* panel = controller->openFindPanel(nullptr);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getWidth(), c.width);
        panel->close();
        controller->releaseRef();
    }
}

TEST_F(TextFindTest, CloseActsOnlyWhileThePanelIsOpen)
{
    struct Case
    {
        const char* what;
        bool openPanel;
        bool closePanelFirst;
    };
    const Case cases[] = {
        {"no panel was opened", false, false},
        {"the panel was closed by its own close box", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears the group again for each row, so a row that did store something could not spoil
        // the next.
        FDefaultPool::instance()->removeDefaults(kFindSettings, 0);
        auto* controller = new UTextFindConroller(buffer, kFindSettings);
        // A second reference keeps the controller usable after its panel has gone. The two
        // releaseRef calls below give back this one and the one from new.
        controller->retain();
        if (c.openPanel)
        {
            UWindow* panel = controller->openFindPanel(nullptr);
            ASSERT_NE(panel, nullptr);
            if (c.closePanelFirst)
            {
                EXPECT_TRUE(panel->close());
            }
            FMessenger::instance()->deliverMessages();
        }
        EXPECT_EQ(controller->getPanel(), nullptr);
        // The text enters this controller's own history, so there is something that a wrong Close
        // could store.
        find(*controller, u"kept back");
        press(*controller, "close");
        FMessenger::instance()->deliverMessages();
        controller->releaseRef();
        controller->releaseRef();
        UTextFindConroller next(buffer, kFindSettings);
        EXPECT_EQ(historyCount(next), 0) << "a Close with no panel stores nothing";
    }
}

// The settings go to "Defaults.xml" in the settings folder below a temporary
// freedesktop config home.
class TextFindSettingsFileTest : public TextFindTest
{
protected:
    void SetUp() override
    {
        TextFindTest::SetUp();
        ASSERT_FALSE(temp.path.empty());
        // The environment is redirected before a file system object is made, so that the settings
        // folder is looked up below the temporary folder.
        environment.redirect(temp.path, {"XDG_CONFIG_HOME", "XDG_DATA_HOME"});
        // A file system that exists already is used as it is. The member stays null then, and
        // TearDown releases only an object made here.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
    }
    void TearDown() override
    {
        if (files) files->releaseRef();
        files = nullptr;
        environment.restore();
        TextFindTest::TearDown();
    }
    // The redirected variable points to a folder of its own name below the temporary one, hence
    // "XDG_CONFIG_HOME" as a part of the path.
    std::filesystem::path defaultsFile() const
    {
        return temp.get() / "XDG_CONFIG_HOME" / "Quivra" / "Defaults.xml";
    }
    QuivraTesting::TempFolder temp;
    QuivraTesting::ScopedEnvironment environment;
    FNFileSystem* files = nullptr;
};

TEST_F(TextFindSettingsFileTest, CloseStoresHistoryAndCheckBoxesInDefaultsXml)
{
    // Non-ASCII text and the characters XML must escape.
    const std::vector<std::u16string> searched = {u"na\u00efve", u"a<b&\"c\"", u"\u4e2d\U0001f3b5 ]]>"};
    {
        auto* controller = new UTextFindConroller(buffer, kFindSettings);
        ASSERT_NE(controller->openFindPanel(nullptr), nullptr);
        for (const std::u16string& text : searched)
            find(*controller, text.c_str());
        controller->setIntValueOf(UTextFindConroller::kWholeWordTag, 1);
        press(*controller, "close");
        FMessenger::instance()->deliverMessages();
        controller->releaseRef();
    }
    // Close puts the values into the pool in memory; the file is written by this function, which
    // has to be installed before it can be called.
    ASSERT_NE(FDefaultPool::getSaveFunction(), nullptr);
    ASSERT_TRUE(FDefaultPool::getSaveFunction()(FDefaultPool::kFileName, FDefaultPool::kRootElement,
                                                FDefaultPool::instance()));
    ASSERT_TRUE(std::filesystem::exists(defaultsFile())) << defaultsFile();
    EXPECT_EQ(textFindXmlVerdict(defaultsFile()), "");

    // A pool that reads the file back has the group as the panel left it.
    FDefaultPool reread;
    // A separate pool is loaded, because the shared instance still holds the values in memory and
    // would prove nothing about the file.
    ASSERT_TRUE(reread.load());
    FDefaults* group = reread.getDefaults(kFindSettings, 0, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInt("Match Case"), 0);
    EXPECT_EQ(group->getInt("Match Whole Word"), 1);
    // The cast gives null for a missing object as well as for one of another type, and the
    // assertion below catches both.
    auto* history = dynamic_cast<CmLinkedList*>(group->getObject("FindHistory", "CmLinkedList"));
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->count(), int32(searched.size()));
    for (int32 i = 0; i < history->count(); ++i)
    {
        auto* stored = dynamic_cast<CmString*>(history->at(i));
        ASSERT_NE(stored, nullptr) << i;
        // The conversion to wide text works on a local string, so the stored entry is left alone.
        Veltraxon::String text(*stored);
        text.toWideString();
        ASSERT_NE(text.text16(), nullptr);
        // With three texts, entry 0 is compared with searched[2], entry 1 with searched[1] and
        // entry 2 with searched[0].
        EXPECT_EQ(std::u16string(text.text16()), searched[searched.size() - 1 - size_t(i)])
            << "newest first, " << i;
    }
}

} // namespace TextFindTesting

// "Convert Options": the choices it starts with, what OK keeps in the
// preferences and Cancel leaves alone, its size and the program skin's
// template.

#include "audio/pool/ppoolconvertoptionsdialog.h"

#include "audio/media/paudioformatselector.h"
#include "base/files/ffiletype.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "platform/display/display.h"
#include "testsupport/skintemplate.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace ConvertOptionsDialogTest
{

// The program skin's template, as its text.
std::string programTemplateBody(const std::string& name)
{
    // The skin is found from this source file's own place: everything before the last "/tests/"
    // plus "/program/skin.xml", so .../tessel/tests/audio/pool/... leads to
    // .../tessel/program/skin.xml. When the file can't be opened the text stays empty, the
    // searches find nothing and the result is an empty string, which the test checks for.
    const std::string here = __FILE__;
    std::ifstream file(here.substr(0, here.rfind("/tests/")) + "/program/skin.xml");
    std::stringstream text;
    text << file.rdbuf();
    const std::string skin = text.str();
    // The closing quote is part of the search, so a template whose name merely begins with this
    // one does not match. The bracket is left out because further attributes may follow.
    const std::string open = "<template name=\"" + name + "\"";
    const std::size_t start = skin.find(open);
    // A failed search hands npos on to the next step, so the one check of end covers all three.
    const std::size_t bodyStart = start == std::string::npos ? start : skin.find('>', start);
    const std::size_t end = bodyStart == std::string::npos ? bodyStart : skin.find("</template>", bodyStart);
    if (end == std::string::npos) return {};
    // Both brackets are left out. With '>' at 10 and "</template>" at 25, the body is the 14
    // characters from 11 to 24.
    return skin.substr(bodyStart + 1, end - bodyStart - 1);
}

// Gives the whole attribute, name and quotes included, ready to be put into a template tag. The
// first size after the template's name is taken, so the template's own tag has to carry one;
// otherwise a size from further down would be returned.
std::string programTemplateSize(const std::string& name)
{
    const std::string here = __FILE__;
    std::ifstream file(here.substr(0, here.rfind("/tests/")) + "/program/skin.xml");
    std::stringstream text;
    text << file.rdbuf();
    const std::string skin = text.str();
    const std::size_t start = skin.find("<template name=\"" + name + "\"");
    const std::size_t size = start == std::string::npos ? start : skin.find("size=\"", start);
    if (size == std::string::npos) return {};
    // The 6 steps over size=" to find the closing quote, and the 1 takes that quote in. For
    // size="0,0" at 40 the closing quote is at 49, which gives 10 characters.
    return skin.substr(size, skin.find('"', size + 6) - size + 1);
}

// Plays the user in every options dialog run during the scope.
class ConvertOptionsUser
{
public:
    using Play = std::function<void(PPoolConvertOptionsDialog&)>;
    explicit ConvertOptionsUser(Play play) : play(std::move(play))
    {
        // Replaces the loop that would wait for a real user. The runner captures this, so the
        // object has to stay at its address for as long as the runner is installed.
        previous = UModalDialog::setRunner(
            [this](UModalDialog& shown)
            {
                ++runs;
                // Any other modal dialog is counted in runs but not played, so an unexpected one
                // shows up in the count.
                if (auto* dialog = dynamic_cast<PPoolConvertOptionsDialog*>(&shown))
                {
                    // Read before the play changes anything, so startedWith holds what the dialog
                    // itself began with.
                    startedWith = dialog->getChoices();
                    if (this->play) this->play(*dialog);
                }
                // The same value is returned whatever was played. Whether the dialog's run reports
                // success depends on the button pressed during the play: the tests get true after
                // OK although 0 is returned here.
                return 0;
            });
    }
    // Puts the earlier runner back, so nested users have to end in reverse order, as scopes do.
    ~ConvertOptionsUser() { UModalDialog::setRunner(std::move(previous)); }
    // A copy would restore the runner a second time, while the installed runner would still point
    // to the first object.
    ConvertOptionsUser(const ConvertOptionsUser&) = delete;
    ConvertOptionsUser& operator=(const ConvertOptionsUser&) = delete;

    int32 runs = 0;
    PPool::ConvertChoices startedWith;

private:
    Play play;
    UModalDialog::Runner previous;
};

// Setting the value to its maximum through editValue plays a click. A missing button fails the
// test, but the ASSERT leaves only this helper and the caller goes on.
void press(PPoolConvertOptionsDialog& dialog, int32 tag)
{
    UControl* button = dialog.findControlByTag(tag);
    ASSERT_NE(button, nullptr);
    button->getValue()->editValue(button->getValue()->getMax());
}

// The index is the position in the menu, not the value it stands for: position 2 of the sample
// width menu gives 24.
void choose(UOptionMenu* menu, int32 index)
{
    ASSERT_NE(menu, nullptr);
    menu->getValue()->editValue(index);
}

// The dialog keeps its choices in the process-wide defaults, so the group is removed both before
// and after each test. Otherwise the choices of one test would be the starting point of the next.
class PoolConvertOptionsDialogTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        UPlatformDisplay::set(&display);
        FDefaultPool::instance()->removeDefaults(PPoolConvertOptionsDialog::kGroup);
    }
    void TearDown() override
    {
        FDefaultPool::instance()->removeDefaults(PPoolConvertOptionsDialog::kGroup);
        UPlatformDisplay::set(nullptr);
        AudioFileTest::TearDown();
    }
    // Passes false so that looking for the group does not create it. A null result therefore means
    // that nothing has been stored, and callers have to allow for it.
    static FDefaults* group()
    {
        return FDefaultPool::instance()->getDefaults(PPoolConvertOptionsDialog::kGroup, 0, false);
    }

    Platform::HeadlessDisplay display;
};

TEST_F(PoolConvertOptionsDialogTest, TheFirstUseLeavesEveryChoiceAsItIsAndMakesNewFiles)
{
    // Also a group that exists without any value.
    for (bool emptyGroup : {false, true})
    {
        SCOPED_TRACE(emptyGroup);
        if (emptyGroup) FDefaultPool::instance()->getDefaults(PPoolConvertOptionsDialog::kGroup, 0, true);
        ConvertOptionsUser user([](PPoolConvertOptionsDialog& dialog)
                                { press(dialog, UModalDialog::kCancelTag); });
        PPool::ConvertChoices choices;
        // A value the dialog would not start with. Finding it unchanged shows that a cancelled run
        // did not write to the caller's choices.
        choices.channels = 7;
        EXPECT_FALSE(PPoolConvertOptionsDialog::run(choices));
        EXPECT_EQ(user.runs, 1);
        EXPECT_EQ(choices.channels, 7) << "a cancelled run hands nothing out";
        // -1, and null for the file type, stand for leaving a property as it is. A first run has
        // to start there whether the group is absent or merely empty.
        EXPECT_EQ(user.startedWith.channels, -1);
        EXPECT_EQ(user.startedWith.sampleRate, -1.0);
        EXPECT_EQ(user.startedWith.sampleWidth, -1);
        EXPECT_EQ(user.startedWith.fileType, nullptr);
        EXPECT_EQ(user.startedWith.replaceOption, PPoolConvertOptionsDialog::kNewFiles);
    }
}

TEST_F(PoolConvertOptionsDialogTest, OkKeepsTheChoicesAndCancelLeavesTheGroupAsItWas)
{
    {
        // The inner block ends the user, and with it the installed runner, before the stored
        // values are looked at.
        ConvertOptionsUser user(
            [](PPoolConvertOptionsDialog& dialog)
            {
                choose(dialog.getFormatSelector()->getSampleWidthMenu(), 2); // 24 Bit
                press(dialog, UModalDialog::kOkTag);
            });
        PPool::ConvertChoices choices;
        ASSERT_TRUE(PPoolConvertOptionsDialog::run(choices));
        // Only the width was chosen; the format handed out follows from it. 24 gives 1 here, and
        // 32 gives 2 in the test of a stored group.
        EXPECT_EQ(choices.sampleWidth, 24);
        EXPECT_EQ(choices.sampleFormat, 1);
    }
    ASSERT_NE(group(), nullptr);
    struct Stored
    {
        const char8* key;
        int32 value;
    };
    // Just the width was changed, so the others are stored as -1, and the replace option as 0, its
    // first choice. "Frame Format" is -1 too, although the choices handed out carry format 1.
    for (const Stored& s : {Stored{"Sample Width", 24}, Stored{"Frame Format", -1}, Stored{"Channels", -1},
                            Stored{"File Format", -1}, Stored{"Replace Option", 0}})
    {
        SCOPED_TRACE(s.key);
        int32 value = 0;
        // This form of getInt also tells whether the key exists. Reading the value alone could not
        // tell a stored 0 from a missing key.
        EXPECT_TRUE(group()->getInt(s.key, value));
        EXPECT_EQ(value, s.value);
    }
    // The rate is stored as a float, so it can't be part of the integer table above.
    double rate = 0.0;
    EXPECT_TRUE(group()->getFloat("Sample Rate", rate));
    EXPECT_EQ(rate, -1.0);

    // The next run starts there; changes ended with Cancel (or by closing
    // the window) are not kept.
    const std::function<void(PPoolConvertOptionsDialog&)> cancels[] = {
        [](PPoolConvertOptionsDialog& dialog) { press(dialog, UModalDialog::kCancelTag); },
        [](PPoolConvertOptionsDialog& dialog) { dialog.close(); },
    };
    // Both ways out have to behave alike. Each pass changes two menus first, so there is something
    // that could be kept by mistake, and the second pass would also notice changes left behind by
    // the first.
    for (const auto& cancel : cancels)
    {
        ConvertOptionsUser user(
            [&cancel](PPoolConvertOptionsDialog& dialog)
            {
                choose(dialog.getFormatSelector()->getChannelsMenu(), 1);
                choose(dialog.getReplaceMenu(), PPoolConvertOptionsDialog::kReplaceFiles);
                cancel(dialog);
            });
        PPool::ConvertChoices choices;
        EXPECT_FALSE(PPoolConvertOptionsDialog::run(choices));
        EXPECT_EQ(user.startedWith.sampleWidth, 24);
        EXPECT_EQ(group()->getInt("Channels"), -1);
        EXPECT_EQ(group()->getInt("Replace Option"), 0);
    }
}

TEST_F(PoolConvertOptionsDialogTest, AStoredGroupIsWhereTheNextRunStarts)
{
    // Passes true to create the group, as SetUp has removed it. The values differ from those of a
    // first run, so a key that is not read shows up as -1 or null, or as 0 for the replace option.
    FDefaults* stored = FDefaultPool::instance()->getDefaults(PPoolConvertOptionsDialog::kGroup, 0, true);
    stored->setInt("Channels", 2);
    stored->setFloat("Sample Rate", 22050.0);
    stored->setInt("Sample Width", 32);
    stored->setInt("File Format", 0);
    stored->setInt("Replace Option", 2);
    // OK is pressed without touching a menu, so the choices handed out are the stored ones after a
    // trip through the dialog's controls. The rate is read again at the end because OK writes the
    // group anew.
    ConvertOptionsUser user([](PPoolConvertOptionsDialog& dialog) { press(dialog, UModalDialog::kOkTag); });
    PPool::ConvertChoices choices;
    ASSERT_TRUE(PPoolConvertOptionsDialog::run(choices));
    EXPECT_EQ(choices.channels, 2);
    EXPECT_EQ(choices.sampleRate, 22050.0);
    EXPECT_EQ(choices.sampleWidth, 32);
    EXPECT_EQ(choices.sampleFormat, 2) << "32 bits are floating point";
    ASSERT_NE(choices.fileType, nullptr) << "the first writable type";
    EXPECT_EQ(choices.replaceOption, PPoolConvertOptionsDialog::kNewAndReplaceInPool);
    double rate = 0.0;
    EXPECT_TRUE(group()->getFloat("Sample Rate", rate));
    EXPECT_EQ(rate, 22050.0);
}

TEST_F(PoolConvertOptionsDialogTest, TheDialogIsSizedFromTheSchemeAndPlacedFromTheProgramsTemplate)
{
    const std::string body = programTemplateBody(PPoolConvertOptionsDialog::kTemplateName);
    ASSERT_FALSE(body.empty()) << "the program skin has the template";
    for (bool fromSkin : {true, false})
    {
        SCOPED_TRACE(fromSkin);
        // Holds the skin's template for one pass of the loop. In the second pass it stays empty,
        // and the dialog has to reach the same size and order of controls without a template.
        std::optional<QuivraTesting::SkinTemplate> skin;
        if (fromSkin) skin.emplace(PPoolConvertOptionsDialog::kTemplateName,
                                   programTemplateSize(PPoolConvertOptionsDialog::kTemplateName), body);
        auto* dialog = new PPoolConvertOptionsDialog;
        // The expected size is computed from the same scheme the dialogs use: the one set for
        // modal dialogs, or the default one when none is set.
        UScheme* scheme = UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
        const int32 margin = scheme->getMetric(0);
        const int32 button = scheme->getMetric(1);
        // With a margin of 10 and a button height of 20, for example, the dialog would be 340 wide
        // and 210 high.
        EXPECT_EQ(dialog->getWidth(), 4 * margin + 300);
        EXPECT_EQ(dialog->getHeight(), 5 * margin + 2 * button + 120);
        EXPECT_EQ(std::u16string(dialog->getTitle().text16()), u"Convert Options");
        PAudioFormatSelector* selector = dialog->getFormatSelector();
        ASSERT_NE(selector, nullptr);
        UOptionMenu* menu = dialog->getReplaceMenu();
        ASSERT_NE(menu, nullptr);
        // Both inside the dialog, the menu below the selector, above the buttons.
        Veltraxon::Point selectorAt(0, 0), menuAt(0, 0), buttonsAt(0, 0);
        // Each point starts at the control's own origin and is turned into window coordinates, so
        // controls with different parents can be compared.
        selector->frameToWindow(selectorAt);
        menu->frameToWindow(menuAt);
        ASSERT_NE(dialog->getButtonRow(), nullptr);
        dialog->getButtonRow()->frameToWindow(buttonsAt);
        EXPECT_GE(selectorAt.x, margin);
        EXPECT_LE(selectorAt.x + selector->getWidth(), dialog->getWidth());
        EXPECT_GE(menuAt.y, selectorAt.y + selector->getHeight());
        EXPECT_LE(menuAt.y + menu->getHeight(), buttonsAt.y);
        EXPECT_EQ(std::u16string(menu->getTitle().text16()), u"Options");
        auto* choices = dynamic_cast<UStringListValue*>(menu->getValue());
        ASSERT_NE(choices, nullptr);
        ASSERT_EQ(choices->count(), 3);
        EXPECT_EQ(std::u16string(choices->getStringAt(1)), u"Replace Files");
        EXPECT_NE(dialog->findControlByTag(UModalDialog::kOkTag), nullptr);
        EXPECT_NE(dialog->findControlByTag(UModalDialog::kCancelTag), nullptr);
        dialog->release();
    }
}

} // namespace ConvertOptionsDialogTest

// Channel settings windows inside the started program: opened through the
// channels' views, counted by the audio mixer, their context menus and
// commands, the arrow keys stepping the track mixer's selection, and their
// place in window layouts, with the program's own mixers, skin and window
// manager.

#include "app/mixer/ptrackeffectwindow.h"
#include "app/mixer/ptrackmixerchannelstrip.h"
#include "app/ptesselapplication.h"
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "base/trees/fnode.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uguidescription.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "midi/channel/pmidichannel.h"
#include "midi/channel/pmidimixerdevice.h"
#include "model/devices/studio/pstudio.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace TrackEffectWindowTest
{

// Runs each test body inside a fully started program, at the end of its start-up, in a child
// process whose exit status carries the result. A test hands its body to runInSettingsProgram,
// which starts the child; the child sets up temporary folders, a headless display and an event
// loop, and runs this application on them. The bodies open settings windows through the channels'
// own views and then compare three things that must agree: the window's channel, the channel's
// edit switch and the mixer's count of settings windows. Work that the program posts or defers is
// carried out by settle() before its effect is checked. The desktop's windows are closed before
// the quit is requested, so those a body left open go while the program still stands.
class SettingsWindowProgram : public PTesselApplication
{
public:
    explicit SettingsWindowProgram(std::function<void()> body) : body(std::move(body)) {}
    void startUp() override
    {
        PTesselApplication::startUp();
        body();
        UDesktop::closeAll();
        UController::instance().setQuitRequested(true);
    }
    std::function<void()> body;
};

// A run consumes the start-up lists, so each runs in a child process of its
// own; its failures make the exit status.
[[noreturn]] void runSettingsChild(const char* name, const std::function<void()>& body)
{
    // The name keeps the temporary folders of the tests apart; home, settings and data all lie
    // inside, so windows and layouts stored by the user play no part.
    QuivraTesting::TempFolder temp(name);
    QuivraTesting::ScopedEnvironment home("HOME", temp.at("home").c_str());
    std::filesystem::create_directories(temp.at("home"));
    QuivraTesting::ScopedStandardFolders folders;
    folders.set(Platform::kSettingsFolder, temp.at("settings"));
    folders.set(Platform::kUserDataFolder, temp.at("data"));
    Platform::ScreenInfo screen;
    screen.bounds = Platform::PixelRect{0, 0, 1920, 1080};
    screen.available = screen.bounds;
    Platform::HeadlessDisplay display({screen});
    // The display has to be in place before the loop and the application are made, and it is taken
    // away after both are gone. The inner block sees to that: the loop is destroyed at its end,
    // before the display is unset.
    UPlatformDisplay::set(&display);
    {
        Platform::EventLoop loop(&display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        auto* application = new SettingsWindowProgram(body);
        application->run();
        EXPECT_FALSE(application->isStartFailed());
        // Drops the reference from `new` while the event loop is still set, so whatever the
        // application does as it goes still finds the loop.
        application->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
    std::fflush(stdout);
    // Ends the child without returning to the test runner, with 1 if any expectation failed and 0
    // otherwise.
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// Starts the body's child and waits for it. Selections, modifier keys, replaced runners and static
// variables that a body changes belong to that child, so the tests do not depend on each other's
// order.
void runInSettingsProgram(const char* name, const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runSettingsChild(name, body), testing::ExitedWithCode(0), "");
}

// The audio mixer's channels, in its order.
std::vector<QEBChannel*> audioChannels()
{
    // Nodes of other classes are skipped, so a place in this list need not be the channel's index
    // in the mixer. Without a mixer the list is empty, and the tests' size checks stop there.
    std::vector<QEBChannel*> found;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    for (int32 i = 0; mixer && i < mixer->countChannels(); ++i)
        if (PDeviceNode* node = mixer->getChannel(i); node && node->isA("QEBChannel"))
            found.push_back(static_cast<QEBChannel*>(node));
    return found;
}

// The channel's settings view, made or brought up through its view of kind 0;
// the window holds it.
PTrackEffectWindow* settingsOf(PMixerChannel* channel)
{
    CmObject* made = channel ? channel->createView(PDeviceNode::kSettingsView, 0) : nullptr;
    if (!made) return nullptr;
    // The reference that createView gave is dropped at once, so the pointer handed back is
    // borrowed: it holds as long as the window is open and must not be used after a close.
    made->releaseRef();
    // A view of another class gives null, as a null channel or a refused view does, so a caller
    // has one case to check.
    return made->isA("PTrackEffectWindow") ? static_cast<PTrackEffectWindow*>(made) : nullptr;
}

// A channel without a parameter of this tag gives -1, which differs from the 0 and 1 of a switch.
int32 valueOf(PMixerChannel* channel, int32 tag)
{
    UValue* value = channel->getParameterByTag(tag);
    return value ? value->getValue() : -1;
}

// Reads the channel's edit switch by its path: 1 with a settings window open, 0 without, and -1 if
// the channel has no such value.
int32 editSettingOf(PMixerChannel* channel)
{
    UValue* value = channel->findValueByPath("editSetting");
    return value ? value->getValue() : -1;
}

int32 openSettingsViews()
{
    CmArray views(0, 10);
    // The array just lists the views and does not own them, so they outlive it when the function
    // returns.
    views.ownership = 0;
    return UDesktop::collectViews("PTrackEffectWindow", views);
}

// What the window answers to a command of the category "Edit" and the answer
// it left; `handled` false when nothing took it.
struct CommandAnswer
{
    bool handled;
    // In these tests 1 means that the window takes the command and 0 that it leaves it to others.
    int32 answer;
};

// Sends one edit command straight to the window, past the command manager's own routing. With
// "CanInterpret" the window is asked whether it would act, with "Interpret" it is told to.
CommandAnswer sendCommand(PTrackEffectWindow* view, const char* message, const char* name)
{
    auto* action = new GAction("Edit", name);
    FMessage command(message);
    command.setObject("Action", action, 2);
    // The message holds the action from here on, so the test's own reference can go before the
    // message is sent.
    action->releaseRef();
    // Cleared first, so the answer read afterwards comes from this window and this sending.
    GCommandManager::clearAnswer(command);
    const bool handled = view->notify(command);
    return {handled, GCommandManager::takeAnswer(command, handled)};
}

// The menu's titles in order, "-" for a separator.
std::vector<std::string> titlesOf(UMenu& menu)
{
    std::vector<std::string> titles;
    // Empty places in the menu are passed over, so the list can be shorter than the item count.
    for (int32 i = 0; i < menu.getItemCount(); ++i)
        if (UCommandMenuItem* item = menu.getItem(i))
            titles.push_back(item->isSeparator() ? "-" : utf8Of(item->getTitle()));
    return titles;
}

// Posted work and deferred notices, as the idle passes between two of a
// user's keys carry them all out (the mixers echo each other's selection a
// round later); then whether `done` holds.
template <class Done>
bool settle(Done done)
{
    // All twenty rounds run even if the condition holds earlier, and it is tested once at the end.
    // A state that a later notice would undo therefore does not pass.
    for (int round = 0; round < 20; ++round)
    {
        // Deferred notices go first, so a message they post is delivered in the same round; a
        // notice deferred while messages are delivered waits for the next round.
        FDependencies::instance()->flushDeferred();
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    return done();
}

// Follows the mixer's count through the window's whole life. From `before` it goes to before + 1
// on opening, stays there through the rebuilds and the switch to the second channel, falls to
// `before` on the MIDI channel, rises again on the return to audio and ends at `before` with the
// close.
TEST(TrackEffectWindow, AnAudioChannelsWindowCountsOnceWhateverItRebuildsOrSwitchesTo)
{
    runInSettingsProgram(
        "settingscount",
        []
        {
            QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            ASSERT_NE(mixer, nullptr);
            const std::vector<QEBChannel*> channels = audioChannels();
            ASSERT_GE(channels.size(), 2u) << "the program's mixer has its bus channels";
            QEBChannel* first = channels[0];
            QEBChannel* second = channels[1];
            // Taken before any window of this test opens; the later checks measure against it.
            const int32 before = mixer->countSettingsWindows();

            PTrackEffectWindow* view = settingsOf(first);
            ASSERT_NE(view, nullptr) << "the start-up installs the channels' view factory";
            ASSERT_NE(view->getWindow(), nullptr);
            EXPECT_EQ(mixer->countSettingsWindows(), before + 1);
            // A channel's editor window is the settings view itself, not the desktop window around
            // it.
            EXPECT_EQ(first->getEditorWindow(), view);
            EXPECT_EQ(editSettingOf(first), 1) << "the channel's edit switch shows the open window";
            EXPECT_EQ(utf8Of(view->getWindow()->getTitle()), utf8Of(first->editorTitle()));
            ASSERT_NE(view->getContent(), nullptr) << "the skin has the channel class's settings";
            // The view is as wide as the content the skin made for this channel, so nothing is cut
            // off or left blank at the side.
            EXPECT_EQ(view->getContent()->getWidth(), view->getWidth());

            // Asked again: the same window.
            EXPECT_EQ(settingsOf(first), view);
            // A second request brings up the view that exists; it does not add another.
            EXPECT_EQ(openSettingsViews(), 1);

            // Two rebuilds build the content again and count nothing.
            for (int round = 0; round < 2; ++round)
            {
                // Each round sends a fresh message, as a running program would, and the content
                // has to be there again after it.
                FMessage rebuild("updateView");
                EXPECT_TRUE(view->notify(rebuild));
                EXPECT_NE(view->getContent(), nullptr);
            }
            EXPECT_EQ(mixer->countSettingsWindows(), before + 1);

            // To another audio channel: the count stays, the edit switches follow.
            view->setChannel(second, false);
            EXPECT_EQ(mixer->countSettingsWindows(), before + 1);
            // The channel that was left has to forget the window, or its switch would stay on for
            // a window that shows another channel.
            EXPECT_EQ(first->getEditorWindow(), nullptr);
            EXPECT_EQ(editSettingOf(first), 0);
            EXPECT_EQ(second->getEditorWindow(), view);
            EXPECT_EQ(editSettingOf(second), 1);
            EXPECT_EQ(utf8Of(view->getWindow()->getTitle()), utf8Of(second->editorTitle()));

            // A MIDI channel counts nothing; back to audio counts once more.
            auto* midi = new PMidiChannel;
            midi->setName(u"Keys");
            // The same view serves both kinds of channel, so the count has to follow the channel's
            // kind and not the view.
            view->setChannel(midi, false);
            EXPECT_EQ(mixer->countSettingsWindows(), before);
            EXPECT_EQ(midi->getEditorWindow(), view);
            ASSERT_NE(view->getContent(), nullptr) << "the MIDI channel's own settings";
            view->setChannel(first, false);
            EXPECT_EQ(mixer->countSettingsWindows(), before + 1);
            // The channel that was left has no window now, which lets the last step of this test
            // open one for it.
            EXPECT_EQ(midi->getEditorWindow(), nullptr);

            // Closing gives the count back and turns the switch off.
            view->getWindow()->close();
            EXPECT_EQ(mixer->countSettingsWindows(), before);
            EXPECT_EQ(first->getEditorWindow(), nullptr);
            EXPECT_EQ(editSettingOf(first), 0);
            // From here on `view` points to a closed window and is not used again.
            EXPECT_EQ(openSettingsViews(), 0);

            // The MIDI channel's own window, through its own seam.
            PTrackEffectWindow* midiView = settingsOf(midi);
            ASSERT_NE(midiView, nullptr) << "the start-up installs the MIDI channels' view factory";
            // The MIDI channel has a real window open here, and the audio mixer's count still does
            // not move.
            EXPECT_EQ(mixer->countSettingsWindows(), before);
            midiView->getWindow()->close();
            // The channel was made by this test and put into no mixer, so its reference is dropped
            // here, after its window has closed.
            midi->releaseRef();
        });
}

// The window is its channel's dependent: renaming the channel while the
// window shows it retitles the window; a channel it left, or one renamed
// after the window closed, changes nothing of it.
TEST(TrackEffectWindow, ARenameRetitlesTheOpenWindowOfThatChannelOnly)
{
    runInSettingsProgram(
        "settingsrename",
        []
        {
            const std::vector<QEBChannel*> channels = audioChannels();
            ASSERT_GE(channels.size(), 2u);
            QEBChannel* first = channels[0];
            QEBChannel* second = channels[1];
            PTrackEffectWindow* view = settingsOf(first);
            ASSERT_NE(view, nullptr);
            UWindow* window = view->getWindow();
            ASSERT_NE(window, nullptr);
            // The new title reaches the window by a deferred notice, so each comparison first lets
            // the posted work run. The lambda keeps the window's pointer and therefore serves only
            // until the window is closed.
            const auto titled = [window](const std::string& title)
            { return settle([&] { return utf8Of(window->getTitle()) == title; }); };

            // The title names the channel's kind, then the channel.
            first->getTitleValue()->fromString(u"Lead Vocal");
            // The channel's name changes at once and needs no settling; the window's title follows
            // later.
            EXPECT_EQ(utf8Of(first->getName()), "Lead Vocal");
            const std::string firstTitle = utf8Of(first->editorTitle());
            // " - Lead Vocal" is 13 characters long, three for the separator and ten for the name,
            // so a longer title has the kind's name in front of it.
            EXPECT_TRUE(firstTitle.size() > 13 && firstTitle.ends_with(" - Lead Vocal")) << firstTitle;
            EXPECT_TRUE(titled(firstTitle)) << utf8Of(window->getTitle());

            // Shown elsewhere: the channel it left no longer reaches it.
            view->setChannel(second, false);
            // Taken before the first channel is renamed again, so the comparison after that rename
            // shows that the window's title stayed as it was.
            const std::string secondTitle = utf8Of(second->editorTitle());
            EXPECT_TRUE(titled(secondTitle));
            first->getTitleValue()->fromString(u"Backing Vocal");
            EXPECT_TRUE(titled(secondTitle)) << "a former channel's rename";
            second->getTitleValue()->fromString(u"Bass");
            // The expected title is asked for after the rename, so it already has the new name in
            // it.
            EXPECT_TRUE(titled(utf8Of(second->editorTitle())));
            EXPECT_TRUE(utf8Of(window->getTitle()).ends_with(" - Bass"));

            // Closed: a later rename reaches no window.
            window->close();
            second->getTitleValue()->fromString(u"Bass DI");
            // Settling carries out the notices of the rename after the close. The window's pointer
            // is no longer valid, so the check counts open views instead of reading a title.
            EXPECT_TRUE(settle([] { return openSettingsViews() == 0; }));
            EXPECT_EQ(utf8Of(second->getName()), "Bass DI");
        });
}

// Drives the windows through the channels' edit switches alone. Switching on acts at once, while
// switching off posts a request, which is why only the latter needs settling before the check.
TEST(TrackEffectWindow, TheEditSwitchOpensTheWindowAndTurnedOffClosesIt)
{
    runInSettingsProgram(
        "settingsswitch",
        []
        {
            const std::vector<QEBChannel*> channels = audioChannels();
            ASSERT_GE(channels.size(), 2u);
            QEBChannel* first = channels[0];
            QEBChannel* second = channels[1];
            UValue* edit = first->findValueByPath("editSetting");
            ASSERT_NE(edit, nullptr);
            edit->setValueAndUpdate(1);
            PTrackEffectWindow* view = PTrackEffectWindow::findShowing(first);
            ASSERT_NE(view, nullptr) << "switching the channel's edit on opens its window";
            EXPECT_EQ(edit->getValue(), 1);

            // With the track mixer, another channel's switch takes the open window.
            ASSERT_NE(PTrackMixerDevice::getInstance(), nullptr);
            UValue* otherEdit = second->findValueByPath("editSetting");
            otherEdit->setValueAndUpdate(1);
            EXPECT_EQ(openSettingsViews(), 1);
            // The open view moves to the second channel instead of a second window opening, and
            // the first channel's switch goes off without anyone touching it.
            EXPECT_EQ(view->getChannel(), second);
            EXPECT_EQ(edit->getValue(), 0);
            EXPECT_EQ(otherEdit->getValue(), 1);

            // Off: the window closes once the posted request arrives.
            otherEdit->setValueAndUpdate(0);
            EXPECT_TRUE(settle([] { return openSettingsViews() == 0; }));
            EXPECT_EQ(second->getEditorWindow(), nullptr);

            // Closed while Command is held (the quit key): the switch goes off
            // and no window opens again.
            edit->setValueAndUpdate(1);
            // The earlier window is gone, so the view is looked up anew here and again for the
            // close; the old pointer would not do.
            ASSERT_NE(PTrackEffectWindow::findShowing(first), nullptr);
            UController& controller = UController::instance();
            // The modifier keys are kept and put back around the close, so the checks and the rest
            // of the program do not run with Command held.
            const int32 keys = controller.getModifiers();
            controller.setModifiers(UController::kCommand);
            PTrackEffectWindow::findShowing(first)->getWindow()->close();
            controller.setModifiers(keys);
            EXPECT_EQ(openSettingsViews(), 0);
            EXPECT_EQ(edit->getValue(), 0);
        });
}

// The inspector's channel panel has the strip's "e": its switch is the
// channel's own, so it opens the channel's settings window and shows it open.
TEST(TrackEffectWindow, TheChannelInspectorsEditSwitchOpensTheSettingsWindow)
{
    runInSettingsProgram(
        "settingsinspector",
        []
        {
            const std::vector<QEBChannel*> channels = audioChannels();
            ASSERT_FALSE(channels.empty());
            QEBChannel* channel = channels[0];
            // The channel serves as the view's controller, and the inspector's controls take their
            // values from it.
            UView* inspector = UGuiDescription::createView("ChannelInspector", static_cast<IController*>(channel));
            ASSERT_NE(inspector, nullptr);
            CmArray controls(8, 8);
            // The inspector keeps its controls; the array must not delete them.
            controls.ownership = 0;
            inspector->findViewsOfClass("UControl", controls, true);
            UControl* edit = nullptr;
            // Compares the value objects themselves, not their titles or numbers. A control with a
            // value of its own that happened to read the same would not be found.
            for (int32 i = 0; i < controls.count(); ++i)
                if (auto* control = static_cast<UControl*>(controls.at(i));
                    control->getValue() && control->getValue() == channel->findValueByPath("editSetting"))
                    edit = control;
            ASSERT_NE(edit, nullptr) << "the inspector binds the channel's editSetting";
            edit->getValue()->setValueAndUpdate(1);
            PTrackEffectWindow* view = PTrackEffectWindow::findShowing(channel);
            ASSERT_NE(view, nullptr) << "the switch opened the channel's settings window";
            // Already open: switched again, the same window stays the only one.
            edit->getValue()->setValueAndUpdate(0);
            // The close is carried out here, before the switch goes on again, so the window
            // counted below is a newly opened one.
            EXPECT_TRUE(settle([] { return openSettingsViews() == 0; }));
            edit->getValue()->setValueAndUpdate(1);
            EXPECT_EQ(openSettingsViews(), 1);
            EXPECT_EQ(edit->getValue()->getValue(), 1) << "the switch shows the open window";
            // The test made this view itself, so it releases it; the settings window opened
            // through it belongs to the desktop.
            inspector->releaseRef();
        });
}

// Builds the context menu by sending the window a "ContextMenu" message with an empty menu in it,
// then sends choices as "MenuSelect" messages with a tag. A MIDI channel's window must offer no
// mixer files, while an audio channel's offers four file entries in two groups.
TEST(TrackEffectWindow, OnlyAnAudioChannelsContextMenuOffersTheMixerFiles)
{
    runInSettingsProgram(
        "settingsmenu",
        []
        {
            const std::vector<QEBChannel*> channels = audioChannels();
            ASSERT_GE(channels.size(), 2u);
            auto* midi = new PMidiChannel;
            PTrackEffectWindow* midiView = settingsOf(midi);
            ASSERT_NE(midiView, nullptr);
            {
                auto* menu = new UMenu(u"Context");
                FMessage context("ContextMenu");
                context.setObject("Menu", menu, 0);
                midiView->notify(context);
                // Looks for the word in the titles, which the entries for all mixer settings have;
                // the title is shown if one turns up.
                for (const std::string& title : titlesOf(*menu))
                    EXPECT_EQ(title.find("Mixer"), std::string::npos) << title;
                menu->releaseRef();
            }
            midiView->getWindow()->close();
            midi->releaseRef();

            PTrackEffectWindow* view = settingsOf(channels[0]);
            ASSERT_NE(view, nullptr);
            struct Case
            {
                // True puts one entry into the menu before the window is asked to add its own.
                bool withItem;
                std::vector<std::string> titles;
            };
            // After the base view's own item (the window was opened in the
            // kind stored for its class).
            const std::vector<std::string> files = {"Always on Top",          "-", "Save Selected Channels",
                                                    "Load Selected Channels", "-", "Save All Mixer Settings",
                                                    "Load All Mixer Settings"};
            // One entry followed by the seven of `files` makes eight: the window adds its entries
            // after what is there and puts no separator before the first.
            std::vector<std::string> afterItem = {"Earlier"};
            afterItem.insert(afterItem.end(), files.begin(), files.end());
            for (const Case& each : {Case{false, files}, Case{true, afterItem}})
            {
                SCOPED_TRACE(each.withItem);
                // Each case needs a menu of its own, because the window appends to what it is
                // given.
                auto* menu = new UMenu(u"Context");
                if (each.withItem) menu->addCommandItem(u"Earlier", 1, nullptr);
                FMessage context("ContextMenu");
                context.setObject("Menu", menu, 0);
                EXPECT_TRUE(view->notify(context));
                EXPECT_EQ(titlesOf(*menu), each.titles);
                menu->releaseRef();
            }

            // A choice selects the window's channel alone first (selected
            // without showing, so that the window keeps its channel).
            QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            mixer->selectChannel(channels[1], false, PMixerChannel::kModeExclusive);
            // Makes sure that the window's channel starts out unselected; otherwise the check
            // after the choice would prove nothing.
            ASSERT_FALSE(channels[0]->isSelected());
            FMessage select("MenuSelect");
            // Tag 0 names no file operation, yet the channel is selected all the same: the
            // selection comes with any choice, not with the dialog.
            select.setInt("Tag", 0);
            EXPECT_TRUE(view->notify(select));
            EXPECT_TRUE(channels[0]->isSelected());
            EXPECT_FALSE(channels[1]->isSelected());

            // The tag is the mixer's file operation: its file dialog comes up
            // (cancelled here); a tag of none shows nothing.
            static std::vector<std::string> prompts;
            // The list is static because the runner below captures nothing and can still reach it.
            prompts.clear();
            // The runner stands in for the file dialog: it notes the prompt and leaves the answer
            // untouched. The earlier one is kept and put back at the end.
            const UFileSelector::Runner before = UFileSelector::setRunner(
                [](const UFileSelector::Request& request, UFileSelector::Answer&)
                { prompts.push_back(utf8Of(Veltraxon::String(request.prompt))); });
            struct FileCase
            {
                int32 tag;
                std::vector<std::string> prompts;
            };
            // The window takes the message in all four cases, and the prompts tell them apart:
            // 5101 and 5106 bring up one dialog each, 0 and 5107 none.
            for (const FileCase& each : {FileCase{0, {}}, FileCase{5101, {"Save Selected Channels"}},
                                         FileCase{5106, {"Load All Mixer Settings"}}, FileCase{5107, {}}})
            {
                SCOPED_TRACE(each.tag);
                // Without this the prompts of the case before would be counted in the next.
                prompts.clear();
                FMessage chosen("MenuSelect");
                chosen.setInt("Tag", each.tag);
                EXPECT_TRUE(view->notify(chosen));
                EXPECT_EQ(prompts, each.prompts);
            }
            UFileSelector::setRunner(before);
        });
}

// The window answers an edit command only while its channel is selected, so the same view is tried
// with another channel selected and then with its own.
TEST(TrackEffectWindow, EditCommandsActOnlyOnASelectedChannel)
{
    runInSettingsProgram(
        "settingscommands",
        []
        {
            const std::vector<QEBChannel*> channels = audioChannels();
            ASSERT_GE(channels.size(), 2u);
            QEBChannel* channel = channels[0];
            QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            // Another channel is selected before the window opens. Done afterwards, showing that
            // channel would move the window to it, and the window's own channel could not be
            // tested unselected.
            mixer->selectChannel(channels[1], true, PMixerChannel::kModeExclusive);
            PTrackEffectWindow* view = settingsOf(channel);
            ASSERT_NE(view, nullptr);

            // Not selected: the window leaves "Solo" to others.
            const int32 solo = valueOf(channel, PTrackEffectWindow::kSoloTag);
            EXPECT_EQ(sendCommand(view, "Interpret", "Solo").answer, 0);
            // The value is compared as well as the answer, so a command that was refused but still
            // carried out would show.
            EXPECT_EQ(valueOf(channel, PTrackEffectWindow::kSoloTag), solo);

            // The window shows this channel already, so selecting it leaves the window where it
            // is.
            mixer->selectChannel(channel, true, PMixerChannel::kModeExclusive);
            ASSERT_TRUE(channel->isSelected());
            struct Case
            {
                const char* name;
                int32 tag;
            };
            // Each command is asked about once and carried out twice. Starting from 0, the value
            // stays 0 after the question, becomes 1 after the first command and is 0 again after
            // the second.
            for (const Case& each : {Case{"Mute", PTrackEffectWindow::kMuteTag},
                                     Case{"Record Enable", PTrackEffectWindow::kRecordEnableTag}})
            {
                SCOPED_TRACE(each.name);
                const int32 was = valueOf(channel, each.tag);
                const CommandAnswer asked = sendCommand(view, "CanInterpret", each.name);
                EXPECT_EQ(asked.answer, 1);
                EXPECT_EQ(valueOf(channel, each.tag), was) << "asking changes nothing";
                EXPECT_EQ(sendCommand(view, "Interpret", each.name).answer, 1);
                EXPECT_EQ(valueOf(channel, each.tag), was != 0 ? 0 : 1);
                sendCommand(view, "Interpret", each.name);
                EXPECT_EQ(valueOf(channel, each.tag), was);
            }
            // A command of another name is the base's.
            EXPECT_EQ(sendCommand(view, "CanInterpret", "Select All").answer, 0);

            // "Edit Channel Settings" closes the window.
            EXPECT_EQ(sendCommand(view, "CanInterpret", "Edit Channel Settings").answer, 1);
            // Asking whether the window would take the command must not close it.
            EXPECT_EQ(openSettingsViews(), 1);
            sendCommand(view, "Interpret", "Edit Channel Settings");
            // The close is posted rather than done within the command, so the window goes once the
            // messages are delivered.
            EXPECT_TRUE(settle([] { return openSettingsViews() == 0; }));
        });
}

// Keeps two windows open and selects channels through the mixer. Only a selection that asks to be
// shown, of a channel that no window has, may move a window, and then it moves the front one.
TEST(TrackEffectWindow, TheSelectionMovesTheFrontWindowUnlessOneShowsTheChannel)
{
    runInSettingsProgram(
        "settingsfollow",
        []
        {
            QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            const std::vector<QEBChannel*> channels = audioChannels();
            ASSERT_GE(channels.size(), 3u);
            PTrackEffectWindow* back = settingsOf(channels[0]);
            // Opened last, so this window is the front one and the first lies behind it.
            PTrackEffectWindow* front = settingsOf(channels[1]);
            ASSERT_TRUE(back && front);
            ASSERT_NE(back, front);
            const int32 counted = mixer->countSettingsWindows();

            // Shown already (in the window behind): nothing moves.
            mixer->selectChannel(channels[0], true, PMixerChannel::kModeExclusive);
            EXPECT_EQ(back->getChannel(), channels[0]);
            // Had the front window followed here, two windows would show the same channel.
            EXPECT_EQ(front->getChannel(), channels[1]);
            // Selected without showing: nothing moves either.
            mixer->selectChannel(channels[2], false, PMixerChannel::kModeToggle);
            EXPECT_EQ(front->getChannel(), channels[1]);
            // Shown nowhere: the front window takes it.
            mixer->selectChannel(channels[2], true, PMixerChannel::kModeExclusive);
            EXPECT_EQ(front->getChannel(), channels[2]);
            EXPECT_EQ(back->getChannel(), channels[0]);
            // The front window has left this channel, so the channel no longer names it as its
            // editor.
            EXPECT_EQ(channels[1]->getEditorWindow(), nullptr);
            // One channel lost its window and another gained one, so the count is the same as
            // before.
            EXPECT_EQ(mixer->countSettingsWindows(), counted);

            // A channel that leaves the mixer takes its window with it.
            QEBChannel* extra = mixer->createChannel(static_cast<CmObject*>(nullptr), PMixerChannel::kSubmixer);
            ASSERT_NE(extra, nullptr);
            {
                PTrackEffectWindow* gone = settingsOf(extra);
                ASSERT_NE(gone, nullptr);
                // Taken with the extra channel's window open. Three views are open here, and the
                // removal takes the count down by one and the open views to two.
                const int32 withIt = mixer->countSettingsWindows();
                ASSERT_TRUE(mixer->removeMixerChannel(extra));
                // The window is gone as soon as the removal returns, with no settling in between,
                // and `gone` must not be used after it.
                EXPECT_EQ(mixer->countSettingsWindows(), withIt - 1);
                EXPECT_EQ(openSettingsViews(), 2);
            }
        });
}

// A key changes the track mixer's selected index at once; the window's channel follows through
// notices and messages, which settle() carries out.
TEST(TrackEffectWindow, TheArrowKeysStepTheTrackMixerAndTheWindowFollows)
{
    runInSettingsProgram(
        "settingskeys",
        []
        {
            PDevice* trackMixer = PTrackMixerDevice::getInstance();
            ASSERT_NE(trackMixer, nullptr);
            // Two neighbours in the track mixer's list that are audio channels.
            int32 index = -1;
            // Stops at the first pair and looks no further than the last channel but one, so i + 1
            // is a valid index. If the channels at 2 and 3 are the first such pair, the index is
            // 2; with no pair it stays -1 and the assertion below ends the test.
            for (int32 i = 0; i + 1 < trackMixer->countChannels() && index < 0; ++i)
                if (trackMixer->getChannel(i)->isA("QEBChannel") && trackMixer->getChannel(i + 1)->isA("QEBChannel"))
                    index = i;
            ASSERT_GE(index, 0);
            auto* left = static_cast<PMixerChannel*>(trackMixer->getChannel(index));
            auto* right = static_cast<PMixerChannel*>(trackMixer->getChannel(index + 1));
            // This parameter of the track mixer holds the selected channel's place in the list,
            // the same numbering as `index`.
            UValue* selected = trackMixer->getParameterByTag(PTrackEffectWindow::kSelectedTag);
            ASSERT_NE(selected, nullptr);
            // Set before the window opens, so the first key steps from a known place: index to
            // index + 1 with the right arrow and back with the left.
            selected->setValue(index);
            PTrackEffectWindow* view = settingsOf(left);
            ASSERT_NE(view, nullptr);

            EXPECT_TRUE(view->onKeyDown(UKeyCode(0, UKeyCode::kRight, 0)));
            EXPECT_EQ(selected->getValue(), index + 1);
            EXPECT_TRUE(settle([&] { return view->getChannel() == right; }))
                << "the first open window shows the newly selected channel";
            // The window changed its channel; the step did not open another one.
            EXPECT_EQ(openSettingsViews(), 1);
            EXPECT_TRUE(view->onKeyDown(UKeyCode(0, UKeyCode::kLeft, 0)));
            EXPECT_EQ(selected->getValue(), index);
            EXPECT_TRUE(settle([&] { return view->getChannel() == left; }));
            EXPECT_FALSE(view->onKeyDown(UKeyCode(0, UKeyCode::kUp, 0))) << "other keys are not the window's";
        });
}

// Takes one window through storing and restoring by the window manager's factory. Both directions
// work only while the manager is in a workspace operation, so the test switches that state off and
// on around them.
TEST(TrackEffectWindow, LayoutsStoreTheChannelsPathAndRestoreItsWindow)
{
    runInSettingsProgram(
        "settingslayouts",
        []
        {
            QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            const std::vector<QEBChannel*> channels = audioChannels();
            ASSERT_GE(channels.size(), 1u);
            QEBChannel* channel = channels[0];
            UWindowManager* manager = UWindowManager::instance();
            UWindowFactory* factory = manager->findFactory(PMixerChannelEditorFactory::kAudioFactoryName);
            ASSERT_NE(factory, nullptr) << "the start-up registers the audio channels' factory";
            ASSERT_NE(manager->findFactory(PMixerChannelEditorFactory::kMidiFactoryName), nullptr);
            PTrackEffectWindow* view = settingsOf(channel);
            ASSERT_NE(view, nullptr);
            UWindow* window = view->getWindow();
            // Audio and MIDI channels share one view class, so a factory has to look at the
            // window's channel to know whether the window is its own.
            EXPECT_TRUE(factory->ownsWindow(window));
            EXPECT_FALSE(manager->findFactory(PMixerChannelEditorFactory::kMidiFactoryName)->ownsWindow(window))
                << "an audio channel is not the MIDI factory's";
            Veltraxon::String expected;
            // The path is taken relative to the mixer, and the stored attribute has to match it.
            channel->getPath(expected, mixer);

            manager->setWorkspaceOperation(false);
            {
                auto* state = new FAttributes;
                EXPECT_FALSE(factory->storeWindow(window, state, nullptr)) << "no layout, nothing stored";
                Veltraxon::String path;
                // The attributes themselves are checked too, so a path written in spite of the
                // false answer would show.
                EXPECT_FALSE(state->getString("PlugId", path));
                state->releaseRef();
            }
            // Stays on through the restoring cases below.
            manager->setWorkspaceOperation(true);
            auto* stored = new FAttributes;
            EXPECT_TRUE(factory->storeWindow(window, stored, nullptr));
            Veltraxon::String path;
            ASSERT_TRUE(stored->getString("PlugId", path));
            EXPECT_EQ(utf8Of(path), utf8Of(expected));
            // Two empty paths would compare equal as well, so the path is also checked to have
            // something in it.
            EXPECT_FALSE(path.isEmpty());
            // Closed before restoring, so a window that appears below was made from the
            // attributes.
            window->close();
            ASSERT_EQ(openSettingsViews(), 0);

            struct Case
            {
                const char* what;
                // Adds a "plugNodeID" block of zero length beside the path; such a block must not
                // keep the path from being used.
                bool emptyBlock;
                const char* plugId; // null: the stored path
                const char* title;
                // Whether the factory is expected to give a window; if not, the title columns are
                // not compared.
                bool opens;
                const char* shownTitle; // null: the channel's own title
            };
            // The first two cases restore by the stored path and differ in the block and the
            // title. The last two name no channel of the mixer, so no window may open.
            const Case cases[] = {
                {"an empty block and a path", true, nullptr, "Kept Title", true, "Kept Title"},
                {"an empty title", false, nullptr, "", true, nullptr},
                {"a path to no channel", false, "Channels\\Nobody", "", false, nullptr},
                {"the device itself", false, "", "", false, nullptr},
            };
            for (const Case& each : cases)
            {
                SCOPED_TRACE(each.what);
                auto* state = new FAttributes;
                if (each.emptyBlock) state->setBinaryData("plugNodeID", "", 0, true);
                state->setWideString("PlugId", each.plugId ? Veltraxon::String(each.plugId).text16() : path.text16());
                state->setWideString("Title", Veltraxon::String(each.title).text16());
                // Gives the restored window, or null when the path leads to no channel.
                UWindow* opened = factory->openWindow(state, nullptr);
                EXPECT_EQ(opened != nullptr, each.opens);
                if (opened)
                {
                    // Reads the channel back from the plain window, which proves that the path led
                    // to the same channel that was stored.
                    EXPECT_EQ(PTrackEffectWindow::getWindowChannel(opened), channel);
                    EXPECT_EQ(utf8Of(opened->getTitle()),
                              each.shownTitle ? std::string(each.shownTitle) : utf8Of(channel->editorTitle()));
                    // Closed before the next case; a window still open would already be showing
                    // the channel then.
                    opened->close();
                }
                state->releaseRef();
            }
            // No layout: nothing restored.
            manager->setWorkspaceOperation(false);
            // These attributes hold the path that opened windows above, so the null comes from the
            // workspace state being off.
            EXPECT_EQ(factory->openWindow(stored, nullptr), nullptr);
            EXPECT_EQ(openSettingsViews(), 0);
            stored->releaseRef();
        });
}

// In the program a MIDI channel makes the track mixer's sections from the
// skin, so its strip stacks them as an audio channel's does; ids outside the
// sections make nothing.
TEST(TrackEffectWindow, AMidiChannelsStripStacksItsSectionsFromTheSkin)
{
    // First asks the channel for single sections by id and checks their sizes, then stacks them in
    // a channel strip and checks that the strip's height is their sum.
    runInSettingsProgram(
        "midi-sections",
        []
        {
            auto* midi = new PMidiChannel;
            midi->setName(u"Keys");
            struct Case
            {
                // The view id handed to the channel, written in hexadecimal here and in the
                // failure texts.
                int32 id;
                // A width of 0 marks an id for which the channel must give no view.
                int32 width;
                int32 height;
            };
            const Case cases[] = {{0x1000, 32, 196}, {0x1001, 64, 196}, {0x1002, 32, 20},  {0x1003, 64, 20},
                                  {0x1081, 64, 96},  {0x1082, 64, 120}, {0x1185, 32, 96},  {0x108C, 0, 0},
                                  {0x0FFF, 0, 0}};
            for (const Case& each : cases)
            {
                CmObject* made = midi->createView(each.id, 0);
                if (each.width == 0)
                {
                    EXPECT_EQ(made, nullptr) << std::hex << each.id;
                    if (made) made->releaseRef();
                    // There is no frame to measure in this case; a view made against expectation
                    // has been released just above, so it does not linger.
                    continue;
                }
                ASSERT_NE(made, nullptr) << std::hex << each.id;
                ASSERT_TRUE(made->isA("UView"));
                const URect& frame = static_cast<UView*>(made)->getFrameRect();
                EXPECT_EQ(frame.getWidth(), each.width) << std::hex << each.id;
                EXPECT_EQ(frame.getHeight(), each.height) << std::hex << each.id;
                // Every control of a section shows one of the channel's values.
                CmArray controls(0, 8);
                // The controls belong to the section; the array only lists them and must not be
                // read after the section is released.
                controls.ownership = 0;
                static_cast<UView*>(made)->findViewsOfClass("UControl", controls, true);
                // Among the ids above, the height of 196 picks out the two fader sections, narrow
                // and wide.
                if (each.height == 196) EXPECT_GE(controls.count(), 4) << "a fader section's controls";
                // A control that the skin names but the channel does not know would have no value
                // here, and the message gives its class and the section's id.
                for (int32 i = 0; i < controls.count(); ++i)
                    EXPECT_NE(static_cast<UControl*>(controls.at(i))->getValue(), nullptr)
                        << std::hex << each.id << ": a " << controls.at(i)->className() << " without a value";
                made->releaseRef();
            }

            // Expanded and wide: the inserts page, the menu strip, the fader
            // section; narrow with the I/O section: no extended page.
            auto* viewType = new UExtendedValue(0, 3);
            // Set before the strip is made, so its first build already stacks the expanded page.
            viewType->setValue(UExtendedValue::kExpanded);
            auto* strip = new PTrackMixerChannelStrip(URect(), u"Keys", midi, nullptr, viewType, nullptr);
            EXPECT_EQ(strip->countSubViews(), 3);
            // The page of 120, the menu strip of 18 and the fader section of 196 make 334.
            EXPECT_EQ(strip->getHeight(), 120 + 18 + 196);
            strip->getWidthValue()->setValue(0);
            viewType->setValue(UExtendedValue::kShowIO);
            // The strip is told to rebuild after both its width and its view type have changed, so
            // one rebuild takes in the two together.
            FMessage rebuild(PTrackMixerChannelStrip::kUpdateView);
            strip->notify(rebuild);
            EXPECT_EQ(strip->countSubViews(), 3);
            EXPECT_EQ(strip->getWidth(), 32);
            // The I/O section of 20 takes the place of the inserts page of 120, so the height goes
            // from 334 to 234 while the number of sections stays three.
            EXPECT_EQ(strip->getHeight(), 20 + 18 + 196);
            strip->releaseRef();
            viewType->releaseRef();
            // The strip is gone but its notices and messages may still be waiting. They are
            // carried out before the channel is released, so none of them meets a channel that no
            // longer exists.
            FDependencies::instance()->flushDeferred();
            FMessenger::instance()->deliverMessages();
            midi->releaseRef();
        });
}

// The MIDI mixer's selection moves the front settings window to a MIDI
// channel, whose page holds its insert and send columns; the window that
// leaves a channel lets its columns go, and a MIDI channel leaving the mixer
// closes its window, which then never touches the channel again.
TEST(TrackEffectWindow, TheMidiSelectionSwitchesTheWindowAndAGoneChannelClosesIt)
{
    // One window goes from an audio channel to the first MIDI channel, then to the second, and
    // closes when that one is removed. The views counted by each channel show whether a page that
    // was left still hangs on to it.
    runInSettingsProgram(
        "settingsmidi",
        []
        {
            PMidiMixerDevice* midiMixer = PMidiMixerDevice::getInstance();
            ASSERT_NE(midiMixer, nullptr);
            const std::vector<QEBChannel*> channels = audioChannels();
            ASSERT_FALSE(channels.empty());
            PTrackEffectWindow* view = settingsOf(channels[0]);
            ASSERT_NE(view, nullptr);
            auto* keys = new PMidiChannel;
            keys->setName(u"Keys");
            auto* bass = new PMidiChannel;
            bass->setName(u"Bass");
            // The test keeps its own reference to each channel beside the mixer, which is why each
            // is released only after it was removed.
            ASSERT_TRUE(midiMixer->addMidiChannel(keys));
            ASSERT_TRUE(midiMixer->addMidiChannel(bass));

            midiMixer->selectChannel(keys, false, PMixerChannel::kModeToggle);
            EXPECT_EQ(view->getChannel(), channels[0]) << "selected without showing: nothing moves";
            midiMixer->selectChannel(keys, true, PMixerChannel::kModeExclusive);
            // The window came from the audio mixer's side, and a selection in the MIDI mixer moves
            // it all the same.
            EXPECT_EQ(view->getChannel(), keys);
            EXPECT_EQ(keys->getEditorWindow(), view);
            // A MIDI channel's title is its name alone, without the kind that stands before an
            // audio channel's.
            EXPECT_EQ(utf8Of(view->getWindow()->getTitle()), "Keys");
            // Slot kind 0 is the inserts and 1 the sends; each channel counts the columns that
            // show its slots.
            EXPECT_EQ(keys->countSlotsViews(0), 1) << "the page's insert column";
            EXPECT_EQ(keys->countSlotsViews(1), 1) << "the page's send column";

            midiMixer->selectChannel(bass, true, PMixerChannel::kModeExclusive);
            EXPECT_EQ(view->getChannel(), bass);
            EXPECT_EQ(keys->getEditorWindow(), nullptr);
            // A column still counted here would go on watching the slots of a channel that the
            // window no longer shows.
            EXPECT_EQ(keys->countSlotsViews(0), 0) << "the columns went with the page";
            EXPECT_EQ(bass->countSlotsViews(0), 1);

            // The track lets go of its channel while the window shows it.
            ASSERT_TRUE(midiMixer->removeMidiChannel(bass));
            // The test gives up its reference before the messages are delivered, so the posted
            // close arrives when the test no longer keeps the channel alive. The window has to
            // close without reaching for it.
            bass->releaseRef();
            FMessenger::instance()->deliverMessages();
            EXPECT_EQ(openSettingsViews(), 0) << "the window closed with the channel";
            // No window shows this channel any more, so it can be removed and released without
            // further settling.
            ASSERT_TRUE(midiMixer->removeMidiChannel(keys));
            keys->releaseRef();
        });
}

} // namespace TrackEffectWindowTest

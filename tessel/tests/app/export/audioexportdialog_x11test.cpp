// The audio export dialog of the program's skin on a real X server, for a
// mixer with a stereo output: it shows the name, folder, type, rate, depth,
// the output menu and the type's own options (compared with its picture);
// "Cancel" closes it without a file, a click on the default "Export" button
// writes the file and closes it, and "Edit..." of the broadcast options
// opens their editor.

#include "audio/channels/qebchannel.h"
#include "audio/export/commonaudiofilehandlersettings.h"
#include "audio/export/paudioexport.h"
#include "audio/export/paudioexportcontroller.h"
#include "audio/files/formats/abroadcastattrcontroller.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/files/fnfilesystem.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/skintemplate.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"
#include "transport/values/ttimevalue.h"

#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace
{

// The program skin's template of that name, as its text.
std::string programTemplate(const std::string& name)
{
    // The path leads from the test data folder three levels up to the program's skin. If the file
    // cannot be opened the text stays empty, the search fails and the caller gets an empty string.
    std::ifstream file(std::string(QUIVRA_APP_TEST_DATA) + "/../../../program/skin.xml");
    std::stringstream text;
    text << file.rdbuf();
    const std::string skin = text.str();
    // The closing quote belongs to the search text, so a longer name that merely begins with this
    // one does not match.
    const size_t start = skin.find("<template name=\"" + name + "\"");
    // A missing start is passed on as npos, so the one test below covers a missing start and a
    // missing end. The first closing tag ends the block, so a template must not hold another one.
    const size_t end = start == std::string::npos ? start : skin.find("</template>", start);
    if (end == std::string::npos) return {};
    return skin.substr(start, end + std::string("</template>").size() - start);
}

// Publishes, once the modal dialog on top is drawn, its server window and
// where its controls of interest are.
class DialogWatch : public CmObject
{
public:
    // Runs in the dialog's thread on idle messages, while the helper thread reads the results.
    // Other messages are left unhandled; an idle message counts as handled whether or not a dialog
    // was found.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        auto* dialog = dynamic_cast<UModalDialog*>(static_cast<CmObject*>(UController::instance().getModalWindow()));
        // A region that is not empty means parts still wait to be drawn, so the dialog is not
        // published yet.
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
        {
            // Takes back an earlier window, so a dialog that has closed or needs drawing again is
            // not taken for ready.
            native = 0;
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Rebuilt on every pass, so a control that moved or disappeared leaves no old position
            // behind.
            centres.clear();
            // A std::function, because the lambda has to call itself for the nested views.
            std::function<void(UView*)> walk = [&](UView* in)
            {
                for (UView* child : in->subViews())
                {
                    // The test for a value matters: a watched entry may be null, and a control
                    // without a value would otherwise match it.
                    if (auto* control = dynamic_cast<UControl*>(child); control && control->getValue())
                        for (const auto& [name, value] : watched)
                            if (control->getValue() == value)
                            {
                                // Starts at the control's own corner, turns it into window
                                // coordinates and adds half the size. A corner at (100, 50) with a
                                // size of 80 by 20 gives (140, 60).
                                Veltraxon::Point where(0, 0);
                                control->frameToWindow(where);
                                centres[name] = Veltraxon::Point(where.x + control->getWidth() / 2,
                                                                 where.y + control->getHeight() / 2);
                            }
                    walk(child);
                }
            };
            walk(dialog);
            title = dialog->getTitle();
        }
        // Stored last, after the lock is released, so a thread that sees the window here finds
        // positions and title already filled in.
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // Returns false and leaves out unchanged when no control with that name was found in the
    // latest published pass.
    bool centreOf(const std::string& name, Veltraxon::Point& out)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = centres.find(name);
        if (found == centres.end()) return false;
        out = found->second;
        return true;
    }
    // The window of a drawn dialog other than `except`, up to 20 s.
    unsigned long waitForWindow(unsigned long except = 0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Zero and the excepted window both mean keep waiting. The excepted one lets a caller wait
        // for a second dialog opened over the first.
        while ((native.load() == 0 || native.load() == except) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Read once, so the value tested and the value returned are the same even if the dialog's
        // thread changes it in between.
        const unsigned long found = native.load();
        // After a timeout the value may still be the excepted window; it is turned into 0, so
        // callers have one failure value to test.
        return found == except ? 0 : found;
    }
    // Converts a copy, because toMultiByte works on the string itself and the title should stay as
    // notify stored it. Null text becomes an empty string, since std::string cannot be built from
    // null.
    std::string titleText()
    {
        std::lock_guard<std::mutex> lock(mutex);
        Veltraxon::String copy(title);
        copy.toMultiByte();
        return copy.text8() ? copy.text8() : "";
    }
    std::atomic<unsigned long> native{0};
    // Filled in SetUp before a helper thread exists. It holds plain pointers to the controller's
    // values and owns none of them.
    std::map<std::string, UValue*> watched;

private:
    Veltraxon::String title;
    std::mutex mutex;
    std::map<std::string, Veltraxon::Point> centres;
};

class TestExport : public PAudioExport
{
public:
    // Overridden so that setNoDefaults is applied before the exporter or the dialog gets hold of
    // the controller.
    PAudioExportController* createController() override
    {
        auto* made = new PAudioExportController;
        made->setNoDefaults(true);
        return made;
    }
};

// Puts together what the dialog needs, from the X display and the skin to the mixer and the
// exporter. The modal dialog runs in the test's thread, while a helper thread plays the user
// through xdotool.
class AudioExportDialogOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        // Made only when there is none yet. The pointer stays null otherwise, so TearDown releases
        // no file system that belongs to others.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        // A failed assertion here skips the test body, but gtest still calls TearDown, which
        // therefore tests its pointers before using them.
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        for (const char* name : {"AudioExportDialog", "CommonAudioFileSettings"})
        {
            // Takes out a template of that name an earlier test may have left, before the
            // program's own is parsed in.
            QuivraTesting::SkinTemplate::remove(name);
            const std::string block = programTemplate(name);
            ASSERT_FALSE(block.empty()) << name;
            UIWizard::instance()->parseText(("<skin><templates>" + block + "</templates></skin>").c_str());
        }
        UController::instance().addIdleClient(&watch);
        // Answers every alert with 1 at once, so none can wait for a user who is not there.
        previousPresenter = UAlert::setPresenter([](const FAlertRequest&) -> int32 { return 1; });
        // Replaces the rendering with a single block of constant samples, 0.25 on the left and
        // -0.25 on the right, while the request's own processor still writes the file.
        previousRenderer = PAudioExport::setRenderer(
            [](const PAudioExport::RenderRequest& request, bool&)
            {
                Veltraxon::String caption, text;
                request.processor->getProgressText(caption, text);
                std::vector<float> left(4410, 0.25f), right(4410, -0.25f);
                float* buffers[] = {left.data(), right.data()};
                const bool written = request.processor->process(0, 4410, buffers, 4410, nullptr);
                // The argument is the opposite of success: true when process failed.
                request.processor->finish(!written);
                return written;
            });
        engine.emplace();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        // The output bus is there before the controller is made, so the controller finds an output
        // to offer.
        mixer->createOutputBus(u"Stereo Out", ASpeakerArrangement::kStereo, false);
        exporter = new TestExport;
        controller = exporter->ensureController();
        ASSERT_NE(controller, nullptr);
        // An empty name gives the temporary folder itself. The text is widened because the
        // controller is given 16-bit strings.
        Veltraxon::String folder(temp.at("").c_str());
        folder.toWideString();
        controller->setStringValueOf(PAudioExportController::kAudioExportPath, folder.text16());
        controller->setStringValueOf(PAudioExportController::kAudioExportFileName, u"Mix");
        auto* formats = dynamic_cast<UStringListValue*>(controller->findValueByTag(PAudioExportController::kFileFormat));
        ASSERT_NE(formats, nullptr);
        // Chosen by its text, so the test does not depend on the order of the formats in the list.
        formats->setIntValue(formats->indexOf(u"Wave File"), true);
        controller->setIntValueOf(PAudioExportController::kSampleRate, 5);
        static_cast<TTimeValue*>(controller->findValueByTag(PAudioExportController::kEndTime))->setSeconds(0.1, false);
        // Controls are recognized by the value they edit, not by their place in the skin. This
        // follows the choice of format because the options belong to the type. With settings of
        // another class "editBCW" is null and matches no control.
        watch.watched = {
            {"export", controller->findValueByTag(PAudioExportController::kDoAudioExport)},
            {"cancel", controller->findValueByTag(PAudioExportController::kCancel)},
            {"editBCW", controller->getSettings()->isA("CommonAudioFileHandlerSettings")
                            ? static_cast<CommonAudioFileHandlerSettings*>(controller->getSettings())
                                  ->getOptions()
                                  .findValue("editBCW")
                            : nullptr},
        };
    }

    void TearDown() override
    {
        // First of all, as the helper thread uses the watch and the display name, and destroying a
        // thread that was not joined ends the program.
        finish();
        if (exporter) exporter->releaseRef();
        exporter = nullptr;
        if (mixer)
        {
            // Deals with notices still deferred for the mixer while the object exists. The test
            // engine state goes only after the mixer.
            FDependencies::instance()->flushDeferred(mixer);
            mixer->releaseRef();
        }
        engine.reset();
        PAudioExport::setRenderer(previousRenderer);
        UAlert::setPresenter(previousPresenter);
        UController::instance().removeIdleClient(&watch);
        // The helper sets this shared flag on a timeout; left on, it would reach the next test's
        // loop.
        UController::instance().setQuitRequested(false);
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        for (const char* name : {"AudioExportDialog", "CommonAudioFileSettings"})
            QuivraTesting::SkinTemplate::remove(name);
        // Parsing the templates made the shared description, which then finds
        // every skin bitmap by name for the tests that follow.
        UIWizard::instance()->setDescription(nullptr);
        UScheme::setCurrent(nullptr);
        // The shared pointer is cleared before the display object it refers to is destroyed.
        UPlatformDisplay::set(nullptr);
        display.reset();
        if (ownSystem) ownSystem->releaseRef();
    }

    // Returns the exit code of the command, 0 for success, so a program that is not installed
    // shows up as another number.
    int xdotool(const std::string& arguments) { return QuivraTesting::runWithDisplay(server, "xdotool " + arguments); }
    bool click(unsigned long window, const std::string& name)
    {
        Veltraxon::Point where;
        // Uses the position last published; a control that is not shown makes this fail without a
        // click.
        if (!watch.centreOf(name, where)) return false;
        // Coordinates count from the window's corner, so a centre of (140, 60) can be passed on as
        // it is. Button 1 is the left one.
        return xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(where.x) + " " +
                       std::to_string(where.y) + " click 1") == 0;
    }
    // The window as drawn: shots until one matches or 10 s pass.
    std::string shotDiffers(unsigned long window, const std::string& reference)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string problem;
        // The loop tests at its end, so at least one shot is taken however slow the machine is.
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(server, window, shot))
            {
                problem = "no picture of the window";
                // In a do loop this jumps to the condition, so a failed grab is tried again only
                // until the time is up.
                continue;
            }
            problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, reference);
        } while (!problem.empty() && std::chrono::steady_clock::now() < end);
        return problem;
    }

    // The user's part on a helper thread once the dialog is drawn; a dialog
    // that does not come up or does not close ends the modal loop.
    void runDialog(std::function<void(unsigned long window)> user)
    {
        // Comes before the flags are reset, because it sets returned itself. It also joins an
        // earlier helper: assigning to a thread that is still joinable ends the program.
        finish();
        UController::instance().setQuitRequested(false);
        // Cleared before the thread starts, so the helper cannot take the window of an earlier
        // dialog for this one.
        watch.native = 0;
        returned = false;
        helper = std::thread(
            [this, user]
            {
                const unsigned long window = watch.waitForWindow();
                if (!window)
                {
                    UController::instance().setQuitRequested(true);
                    return;
                }
                // Waits until the window has the focus, since keys sent without a window go to the
                // focused one.
                xdotool("windowfocus --sync " + std::to_string(window));
                user(window);
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
                while (!returned.load() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!returned.load()) UController::instance().setQuitRequested(true);
            });
        // Blocks here in the modal loop. Its idle messages feed the watch, which in turn lets the
        // helper go on.
        exporter->runDialog(u"Export Audio Mixdown");
        // After the join the helper has finished, so the locals that the user part wrote through
        // references can be read by the test.
        finish();
    }
    // May be called repeatedly, as a joined thread is no longer joinable. The flag is set first so
    // the helper leaves its wait of up to 15 s instead of holding up the join.
    void finish()
    {
        returned = true;
        if (helper.joinable()) helper.join();
    }

    QuivraTesting::TempFolder temp{"exportdialog"};
    FNFileSystem* ownSystem = nullptr;
    std::string server;
    std::unique_ptr<Platform::Display> display;
    DialogWatch watch;
    std::thread helper;
    std::atomic<bool> returned{false};
    UAlert::Presenter previousPresenter = nullptr;
    PAudioExport::Renderer previousRenderer;
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* mixer = nullptr;
    TestExport* exporter = nullptr;
    // Borrowed from the exporter, so TearDown does not release it.
    PAudioExportController* controller = nullptr;
};

} // namespace

TEST_F(AudioExportDialogOnX11, TheDialogShowsItsValuesAndCancelClosesItWithoutAFile)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    // A folder text of its own: the picture does not show the test's folder.
    controller->setStringValueOf(PAudioExportController::kAudioExportPath, u"/home/user/Music/Exports");
    // The default button pulses by the controller's clock: one still moment,
    // or the picture matches only when a shot meets the reference's tint.
    struct StillClock
    {
        // setClock returns the clock it replaces. The destructor puts it back on every way out of
        // the test, also after a failed assertion.
        UController::Clock before = UController::setClock([] { return int64(5000); });
        ~StillClock() { UController::setClock(before); }
    } still;
    // Starts with a text, so a user part that never ran fails the comparison with the empty
    // string, which stands for a match.
    std::string picture = "not taken";
    bool clicked = false;
    runDialog(
        [&](unsigned long window)
        {
            // The picture is taken before the click, because the click closes the dialog.
            picture = shotDiffers(window, "audio-export-dialog");
            clicked = click(window, "cancel");
        });
    EXPECT_EQ(picture, "");
    EXPECT_TRUE(clicked) << "the dialog has its own Cancel button";
    EXPECT_EQ(watch.native.load(), 0u);
    EXPECT_FALSE(std::filesystem::exists(temp.at("Mix.wav")));
}

TEST_F(AudioExportDialogOnX11, AClickOnTheDefaultButtonExportsAndClosesTheDialog)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    controller->setIntValueOf(PAudioExportController::kCloseAfterExport, 1);
    // The number is added after writing: the file is still "Mix.wav", while the name field then
    // reads "Mix 01".
    controller->setIntValueOf(PAudioExportController::kAutoUpdateName, 1);
    bool clicked = false;
    runDialog([&](unsigned long window) { clicked = click(window, "export"); });
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.at("Mix.wav")));
    Veltraxon::String name;
    controller->toStringOf(PAudioExportController::kAudioExportFileName, name);
    name.toMultiByte();
    EXPECT_STREQ(name.text8(), "Mix 01") << "counted up after the export";
}

TEST_F(AudioExportDialogOnX11, EditOfTheBroadcastOptionsOpensTheirEditor)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    auto* settings = dynamic_cast<CommonAudioFileHandlerSettings*>(controller->getSettings());
    ASSERT_NE(settings, nullptr);
    // The option is switched on and its button enabled directly, as a click on a disabled button
    // would open nothing.
    settings->getOptions().setIntValueOf("insertBCW", 1);
    settings->getOptions().setEnabledOf("editBCW", true);
    std::string editorTitle;
    bool clicked = false, editorShown = false;
    runDialog(
        [&](unsigned long window)
        {
            clicked = click(window, "editBCW");
            // The dialog's own window is excepted, so this returns once the editor on top is
            // drawn, or 0 after 20 s.
            const unsigned long editor = watch.waitForWindow(window);
            editorShown = editor != 0;
            if (editorShown)
            {
                // Read before the key is sent, while the title is still the editor's.
                editorTitle = watch.titleText();
                xdotool("key Escape");
            }
            // Only a wait: once the editor has gone, the watch publishes the first dialog again,
            // and the position of "cancel" is current for the click that closes it.
            watch.waitForWindow(editor);
            click(window, "cancel");
        });
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(editorShown);
    EXPECT_EQ(editorTitle, "Broadcast Wave Chunk");
    EXPECT_EQ(settings->getOptions().getIntValueOf("editBCW"), 0) << "the button comes back up";
}

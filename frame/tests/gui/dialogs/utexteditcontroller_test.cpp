/*
 * Drives a UTextEditController with real files in a temporary folder, from opening and viewing to
 * saving and the window's title. A test puts a path into EditFileDialogs::answer and presses one
 * of the controller's values; the controller runs the file selector, whose replaced runner returns
 * that path, and then opens or saves. Results are read back from the viewer, the disk or the
 * window. The answer and the run counter are static, so SetUp clears them for each test. Streams
 * and views are reference counted, and the tests give up their own references once the controller
 * has the stream.
 */
#include "gui/dialogs/utexteditcontroller.h"

#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "gui/files/ufileselector.h"
#include "base/messages/fmessage.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/utextstreamviewer.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace TextEditControllerTesting
{

// Widens byte by byte, so only ASCII comes out right: a two-byte UTF-8 letter would become two
// wrong characters.
std::u16string wideOf(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

struct EditFileDialogs
{
    static inline std::string answer;
    static inline int runs = 0;
    static inline int32 lastKind = -1;
    static void run(const UFileSelector::Request& request, UFileSelector::Answer& result)
    {
        ++runs;
        lastKind = request.kind;
        // An empty answer plays the user cancelling: the result keeps no path.
        if (answer.empty()) return;
        result.paths.add(new FNPath(wideOf(answer).c_str(), FPath::kFile));
    }
};

class TextEditControllerTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        previousRunner = UFileSelector::setRunner(EditFileDialogs::run);
        EditFileDialogs::answer.clear();
        EditFileDialogs::runs = 0;
    }
    void TearDown() override
    {
        // The earlier runner is put back before the base class cleans up, so later tests do not
        // get this one.
        UFileSelector::setRunner(previousRunner);
        SettingsFolderTest::TearDown();
    }
    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::string path = temp.at(name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(QuivraTesting::writeFile(path, bytes));
        return path;
    }
    // The caller owns the returned stream and releases it after handing it on. It can be null when
    // the file does not open.
    FStream* openForReading(const std::string& path)
    {
        auto* p = new FNPath(wideOf(path).c_str(), FPath::kFile);
        int error = 0;
        FStream* stream = FNFileSystem::instance()->openFile(p, 5, &error);
        p->releaseRef();
        return stream;
    }
    static void press(UTextEditController& controller, const char* name)
    {
        UValue* value = controller.findValue(name);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(value, nullptr);
        value->setValueAndUpdate(1);
        // Lets the button up again, so the next press goes from 0 to 1 like the first.
        value->setValue(0);
    }
    UFileSelector::Runner previousRunner = nullptr;
};

TEST_F(TextEditControllerTest, OpensAFileIntoTheViewer)
{
    EXPECT_STREQ(UTextEditController::getTextFileType().getName().text8(), "Text File");
    const std::string path = file("notes.txt", "one\r\ntwo\r\nthree");
    UTextEditController controller(nullptr);
    FViewNode node(0, "editView", "", URect(10, 20, 210, 120));
    UView* made = controller.createView("editView", &node);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("UScrollView"));
    ASSERT_NE(controller.getViewer(), nullptr);
    EXPECT_EQ(made->getFrameRect(), URect(10, 20, 210, 120));
    // The node's frame goes to the scroll view, while the viewer inside it starts at 0 in the
    // scroll view's own coordinates.
    EXPECT_EQ(controller.getViewer()->getFrameRect().left, 0);
    // A name the controller does not know gives null.
    EXPECT_EQ(controller.createView("other", &node), nullptr);

    EditFileDialogs::answer = path;
    press(controller, "openFile");
    EXPECT_EQ(EditFileDialogs::runs, 1);
    ASSERT_NE(controller.getStream(), nullptr);
    EXPECT_EQ(controller.getViewer()->getStream(), controller.getStream());
    // Each \r\n counts as one line end: "one" and its two bytes fill 0 to 4, so the second line
    // starts at 5 and the third at 10.
    EXPECT_EQ(controller.getViewer()->getLineStarts(), (std::vector<int64>{0, 5, 10}));
    // Cancelled: nothing changes.
    FStream* before = controller.getStream();
    EditFileDialogs::answer.clear();
    press(controller, "openFile");
    EXPECT_EQ(controller.getStream(), before);
    made->releaseRef();
}

TEST_F(TextEditControllerTest, SavingOntoTheViewedFileKeepsItsText)
{
    // The lone byte \xe9 is not valid UTF-8, so the text survives only if the save copies bytes
    // without converting them.
    const std::string text = "first line\nsecond \xe9 line\n";
    const std::string path = file("viewed.txt", text);
    FStream* stream = openForReading(path);
    ASSERT_NE(stream, nullptr);
    UTextEditController controller(stream);
    // The controller holds a reference of its own, so the stream lives on after this.
    stream->releaseRef();

    // The target is the very file the stream reads from; emptying it first would destroy the text
    // still to be copied.
    EditFileDialogs::answer = path;
    press(controller, "saveFile");
    EXPECT_EQ(QuivraTesting::readFile(path), text) << "the viewed file is not truncated before it is read";
    // The text is first written to a file beside the target with ".saving" added to its name, and
    // a finished save leaves none behind.
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));

    const std::string other = temp.at("copy.txt");
    EditFileDialogs::answer = other;
    // A second save must again write the whole text from its start, although the first has already
    // read the stream through.
    press(controller, "saveFile");
    EXPECT_EQ(QuivraTesting::readFile(other), text);
}

TEST_F(TextEditControllerTest, AFailedSaveKeepsTheOldFile)
{
    const std::string source = file("source.txt", "new text");
    FStream* stream = openForReading(source);
    UTextEditController controller(stream);
    stream->releaseRef();
    // A folder the save cannot write into.
    const std::filesystem::path locked = temp.get() / "locked";
    std::filesystem::create_directories(locked);
    const std::string target = (locked / "old.txt").string();
    ASSERT_TRUE(QuivraTesting::writeFile(target, "old text"));
    // Mode 0500 lets the owner list and enter the folder but not create or rename anything in it,
    // so no file can be made beside the target.
    chmod(locked.c_str(), 0500);
    auto* path = new FNPath(wideOf(target).c_str(), FPath::kFile);
    const bool saved = controller.saveTo(path);
    path->releaseRef();
    // Write access comes back whatever the result, or the temporary folder could not be cleared.
    chmod(locked.c_str(), 0700);
    // Root is not held back by the mode bits, so the save may succeed there and the checks would
    // mean nothing.
    if (geteuid() != 0)
    {
        EXPECT_FALSE(saved);
        EXPECT_EQ(QuivraTesting::readFile(target), "old text");
    }
    // The file beside the target cannot be made (a folder holds its name):
    // the save fails as a whole and the target keeps its text.
    const std::string plain = file("plain.txt", "old text");
    // The folder inside keeps the blocking folder from being empty, so a plain remove cannot clear
    // it out of the way.
    std::filesystem::create_directories(plain + ".saving/inside");
    auto* blocked = new FNPath(wideOf(plain).c_str(), FPath::kFile);
    EXPECT_FALSE(controller.saveTo(blocked));
    blocked->releaseRef();
    EXPECT_EQ(QuivraTesting::readFile(plain), "old text");
    // Without a stream nothing is asked.
    UTextEditController empty(nullptr);
    EditFileDialogs::runs = 0;
    press(empty, "saveFile");
    EXPECT_EQ(EditFileDialogs::runs, 0);
}

TEST_F(TextEditControllerTest, TheTitleFollowsTheFileAndAFailedSaveKeepsIt)
{
    Platform::HeadlessDisplay display;
    // The display is a local of this test, so it is unset again before the test ends.
    UPlatformDisplay::set(&display);
    auto* memory = new FMemoryStream;
    UTextEditController controller(memory);
    memory->releaseRef();
    auto* window = new UWindow(Veltraxon::Rect(0, 0, 200, 100), u"before");
    window->setController(static_cast<CmObject*>(&controller));
    UDesktop::addWindow(window, UDesktop::kDocumentPlane);
    FMessage beforeOpen("Before Open");
    // The controller sets the first title on "Before Open"; the later titles follow setStream and
    // saving without another message.
    EXPECT_TRUE(controller.notify(beforeOpen));
    EXPECT_EQ(utf8Of(window->getTitle()), "Untitled") << "a stream that is no file";

    const std::string path = file("named.txt", "text");
    FStream* stream = openForReading(path);
    controller.setStream(stream);
    stream->releaseRef();
    EXPECT_EQ(utf8Of(window->getTitle()), "named.txt");

    const std::string copy = temp.at("saved.txt");
    EditFileDialogs::answer = copy;
    press(controller, "saveFile");
    // A successful save moves the title from the opened file to the one just written.
    EXPECT_EQ(utf8Of(window->getTitle()), "saved.txt");

    const std::string blocked = file("blocked.txt", "old");
    std::filesystem::create_directories(blocked + ".saving/inside");
    EditFileDialogs::answer = blocked;
    const int32 asked = questions;
    press(controller, "saveFile");
    EXPECT_EQ(utf8Of(window->getTitle()), "saved.txt") << "the old title stays";
    // The selector asks before replacing the file (answered "Replace"), then
    // the failed save is told.
    EXPECT_EQ(questions, asked + 2) << "the user is told";
    EXPECT_EQ(QuivraTesting::readFile(blocked), "old");

    // The controller lives on the stack and is not the window's to keep, so it is detached before
    // the window goes.
    window->setController(static_cast<CmObject*>(nullptr));
    UDesktop::removeWindow(window); // the desktop's reference goes with it
    UPlatformDisplay::set(nullptr);
}

} // namespace TextEditControllerTesting

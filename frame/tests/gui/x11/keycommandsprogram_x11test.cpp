// The program's own key command editor: a user whose key commands bind the
// command "Key Commands" of "File" to Ctrl+Shift+K opens the editor from the
// project window with that key; the dialog is the program skin's
// "KeyCommands" template. Clicks and keys find the command of Ctrl+Z, give it
// Ctrl+Shift+U as well, and "OK" writes the user's key commands file.

#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "programondisplay.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace
{

using QuivraTesting::runWithDisplay;

// Everything here is seen from outside the running program: xdotool finds its windows and sends
// its input, and its files tell what it did. Steps that depend on a window or a file poll for it,
// while steps within the dialog are held apart by short sleeps.
class KeyCommandsProgram : public QuivraTesting::ProgramOnDisplay
{
protected:
    KeyCommandsProgram() : ProgramOnDisplay("keycommandsprogram") {}

    // The program's settings folder is named with its major version.
    std::string settingsFile() { return temp.at("config/Quivra 2/Key Commands"); }
    // The user's key commands: only "File" / "Key Commands" on Ctrl+Shift+K.
    bool writeUserKeys()
    {
        // The program has not started yet, so its settings folder has to be made here before a
        // file can be saved into it.
        std::filesystem::create_directories(temp.at("config/Quivra 2"));
        // The tree has three levels: the root queues categories under "Categories", the category
        // queues commands under "Commands", and the command carries its "Name" and "Key".
        // Releasing the root at the end is the one release in this method.
        auto* root = new FAttributes;
        auto* category = new FAttributes;
        category->setStringObject("Name", Veltraxon::String("File"));
        auto* command = new FAttributes;
        command->setStringObject("Name", Veltraxon::String("Key Commands"));
        // The file writes Ctrl as "Command": this entry is what makes the ctrl+shift+k sent by the
        // test open the editor.
        command->setWideString("Key", u"Command+Shift+K");
        category->queueObject("Commands", command);
        root->queueObject("Categories", category);
        const FNPath target = FNPath::fromNative(settingsFile(), FPath::kFile);
        FNPath* pending = nullptr;
        // A null stream skips the writing and leaves the result false, but the tree is still
        // released.
        FStream* stream = FXmlArchive::beginSaveFile(target, &pending);
        bool written = false;
        if (stream)
        {
            {
                // The inner block ends the archive's life before endSaveFile receives the stream,
                // so the archive is gone by the time the file is finished.
                FXmlArchive archive(stream, true);
                written = archive.writeDocument("KeyCommands", *root);
            }
            // The result of the writing goes in and the result of the whole save comes out. The
            // call is made after a failed write as well, since the stream and the pending name
            // still have to be dealt with.
            written = FXmlArchive::endSaveFile(written, &target, pending, stream);
        }
        root->releaseRef();
        return written;
    }
    // True once the command finds nothing (within 10 s).
    bool waitUntilNone(const std::string& command)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string out;
        while (std::chrono::steady_clock::now() < end)
        {
            // Emptied so that a round is judged by its own output and not by a window found in the
            // round before.
            out.clear();
            if (runWithDisplay(server->getDisplayName(), command, &out) != 0 || out.empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Returns the first line of the first run that succeeds with output, or an empty string after
    // 10 s. With output "41\n42\n" the result is "41"; without a line break find gives npos and
    // the whole text is taken.
    std::string waitFor(const std::string& command)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string out;
        while (std::chrono::steady_clock::now() < end)
        {
            if (runWithDisplay(server->getDisplayName(), command, &out) == 0 && !out.empty())
                return out.substr(0, out.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }
    // Reads the NAME=value lines that --shell prints, so "X=200" becomes values["X"] == 200. Lines
    // without "=" are skipped, and a name that was not printed reads as 0 through operator[].
    std::map<std::string, int> geometryOf(const std::string& window)
    {
        std::string out;
        runWithDisplay(server->getDisplayName(), "xdotool getwindowgeometry --shell " + window, &out);
        std::map<std::string, int> values;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (const size_t at = line.find('='); at != std::string::npos)
                values[line.substr(0, at)] = std::atoi(line.c_str() + at + 1);
        return values;
    }
    int xdotool(const std::string& arguments)
    {
        return runWithDisplay(server->getDisplayName(), "xdotool " + arguments);
    }
    // A file that does not exist yet gives an empty string, so callers can poll for text in it
    // without checking for the file first.
    std::string fileText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The middle of the last place the draw record gives the window's
    // control of that title; false when it has none.
    bool controlMiddle(const std::string& window, const std::string& title, int& x, int& y)
    {
        std::istringstream lines(fileText(recordPath()));
        bool found = false;
        // A record line is split by tabs: the word "view", the window's title, the four edges and,
        // at the end, the control's title.
        const std::string head = "view\t" + window + "\t";
        for (std::string line; std::getline(lines, line);)
        {
            // The title is compared together with the tab before it, so "OK" matches a last field
            // "OK" but not one that merely ends in those letters. The length test keeps the
            // subtraction below from wrapping around.
            if (line.rfind(head, 0) != 0 || line.size() < title.size() + 1 ||
                line.compare(line.size() - title.size() - 1, std::string::npos, "\t" + title) != 0)
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (std::sscanf(line.c_str() + head.size(), "%d %d %d %d", &left, &top, &right, &bottom) != 4)
                continue;
            // Edges 400 and 480 give x = 440, measured in the window. The loop goes on after a
            // match, so a later line of the record replaces an earlier place.
            x = (left + right) / 2;
            y = (top + bottom) / 2;
            found = true;
        }
        return found;
    }
    std::string recordPath() { return temp.at("drawrecord.txt"); }
};

TEST_F(KeyCommandsProgram, TheUsersKeyOpensTheEditorWhereClicksAndKeysAssignAKey)
{
    ASSERT_TRUE(writeUserKeys());
    // The variable has to be added before start(), which launches the program; controlMiddle later
    // reads the record at this same path.
    addedVariables.push_back("QUIVRA_DRAW_RECORD=" + recordPath());
    // The wait at the end looks for this text in the same file. Had it been there from the start,
    // that wait would prove nothing.
    ASSERT_EQ(fileText(settingsFile()).find("Command+Shift+U"), std::string::npos);
    start();
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << "xdotool (./dev deps installs it) found no project window";
    ASSERT_EQ(xdotool("windowfocus --sync " + window + " key --clearmodifiers ctrl+shift+k"), 0);
    // The anchors keep out windows whose title merely contains these words.
    const std::string editor = waitFor("xdotool search --onlyvisible --name '^Key Commands$'");
    ASSERT_FALSE(editor.empty()) << "Ctrl+Shift+K opened the key command editor; the program said: "
                                 << fileText(errorPath()) << "\nsettings:\n" << fileText(settingsFile());

    // The skin's layout: the template's content (670 wide) sits at the
    // dialog's margin, which the dialog's width tells.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::map<std::string, int> at = geometryOf(editor);
    // The X and Y entries are handed to origin, and the clicks below build on the values found in
    // them afterwards.
    ASSERT_TRUE(origin(editor, at["X"], at["Y"]));
    ASSERT_GT(at["WIDTH"], 670);
    // What exceeds the content's 670 pixels is split evenly between both sides: a dialog 694 wide
    // has a margin of 12. The same margin is used for the vertical direction.
    const int margin = (at["WIDTH"] - 670) / 2;
    // Takes a point of the template's content. With the dialog at (100, 50) and a margin of 12,
    // click(470, 148) lands on the screen at (582, 210).
    auto click = [&](int x, int y)
    {
        return xdotool("mousemove " + std::to_string(at["X"] + margin + x) + " " + std::to_string(at["Y"] + margin + y) +
                       " click 1") == 0;
    };
    ASSERT_EQ(xdotool("windowfocus --sync " + editor), 0);
    ASSERT_TRUE(click(470, 148)) << "the key field";
    ASSERT_EQ(xdotool("key ctrl+z"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(click(430, 194)) << "Find Command: the command of Ctrl+Z";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The click on Find Command went elsewhere, so the key field is clicked again before it is to
    // take the next key.
    ASSERT_TRUE(click(470, 148));
    ASSERT_EQ(xdotool("key ctrl+shift+u"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(click(622, 148)) << "Assign";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // OK stands in the dialog's button row, beside Cancel.
    int okX = 0, okY = 0;
    // The button row lies outside the template's content, so its place comes from the draw record.
    // Those coordinates already count from the dialog's corner, which is why no margin is added to
    // them.
    ASSERT_TRUE(controlMiddle("Key Commands", "OK", okX, okY)) << fileText(recordPath());
    const std::string okAt = std::to_string(at["X"] + okX) + " " + std::to_string(at["Y"] + okY);
    ASSERT_EQ(xdotool("mousemove " + okAt + " click 1"), 0) << "OK";

    EXPECT_TRUE(waitUntilNone("xdotool search --onlyvisible --name '^Key Commands$'")) << "OK closed the editor";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The dialog's window can vanish before the file is complete, so the file is polled on its own
    // with a fresh limit of 10 s.
    while (fileText(settingsFile()).find("Command+Shift+U") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string saved = fileText(settingsFile());
    const size_t key = saved.find("Command+Shift+U");
    ASSERT_NE(key, std::string::npos) << saved;
    // The record the key is in names the command of Ctrl+Z.
    const size_t record = saved.rfind("name=\"Name\"", key);
    ASSERT_NE(record, std::string::npos);
    const std::string undo = "name=\"Name\" value=\"Undo\"/>";
    EXPECT_EQ(saved.compare(record, undo.size(), undo), 0) << saved.substr(record, 80);
    EXPECT_NE(saved.find("Command+Z", record), std::string::npos) << "it keeps Ctrl+Z";
    // The save must carry over what the file held before the editor opened, not just the newly
    // assigned key.
    EXPECT_NE(saved.find("Command+Shift+K"), std::string::npos) << "the user's own key stays";

    ASSERT_EQ(xdotool("windowfocus --sync " + window + " key --clearmodifiers ctrl+q"), 0);
    EXPECT_EQ(waitForExit(), 0);
}

} // namespace

// The clipboard on a real X server against other programs: xclip reads what
// we put there and puts what we read, small texts and a megabyte that goes
// in pieces (INCR) both ways, copied files as file managers read them, and
// an owner that never answers costs a bounded wait, not a hang.

#include "gui/windows/uclipboard.h"

#include "base/files/fnpath.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"
#include "x11session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace
{

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A megabyte of text with two- and three-byte characters on the way.
std::string largeText()
{
    std::string text;
    while (text.size() < 1024 * 1024)
        text += "Grüße € 0123456789 abcdefghijklmnopqrstuvwxyz\n";
    return text;
}

class X11ClipboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string problem = session.open();
        ASSERT_TRUE(problem.empty()) << problem;
        server = session.server;
    }
    void TearDown() override
    {
        UClipboard::getInstance()->dropItems();
        session.close();
    }
    bool runUntil(const std::function<bool()>& done, int seconds = 20)
    {
        return session.runUntil(done, seconds);
    }
    // Puts the text on the clipboard through us; what xclip read of it.
    std::string copyOut(const std::string& utf8)
    {
        Veltraxon::String text;
        EXPECT_TRUE(text.fromUtf8(utf8.c_str()));
        auto* string = new CmString(text);
        UClipboard::getInstance()->clear();
        EXPECT_TRUE(UClipboard::setData(string, UClipboard::kUnicodeText));
        string->releaseRef();
        return readOut("");
    }
    // What xclip reads of the clipboard as the target (its default: "").
    std::string readOut(const std::string& target)
    {
        const std::string out = temp.at("out");
        std::filesystem::remove(out);
        // xclip waits for our answers: it runs beside the loop that serves it.
        std::atomic<bool> done{false};
        int status = -1;
        std::thread reader(
            [&]
            {
                status = QuivraTesting::runWithDisplay(server, "timeout 20 xclip -selection clipboard" +
                                                                   (target.empty() ? "" : " -t " + target) +
                                                                   " -o > " + out + ".tmp && mv " + out +
                                                                   ".tmp " + out);
                done = true;
            });
        runUntil([&] { return done.load(); });
        reader.join();
        EXPECT_EQ(status, 0) << "xclip (./dev deps installs it)";
        return readWhole(out);
    }
    // xclip puts the text; what we read of it.
    std::string copyIn(const std::string& utf8)
    {
        // Ours and empty first, so that xclip's taking it over shows.
        UClipboard::getInstance()->clear();
        const std::string in = temp.at("in");
        std::ofstream(in, std::ios::binary) << utf8;
        // xclip stays to serve the selection: it must not hold our pipe.
        EXPECT_EQ(QuivraTesting::runWithDisplay(server, "xclip -selection clipboard -i < " + in +
                                                            " > /dev/null 2>&1"),
                  0)
            << "xclip (./dev deps installs it)";
        CmObject* read = nullptr;
        runUntil([&] { return UClipboard::hasData(UClipboard::kText); }, 5);
        read = UClipboard::getData(UClipboard::kText);
        if (!read) return "<nothing>";
        std::string text = utf8Of(*static_cast<CmString*>(read));
        read->releaseRef();
        return text;
    }

    QuivraTesting::TempFolder temp{"clipboardx11"};
    QuivraTesting::X11Session session;
    std::string server;
};

} // namespace

TEST_F(X11ClipboardTest, XclipReadsWhatWePutSmallAndInPieces)
{
    EXPECT_EQ(copyOut("Grüße €"), "Grüße €");
    const std::string large = largeText();
    const std::string read = copyOut(large);
    EXPECT_EQ(read.size(), large.size());
    EXPECT_TRUE(read == large) << "a megabyte through INCR";
}

TEST_F(X11ClipboardTest, FileManagersReadCopiedFilesAsUrisAndOthersAsText)
{
    UClipboard::getInstance()->clear();
    for (const char* native : {"/tmp/a b/x.wav", "/m/\xC3\xBC.wav"})
    {
        auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
        UClipboard::getInstance()->add(path);
        path->releaseRef();
    }
    EXPECT_EQ(readOut("text/uri-list"), "file:///tmp/a%20b/x.wav\r\nfile:///m/%C3%BC.wav\r\n");
    EXPECT_EQ(readOut("x-special/gnome-copied-files"), "copy\nfile:///tmp/a%20b/x.wav\nfile:///m/%C3%BC.wav");
    EXPECT_EQ(readOut(""), "/tmp/a b/x.wav\n/m/\xC3\xBC.wav");
    const std::string targets = readOut("TARGETS");
    for (const char* type : {"TARGETS", "UTF8_STRING", "text/uri-list", "x-special/gnome-copied-files"})
        EXPECT_NE(targets.find(type), std::string::npos) << type << " in " << targets;
    // Our own clipboard answers for itself.
    EXPECT_TRUE(UClipboard::hasData(UClipboard::kText));
}

TEST_F(X11ClipboardTest, WeReadWhatXclipPutSmallAndInPieces)
{
    EXPECT_EQ(copyIn("Grüße €"), "Grüße €");
    const std::string large = largeText();
    const std::string read = copyIn(large);
    EXPECT_EQ(read.size(), large.size());
    EXPECT_TRUE(read == large) << "a megabyte through INCR";
    EXPECT_FALSE(UClipboard::hasData(UClipboard::kPicture));
}

TEST_F(X11ClipboardTest, AnOwnerThatNeverAnswersCostsABoundedWait)
{
    const std::string ready = temp.at("owned");
    QuivraTesting::DisplayProgram owner;
    ASSERT_TRUE(owner.start(server, {"/usr/bin/python3", QUIVRA_GUI_TEST_DATA "/silentclipboard.py", ready}))
        << "python3-xlib (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(ready); }, 10));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(UClipboard::getData(UClipboard::kText), nullptr);
    const auto waited = std::chrono::steady_clock::now() - start;
    // One wait of the clipboard's bound, with room for a slow machine.
    EXPECT_LT(waited, std::chrono::milliseconds(4 * UClipboard::kWaitMillis));
    EXPECT_FALSE(UClipboard::hasData(UClipboard::kText));
    owner.stop();
}

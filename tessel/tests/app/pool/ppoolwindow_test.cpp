// The pool window over a project's pool: while it is open the pool finds it
// and offers "Import Medium" for it, its columns say each medium's use,
// state and file, its buttons follow the pool's answers, and once it is
// closed (by the user or with its project) the pool answers as without it.

#include "app/pool/ppoolwindow.h"

#include "audio/events/paudioclip.h"
#include "audio/pool/ppool.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/application/gdocument.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/windows/udesktop.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"

#include "tessel/tests/audio/audiotesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace PoolWindowTest
{

// A mono 16-bit wave file of `frames` frames.
std::string poolWindowTestWave(uint32 frames)
{
    std::string bytes;
    // Writes the low byte first whatever the host's byte order, as RIFF wants it: 44100 is 0xAC44
    // and goes out as 44 AC 00 00.
    auto put = [&bytes](uint32 number, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    // The size counts what follows this field: 36 header bytes and two bytes a frame. With 64
    // frames that is 164, in a file of 172 bytes.
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    // Bytes a second, 44100 frames of two bytes. It has to agree with the rate above and the block
    // size below.
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    // A rising ramp rather than silence: frame 63 holds 6363. Past frame 648 the product outgrows
    // 16 bits and only its low two bytes are kept.
    for (uint32 i = 0; i < frames; ++i)
        put(i * 101u, 2);
    return bytes;
}

// Puts the "CanInterpret" question for one "Media" action straight to the pool and hands back its
// answer: the tests expect 1 while a window is open and -1 without one.
int32 poolWindowTestAsk(PPool& pool, const char8* name)
{
    FMessage message("CanInterpret");
    message.setObject("Action", new GAction("Media", name), 1);
    return pool.interpretMediaCommand(message, true);
}

// A pool with two media, one whose file is on disk and one whose file is not, so that a test can
// see both states side by side and turn the missing one into a present one.
class PoolWindowTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        root = new MRoot(&document);
        pool = PPool::of(root);
        std::filesystem::create_directories(at("Audio"));
        auto* folder = new FNPath(FNPath::fromNative(at(""), FPath::kFolder));
        pool->setWorkingDirectory(folder);
        folder->releaseRef();
        writeFile("Audio/here.wav", poolWindowTestWave(64));
        here = new PAudioClip(path("Audio/here.wav"));
        pool->insertMedium(here);
        // The fixture gives up its own reference here, yet the tests go on using the pointer, so
        // it is good only while the pool holds the medium.
        here->releaseRef();
        // No file is written under this name, which is what makes the medium "Missing" once its
        // availability is checked.
        gone = new PAudioClip(path("Audio/gone.wav"));
        pool->insertMedium(gone);
        gone->releaseRef();
        here->checkAvailability();
        gone->checkAvailability();
    }
    void TearDown() override
    {
        // Windows go first and the queued messages are delivered next, while the root and its pool
        // are still held. The display is unset last, before the member it points to is destroyed.
        UDesktop::closeAll();
        FMessenger::instance()->deliverMessages();
        root->releaseRef();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        AudioFileTest::TearDown();
    }
    // Finds a button's value by its action name. The index in the name list serves for the
    // window's values too, so both must keep the same order. An unknown name gives null.
    static UValue* button(PPoolWindow& window, const char8* name)
    {
        int32 count = 0;
        const char8* const* names = PPoolWindow::getActionNames(count);
        for (int32 i = 0; i < count; ++i)
            if (std::string(names[i]) == name) return window.getActionValue(i);
        return nullptr;
    }

    Platform::HeadlessDisplay display;
    GDocument document;
    // The only one of these pointers whose reference the fixture keeps, released in TearDown. The
    // pool is reached through it and is not released separately.
    MRoot* root = nullptr;
    PPool* pool = nullptr;
    PAudioClip* here = nullptr;
    PAudioClip* gone = nullptr;
};

TEST_F(PoolWindowTest, WhileOpenThePoolFindsItsWindowAndItsButtonsFollowThePool)
{
    // Asked before any window is opened, so that the answers further down can be put down to the
    // window.
    EXPECT_EQ(pool->findPoolWindow(), nullptr);
    EXPECT_EQ(poolWindowTestAsk(*pool, "Import Medium"), -1) << "no window to import into";

    PPoolWindow* window = PPoolWindow::open(pool);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(pool->findPoolWindow(), window);
    EXPECT_NE(pool->getMediaTree()->getInformer(), nullptr) << "the window's informer is the tree's";
    EXPECT_EQ(PPoolWindow::open(pool), window) << "one window a pool";
    EXPECT_EQ(poolWindowTestAsk(*pool, "Import Medium"), 1);

    // One file missing: "Check Files" can run, archiving and converting wait.
    struct Expected
    {
        const char8* name;
        bool enabled;
    };
    for (const Expected& each :
         {Expected{"Import Medium", true}, Expected{"Check Files", true}, Expected{"Empty Trash", false},
          Expected{"Prepare Archive", false}, Expected{"Convert Files", false},
          Expected{"Remove Unused Media", true}, Expected{"Save Pool", true}})
    {
        UValue* value = button(*window, each.name);
        ASSERT_NE(value, nullptr) << each.name;
        EXPECT_EQ(value->isEnabled(), each.enabled) << each.name;
    }

    // The file comes back: the pool's notice enables what waited for it.
    writeFile("Audio/gone.wav", poolWindowTestWave(64));
    // The order counts: the file must be on disk before the medium looks for it, and the medium
    // must know it is back before the pool is told, or the buttons would be judged by the old
    // state.
    gone->checkAvailability();
    // As a medium tells its pool of a change.
    pool->update(gone, 1);
    EXPECT_TRUE(button(*window, "Prepare Archive")->isEnabled());
}

TEST_F(PoolWindowTest, TheColumnsSayUseStateAndFile)
{
    // The cell texts are asked for directly, by medium and column, so no window is opened here.
    EXPECT_EQ(PPoolInformer::cellText(here, PPoolInformer::kUsedColumn), u"0");
    EXPECT_EQ(PPoolInformer::cellText(here, PPoolInformer::kStatusColumn), u"Online");
    EXPECT_EQ(PPoolInformer::cellText(gone, PPoolInformer::kStatusColumn), u"Missing");
    const std::string file = at("Audio/here.wav");
    EXPECT_EQ(PPoolInformer::cellText(here, PPoolInformer::kPathColumn),
              std::u16string(file.begin(), file.end()));
    // A folder has no columns of its own.
    EXPECT_EQ(PPoolInformer::cellText(nullptr, PPoolInformer::kStatusColumn), u"");
}

TEST_F(PoolWindowTest, ClosedOrLeftByItsProjectThePoolAnswersAsWithoutIt)
{
    // Both rounds share one pool, so the second also shows that a window can be opened again after
    // the first was closed.
    for (const bool byProject : {false, true})
    {
        SCOPED_TRACE(byProject ? "its project goes" : "closed");
        PPoolWindow* window = PPoolWindow::open(pool);
        ASSERT_NE(window, nullptr);
        if (byProject)
            PPoolWindow::closeFor(pool);
        else
            UDesktop::closeAll();
        // Whatever the closing has queued is delivered before the pool is asked, so the checks see
        // the finished state.
        FMessenger::instance()->deliverMessages();
        EXPECT_EQ(pool->findPoolWindow(), nullptr);
        EXPECT_EQ(pool->getMediaTree()->getInformer(), nullptr);
        EXPECT_EQ(poolWindowTestAsk(*pool, "Import Medium"), -1);
    }
}

} // namespace PoolWindowTest

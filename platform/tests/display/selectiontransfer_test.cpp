/*
 * Checks how data from another program's selection is gathered under a size bound, and how a
 * headless display models the clipboard and windows inside a foreign host. A transfer either takes
 * one whole answer or an announcement followed by pieces, with an empty piece as the end; a step
 * out of that order fails it. The gathered bytes can be read raw, or as text with broken sequences
 * replaced. The display tests run without a window system, with other programs imitated by calls
 * that offer data or add a host window.
 */
#include "platform/display/selectiontransfer.h"

#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using Platform::SelectionTransfer;
using State = SelectionTransfer::State;

const uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

} // namespace

TEST(SelectionTransferTest, AWholeAnswerAndPiecesAssembleTheSameBytes)
{
    // The literal is split because \x9F followed by e would be read as one longer hex escape.
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC";
    SelectionTransfer whole(100);
    EXPECT_EQ(whole.takeWhole(8, bytesOf(text), text.size()), State::kDone);
    EXPECT_EQ(whole.getText(), text);

    SelectionTransfer pieces(100);
    EXPECT_EQ(pieces.takeAnnouncement(text.size()), State::kIncremental);
    // A character split between two pieces is whole once both came.
    EXPECT_EQ(pieces.takePiece(8, bytesOf(text), 3), State::kIncremental);
    EXPECT_EQ(pieces.takePiece(8, bytesOf(text) + 3, text.size() - 3), State::kIncremental);
    EXPECT_EQ(pieces.takePiece(8, nullptr, 0), State::kDone);
    EXPECT_EQ(pieces.getData(), text);
    EXPECT_EQ(pieces.getText(), text);
}

TEST(SelectionTransferTest, TheBoundHoldsWhateverTheOwnerAnnounces)
{
    struct Case
    {
        const char* what;
        uint64_t announced;
        std::vector<size_t> pieces;
        State expected;
    };
    // The announced size is a hint: 0 still allows 10 bytes, and 1 does not excuse 4 + 7 = 11
    // against a bound of 10. An announcement above the bound fails at once, before any piece.
    const Case cases[] = {
        {"exactly the bound", 10, {4, 6, 0}, State::kDone},
        {"one byte past it, announced small", 1, {4, 7}, State::kFailed},
        {"announced past it", 11, {}, State::kFailed},
        {"announced small, sent within", 0, {10, 0}, State::kDone},
    };
    // Pieces are cut from the start of this string, so it has to be at least as long as the
    // largest size in the table.
    const std::string filler(64, 'x');
    for (const Case& c : cases)
    {
        SelectionTransfer transfer(10);
        State state = transfer.takeAnnouncement(c.announced);
        for (size_t size : c.pieces)
            state = transfer.takePiece(8, bytesOf(filler), size);
        EXPECT_EQ(state, c.expected) << c.what;
        EXPECT_LE(transfer.getData().size(), 10u) << c.what;
        // A failed transfer drops what it had gathered, so no caller can take half an answer for a
        // whole one.
        if (c.expected == State::kFailed)
        {
            EXPECT_TRUE(transfer.getData().empty()) << c.what;
        }
    }
    SelectionTransfer whole(10);
    EXPECT_EQ(whole.takeWhole(8, bytesOf(filler), 11), State::kFailed);
}

TEST(SelectionTransferTest, OtherFormatsAndStrayPiecesFailTheTransfer)
{
    const std::string text = "abcd";
    SelectionTransfer wide(100);
    // Data is taken in 8-bit units; an answer in 16-bit or 32-bit units fails even when its size
    // is within the bound.
    EXPECT_EQ(wide.takeWhole(32, bytesOf(text), 4), State::kFailed);
    SelectionTransfer widepiece(100);
    widepiece.takeAnnouncement(4);
    EXPECT_EQ(widepiece.takePiece(16, bytesOf(text), 4), State::kFailed);
    SelectionTransfer unasked(100);
    EXPECT_EQ(unasked.takePiece(8, bytesOf(text), 4), State::kFailed) << "a piece before any announcement";
    SelectionTransfer twice(100);
    // The first answer finishes the transfer, and a finished one takes no second.
    twice.takeWhole(8, bytesOf(text), 4);
    EXPECT_EQ(twice.takeWhole(8, bytesOf(text), 4), State::kFailed);
}

TEST(SelectionTransferTest, TextStopsAtAZeroAndReplacesInvalidSequences)
{
    // The length of 12 keeps the zero and the word after it. FF is never valid and C3 lacks its
    // second byte, so each becomes one U+FFFD, while the A after C3 must not be swallowed with it.
    const std::string bytes("ok\xFF\xC3"
                            "A\0hidden",
                            12);
    SelectionTransfer transfer(100);
    transfer.takeWhole(8, bytesOf(bytes), bytes.size());
    EXPECT_EQ(transfer.getText(), "ok\xEF\xBF\xBD\xEF\xBF\xBD"
                                  "A");
}

TEST(HeadlessClipboardTest, TextClearAndOffersOfAnotherProgram)
{
    Platform::HeadlessDisplay display;
    std::string text;
    EXPECT_FALSE(display.getClipboardText(text));
    EXPECT_FALSE(display.clipboardOffers(Platform::Display::kClipboardTextType));
    EXPECT_TRUE(display.setClipboardText("Grüße €"));
    ASSERT_TRUE(display.getClipboardText(text));
    EXPECT_EQ(text, "Grüße €");
    EXPECT_TRUE(display.clipboardOffers(Platform::Display::kClipboardTextType));
    EXPECT_FALSE(display.clipboardOffers(Platform::Display::kClipboardPngType));

    display.setClipboardText("");
    EXPECT_FALSE(display.clipboardOffers(Platform::Display::kClipboardTextType)) << "empty text is none";
    EXPECT_TRUE(display.clearClipboard());
    // The string still holds the text read earlier, so the next check shows that a failed read
    // empties it.
    EXPECT_FALSE(display.getClipboardText(text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(display.clipboardOffers(Platform::Display::kClipboardTextType));

    display.offerClipboard({{Platform::Display::kClipboardPngType, "\x89PNG"}});
    EXPECT_TRUE(display.clipboardOffers(Platform::Display::kClipboardPngType));
    EXPECT_FALSE(display.getClipboardText(text)) << "a picture is no text";
}

TEST(HeadlessDisplayTest, WindowsInAForeignHostLeaveTheHostAlone)
{
    Platform::HeadlessDisplay display;
    const uint64_t host = 0x4200001;
    EXPECT_FALSE(display.hasForeignWindow(host));
    Platform::WindowOptions inside;
    inside.foreignParent = host;
    // The result 0 stands for no window; the host has to be known to the display before a child
    // can go into it.
    EXPECT_EQ(display.createWindow({10, 10, 50, 40}, "child", inside), 0u) << "no such host";

    display.addForeignHost(host, {100, 80, 400, 300}, false);
    EXPECT_TRUE(display.hasForeignWindow(host));
    EXPECT_FALSE(display.isCompositingHost(host));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(display.getForeignOrigin(host, x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 80);
    const Platform::WindowId child = display.createWindow({100, 80, 50, 40}, "child", inside);
    ASSERT_NE(child, 0u);
    const Platform::WindowId other = display.createWindow({0, 0, 50, 40}, "top level");
    EXPECT_EQ(display.getWindowsIn(host), std::vector<Platform::WindowId>{child});
    // The child grows from 50 by 40 to 120 by 90 and is then destroyed; the host's frame checked
    // below must show neither.
    EXPECT_TRUE(display.setFrame(child, {100, 80, 120, 90}));
    display.destroyWindow(child);
    EXPECT_TRUE(display.getWindowsIn(host).empty());
    EXPECT_EQ(display.getForeignFrame(host), (Platform::PixelRect{100, 80, 400, 300}));
    display.destroyWindow(other);
}

/*
 * Drives the text editor view the way a program would and checks what its engine, its buffer and
 * its pixels hold afterwards. A fixture owns one wide buffer and puts views on it in a window. The
 * view takes its text from the buffer into an engine, edits change the engine, and the buffer
 * changes when the view writes back. Keys go in through onKeyDown, menu commands through notify,
 * and mouse events through the window's dispatch in window coordinates. Several tests depend on
 * order: a buffer's text and cursor are set before the view that should start from them is built.
 */
#include "gui/text/utexteditorview.h"
#include "gui/text/utexteditorwindow.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "platform/display/eventloop.h"
#include "platform/fonts/textlayout.h"
#include "testsupport/referenceimage.h"

#include "../controls/controlwindow.h"

#include <gtest/gtest.h>

#include <string>

namespace TextEditorViewTesting
{

using Veltraxon::Rect;

// The length comes from the buffer, not from a terminator, and a buffer without wide text gives an
// empty string instead of building one from a null pointer.
std::u16string textOf(const UTextEditorBuffer& buffer)
{
    return buffer.getText16() ? std::u16string(buffer.getText16(), size_t(buffer.getLength())) : u"";
}

// The commands the manager gives its handlers to perform.
class CommandLog : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Any other message is refused. An "Interpret" is answered with true even if its action is
        // not a GAction, in which case nothing is logged.
        if (!message.isMessage("Interpret")) return false;
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (action) log.push_back(utf8Of(action->getCategory()) + "/" + utf8Of(action->getName()));
        return true;
    }
    std::vector<std::string> log;
};

// The fixture holds the one reference to the buffer that new gives it. Views are made per test
// through show, so a test can first change the buffer's text or cursor and have the view start
// from that.
class TextEditorViewTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        UFont::initStandardFonts();
        buffer = new UTextEditorBuffer;
        buffer->setText16(u"first line\nsecond");
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the buffer was made after the base fixture was set up, so its
        // reference is given back before the base is torn down.
        buffer->releaseRef();
        ControlWindowTest::TearDown();
    }
    // The view stays alive after window->removeView. A test that takes its view out again
    // therefore owns it and must call releaseRef, while a view left in the window needs no release
    // here.
    UTextEditorView* show(int32 style, Rect frame = Rect(0, 0, 200, 120))
    {
        auto* view = new UTextEditorView(frame, buffer, style);
        window->addView(view);
        return view;
    }
    // Goes straight to the engine, past onKeyDown, so no key binding is looked up. The text lands
    // at the caret or replaces the selection. The view hands its engine out as const, hence the
    // cast.
    void type(UTextEditorView* view, const std::u16string& text)
    {
        UTextEngine& engine = const_cast<UTextEngine&>(view->getEngine());
        engine.replaceSelection(text);
    }
    UTextEditorBuffer* buffer = nullptr;
};

TEST_F(TextEditorViewTest, ShowsTheBufferAndClearsOnAnEmptyText)
{
    UTextEditorView* view = show(0);
    EXPECT_EQ(view->getEngine().getText(), u"first line\nsecond");
    EXPECT_EQ(buffer->getView(), view);
    EXPECT_EQ(view->getLines().size(), 2u);
    view->setText(u"", 0, true);
    EXPECT_TRUE(view->getEngine().getText().empty());
    const char narrow[] = "abc";
    // The last argument tells eight-bit from wide text: the char array goes with false, the u""
    // above with true. Either way the engine ends up with wide text.
    view->setText(narrow, 3, false);
    EXPECT_EQ(view->getEngine().getText(), u"abc");
    window->removeView(view);
    view->releaseRef();
    EXPECT_EQ(buffer->getView(), nullptr) << "a gone view leaves the buffer";
}

TEST_F(TextEditorViewTest, WrapsOnlyWithStyle2AndThenHasNoHorizontalBar)
{
    // The text has no line end in it, so each further line in the wrapped view can come only from
    // wrapping.
    buffer->setText16(u"many words that never fit on one line of a narrow view at all");
    UTextEditorView* plain = show(0, Rect(0, 0, 120, 100));
    EXPECT_EQ(plain->getLines().size(), 1u) << "without 0x2 nothing wraps";
    EXPECT_NE(plain->getScrollView()->getScrollBar(false), nullptr);
    EXPECT_GT(plain->getScrollView()->getContentView()->getWidth(), 120) << "it scrolls sideways";

    UTextEditorView* wrapped = show(UTextEditorView::kWrap, Rect(0, 0, 120, 100));
    EXPECT_EQ(wrapped->getScrollView()->getScrollBar(false), nullptr);
    ASSERT_GT(wrapped->getLines().size(), 2u);
    UFont font(wrapped->getFont());
    const std::u16string& text = wrapped->getEngine().getText();
    // Holds the end of the lines seen so far. Each line must start exactly there, and after the
    // last one it must equal the text length, so no character is lost or laid out twice. The space
    // at which a line breaks counts as part of the line it ends.
    int32 covered = 0;
    for (const auto& [start, count] : wrapped->getLines())
    {
        EXPECT_EQ(start, covered) << "lines follow one another";
        covered = start + count;
        const std::u16string line = text.substr(size_t(start), size_t(count));
        EXPECT_LE(font.getStringWidth(line.c_str()), wrapped->getScrollView()->getClientRect().getWidth());
    }
    EXPECT_EQ(covered, int32(text.size()));
    const auto& lines = wrapped->getLines();
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(text[size_t(lines[i].first + lines[i].second - 1)], u' ')
            << "line " << i << " ends inside a word";
    // Widening the view lays the text out again with fewer lines.
    const size_t narrowLines = lines.size();
    wrapped->setFrameRect(Rect(0, 0, 400, 100), false);
    EXPECT_LT(wrapped->getLines().size(), narrowLines);
}

TEST_F(TextEditorViewTest, TheBufferChangesOnlyAsTheStyleSays)
{
    // Without 0x4 and 0x8: only writeBackToValue stores.
    UTextEditorView* view = show(0);
    // The text has 10 + 1 + 6 = 17 characters, so the caret goes to 17 and the typed "!" moves it
    // to 18. That is the cursor the buffer reports after writeBackToValue, which stores the caret
    // along with the text.
    view->setCaret(view->getEngine().length());
    type(view, u"!");
    view->onFocusOut();
    window->removeView(view);
    EXPECT_EQ(textOf(*buffer), u"first line\nsecond");
    // The view is already out of the window but still held by the test, so it can be asked to
    // store its text. This shows that neither the focus change nor the removal had done so.
    view->writeBackToValue();
    EXPECT_EQ(textOf(*buffer), u"first line\nsecond!");
    EXPECT_EQ(buffer->getCursor(), 18);
    view->releaseRef();
    buffer->setCursor(0); // the next views start with the caret at the head

    UTextEditorView* focus = show(UTextEditorView::kWriteBackOnFocusOut);
    type(focus, u">");
    // Called directly instead of moving the focus, which keeps the check to what the view itself
    // does when it is told.
    focus->onFocusOut();
    EXPECT_EQ(textOf(*buffer), u">first line\nsecond!") << "tabbing out leaves the text in the buffer";

    // The write-back above left the cursor at 1, after the ">". Without this reset the next view
    // would start there and "#" would give ">#first" instead of "#>first".
    buffer->setCursor(0);
    UTextEditorView* removal = show(UTextEditorView::kWriteBackOnRemove);
    type(removal, u"#");
    window->removeView(removal);
    EXPECT_EQ(textOf(*buffer), u"#>first line\nsecond!");
    removal->releaseRef();
}

TEST_F(TextEditorViewTest, AnEightBitBufferBecomesWideBeforeTakingTheText)
{
    // This buffer is made for eight-bit text, unlike the fixture's, so the test holds its
    // reference and releases it after the view is gone.
    auto* narrow = new UTextEditorBuffer(false);
    const char bytes[] = "plain";
    narrow->setText(bytes, 5, false);
    auto* view = new UTextEditorView(Rect(0, 0, 100, 50), narrow, 0);
    window->addView(view);
    view->setCaret(5);
    // The last character, U+4E2D, does not fit in eight bits. Writing back must therefore widen
    // the buffer first, or that character would be lost.
    type(view, u" \u00E9\u4E2D");
    view->writeBackToValue();
    EXPECT_TRUE(narrow->isWide());
    EXPECT_EQ(textOf(*narrow), u"plain \u00E9\u4E2D") << "every character is kept";
    window->removeView(view);
    view->releaseRef();
    narrow->releaseRef();
}

TEST_F(TextEditorViewTest, BoundKeysRunTheirCommandsAndOthersAreTyped)
{
    // The manager is shared by the whole process, so whatever this test adds must be taken out
    // again. The checks here are EXPECT and not ASSERT: an ASSERT that fails returns at once and
    // would skip the removal at the end.
    GCommandManager& manager = GCommandManager::instance();
    const UKeyCode findKey(u'f', 0, UKeyCode::kCommand);
    const UKeyCode selectAllKey(u'a', 0, UKeyCode::kCommand);
    // Commands the test adds go at its end, keys and all: a key table reset
    // later in the process would bind their keys again.
    const bool hadEdit = manager.findCategory("Edit") != nullptr;
    // What was there before is noted before anything is added, so that the end of the test removes
    // just what the test brought in.
    const bool hadFind = manager.findCommand("Edit", "Find") != nullptr;
    const bool hadSelectAll = manager.findCommand("Edit", "Select All") != nullptr;
    manager.addCommandWithKey("Edit", "Find", findKey);
    manager.addCommandWithKey("Edit", "Select All", selectAllKey);
    CommandLog handler;
    // The handler lives on the stack, so it has to be removed from the manager before the test
    // returns, or the manager would keep a pointer to a dead object.
    manager.addHandler(&handler);
    UTextEditorView* view = show(0);
    EXPECT_TRUE(view->onKeyDown(findKey));
    EXPECT_EQ(handler.log, (std::vector<std::string>{"Edit/Find"})) << "the find command runs instead";
    EXPECT_EQ(view->getEngine().getText(), u"first line\nsecond");
    // Select All is not only a command name sent off to the handler: the selection in the engine
    // must really reach the end of the text.
    EXPECT_TRUE(view->onKeyDown(selectAllKey));
    EXPECT_EQ(view->getEngine().getSelectionEnd(), view->getEngine().length());
    // False here does not mean that nothing happened. The view reports a typed key as unhandled
    // and still puts it into the text, in this case over everything the command before it
    // selected.
    EXPECT_FALSE(view->onKeyDown(UKeyCode(u'q', 0, 0))) << "an unbound key reaches the engine";
    EXPECT_EQ(view->getEngine().getText(), u"q") << "typed over the whole selection";
    manager.removeHandler(&handler);
    manager.removeKeyCommand(findKey);
    manager.removeKeyCommand(selectAllKey);
    if (!hadEdit)
        manager.removeCommands("Edit"); // the category too: a later test takes one it finds for the program's
    if (!hadFind) manager.removeCommand("Edit", "Find");
    if (!hadSelectAll) manager.removeCommand("Edit", "Select All");
}

TEST_F(TextEditorViewTest, MenuCommandsActOnTheText)
{
    UTextEditorView* view = show(0);
    // Of these tags, the calls below show 8 as undo, 9 as redo, 10 as cut, 12 as paste and 13 as
    // clear. Tag 14 selects the whole text, as the clear after it leaves nothing.
    for (int32 tag = 8; tag <= 15; ++tag)
    {
        FMessage can("MenuCanSelect");
        can.setInt("Tag", tag);
        EXPECT_TRUE(view->notify(can)) << "tag " << tag << ", also with nothing to undo";
    }
    auto select = [&](int32 tag)
    {
        FMessage message("MenuSelect");
        message.setInt("Tag", tag);
        return view->notify(message);
    };
    // Characters 0 to 6 are "first " with its space. The cut leaves "line\nsecond", and the paste
    // at the end puts the six characters after "second".
    view->setSelection(0, 6);
    EXPECT_TRUE(select(10)); // cut
    EXPECT_EQ(view->getEngine().getText(), u"line\nsecond");
    view->setCaret(view->getEngine().length());
    EXPECT_TRUE(select(12)); // paste
    EXPECT_EQ(view->getEngine().getText(), u"line\nsecondfirst ");
    EXPECT_TRUE(select(8)); // undo
    // Cut and paste are two undo steps. The first undo takes back the paste, this one the cut, and
    // the redo that follows performs the cut again but not the paste.
    EXPECT_TRUE(select(8));
    EXPECT_EQ(view->getEngine().getText(), u"first line\nsecond");
    EXPECT_TRUE(select(9)); // redo
    EXPECT_EQ(view->getEngine().getText(), u"line\nsecond");
    EXPECT_TRUE(select(14));
    EXPECT_TRUE(select(13)); // clear
    EXPECT_TRUE(view->getEngine().getText().empty());
    EXPECT_TRUE(select(40)) << "every MenuSelect is answered";
}

TEST_F(TextEditorViewTest, FindNextMovesOnToTheNextMatch)
{
    // The matches start at 0, 10, 21 (inside "sword") and 27. With options 0 case is ignored, as
    // "Word" at 0 is found for "word".
    buffer->setText16(u"Word one, word two, sword, WORD");
    UTextEditorView* view = show(0);
    ASSERT_TRUE(view->findTextWith(u"word", 0));
    EXPECT_EQ(view->getEngine().getSelectionStart(), 0);
    // Repeats the last search with its text and options, going on from the selected match. Later,
    // with the whole word option in force, the same call finds nothing after 27 and does not start
    // over from the top.
    ASSERT_TRUE(view->findText());
    EXPECT_EQ(view->getEngine().getSelectionStart(), 10) << "not the selected match again";
    ASSERT_TRUE(view->findTextWith(u"word", UTextEngine::kWholeWord));
    EXPECT_EQ(view->getEngine().getSelectionStart(), 27) << "whole words skip sword";
    EXPECT_FALSE(view->findText()) << "nothing after the last one";
    EXPECT_EQ(view->getEngine().getSelectionStart(), 27) << "and the selection stays";
}

TEST_F(TextEditorViewTest, TheFontsFaceIsWhatPangoLaysTheTextOutWith)
{
    UTextEditorView* view = show(0);
    const std::u16string sample = u"Quick brown fox";
    // chosen is the face the text was really laid out with and asked is the one requested. They
    // are kept apart because a request for a face that is not there falls back to another.
    struct Laid
    {
        std::string chosen, asked;
        double width = 0;
        bool underline = false;
    };
    const auto laidOut = [&](int16 style)
    {
        // Each call sets a complete font, so styles do not add up from one case to the next. The
        // font is read back through getTextFont, which makes the result show what went through the
        // view and not just what was passed in.
        view->setFont(UFont(1, 12, style));
        UFont font(view->getTextFont());
        Platform::TextLayout* layout = font.getTextLayout();
        Laid laid;
        // An ASSERT cannot be used in a lambda that returns a value. An empty Laid goes back
        // instead, and its empty font name fails the caller's comparison.
        if (!layout) return laid;
        const std::vector<Platform::TextRun> runs = layout->runsOf(sample.data(), int32(sample.size()));
        EXPECT_EQ(runs.size(), 1u) << "one face for the whole text";
        if (runs.empty()) return laid;
        EXPECT_EQ(runs[0].start, 0);
        EXPECT_EQ(runs[0].end, int32(sample.size()));
        laid = Laid{runs[0].font, layout->requestedFont(), runs[0].width, runs[0].underline};
        return laid;
    };
    // The measure for the cases below, which compare their width and requested face with it. That
    // is why a wrong result here ends the test.
    const Laid plain = laidOut(0);
    ASSERT_EQ(plain.chosen, "DejaVu Sans 12px");
    ASSERT_FALSE(plain.underline);

    // kWider and kNarrower demand more than one pixel of difference, so rounding alone cannot pass
    // them. kOwn asks only for some difference, in either direction.
    enum Width
    {
        kSame,
        kWider,
        kNarrower,
        kOwn
    };
    struct Case
    {
        int16 style;
        uint8 face; // the engine's
        const char* chosen;
        bool underline;
        Width width;
        const char* asked; // what pango is asked for beyond the plain face
    };
    // The style bits of a UFont and the face bits of the engine are separate sets, and each row
    // pairs them. The last row joins several: 0x17 is 0x01 + 0x02 + 0x04 + 0x10, so bold, italic,
    // underline and condensed must arrive together.
    const Case cases[] = {
        {0x01, UTextEngine::kFaceBold, "DejaVu Sans Bold 12px", false, kWider, "Bold"},
        {0x02, UTextEngine::kFaceItalic, "DejaVu Sans Oblique 12px", false, kOwn, "Italic"},
        {0x04, UTextEngine::kFaceUnderline, "DejaVu Sans 12px", true, kSame, ""},
        {0x10, UTextEngine::kFaceCondensed, "DejaVu Sans Semi-Condensed 12px", false, kNarrower, "Condensed"},
        // No bundled face is wider: pango is asked for one and falls back.
        {0x20, UTextEngine::kFaceExtended, "DejaVu Sans 12px", false, kSame, "Expanded"},
        // Outline and shadow reach the engine but draw plain; 0x08 is nothing.
        {0x80, UTextEngine::kFaceOutline, "DejaVu Sans 12px", false, kSame, ""},
        {0x40, UTextEngine::kFaceShadow, "DejaVu Sans 12px", false, kSame, ""},
        {0x08, 0, "DejaVu Sans 12px", false, kSame, ""},
        {0x17,
         UTextEngine::kFaceBold | UTextEngine::kFaceItalic | UTextEngine::kFaceUnderline |
             UTextEngine::kFaceCondensed,
         "DejaVu Sans Bold Oblique Semi-Condensed 12px", true, kOwn, "Bold Italic Condensed"},
    };
    for (const Case& c : cases)
    {
        // The style is printed in decimal, so a failure in the 0x17 row reads "style 23".
        SCOPED_TRACE("style " + std::to_string(c.style));
        const Laid laid = laidOut(c.style);
        EXPECT_EQ(view->getEngine().getAttributes().face, c.face);
        EXPECT_EQ(laid.chosen, c.chosen);
        EXPECT_EQ(laid.underline, c.underline);
        switch (c.width)
        {
        case kSame:
            EXPECT_DOUBLE_EQ(laid.width, plain.width);
            break;
        case kWider:
            EXPECT_GT(laid.width, plain.width + 1);
            break;
        case kNarrower:
            EXPECT_LT(laid.width, plain.width - 1);
            break;
        case kOwn:
            EXPECT_NE(laid.width, plain.width) << "the face's own advances";
            break;
        }
        // An empty asked means that the request must be the same as for the plain face. Underline
        // is such a case: it shows up as a property of the run and not in the font asked for.
        if (*c.asked)
            EXPECT_NE(laid.asked.find(c.asked), std::string::npos) << laid.asked;
        else
            EXPECT_EQ(laid.asked, plain.asked);
    }

    // Size and colour are attributes of the whole text too; lines grow with the size.
    UFont large(1, 20, UFont::kBold);
    large.setColor(UColor(uint16(0x1200), uint16(0x3400), uint16(0x5600)));
    view->setFont(large);
    const UTextEngine::Attributes& attributes = view->getEngine().getAttributes();
    // The engine keeps the size as fixed point with 16 fraction bits, so 20 is stored as 20 *
    // 65536 = 1310720.
    EXPECT_EQ(attributes.size, 20 << 16);
    EXPECT_EQ(attributes.fontID, large.getFontID());
    EXPECT_EQ(std::vector<uint16>({attributes.red, attributes.green, attributes.blue}),
              std::vector<uint16>({0x1200, 0x3400, 0x5600}));
    EXPECT_EQ(view->getTextFont().getColor(), large.getColor());
    EXPECT_EQ(view->getLineHeight(), 24);
    UFont laidLarge(view->getTextFont());
    ASSERT_NE(laidLarge.getTextLayout(), nullptr);
    EXPECT_EQ(laidLarge.getTextLayout()->runsOf(sample.data(), int32(sample.size())).at(0).font,
              "DejaVu Sans Bold 20px");
    // A copy of the view lays out with the same face.
    auto* copy = static_cast<UTextEditorView*>(view->clone());
    // The copy has an engine of its own with equal attributes. It was never put into a window, so
    // the test releases it directly.
    EXPECT_EQ(copy->getEngine().getAttributes(), attributes);
    copy->releaseRef();
}

// Mouse events as the display delivers them, through the window's dispatch.
class TextEditorMouseTest : public TextEditorViewTest
{
protected:
    // inText is a copy that toWindowCoords changes in place. It is converted from the content
    // view, which moves when the text scrolls, so callers can give points in the text without
    // regard to the frame's position or the scrolling. The button is 1 on motion events too, so
    // that field does not tell whether a button is held.
    void mouse(Platform::DisplayEventKind kind, UTextEditorView* view, Veltraxon::Point inText,
               uint32_t modifiers = 0)
    {
        view->getScrollView()->getContentView()->toWindowCoords(inText);
        Platform::DisplayEvent e;
        e.kind = kind;
        e.window = window->getPlatformWindow();
        e.x = inText.x;
        e.y = inText.y;
        e.button = 1;
        e.modifiers = modifiers;
        UWindow::dispatchEvent(e);
    }
    // The point in the scrolled text just at the caret position `offset`
    // of line `line`, halfway down the line.
    Veltraxon::Point at(UTextEditorView* view, int32 line, int32 column)
    {
        const auto [start, count] = view->getLines().at(size_t(line));
        EXPECT_LE(column, count);
        UFont font(view->getTextFont());
        const std::u16string before = view->getEngine().getText().substr(size_t(start), size_t(column));
        const int32 x = 2 + (before.empty() ? 0 : font.getStringWidth(before.c_str()));
        return Veltraxon::Point(x, line * view->getLineHeight() + view->getLineHeight() / 2);
    }
    std::pair<int32, int32> selection(UTextEditorView* view)
    {
        return {view->getEngine().getSelectionStart(), view->getEngine().getSelectionEnd()};
    }
};

TEST_F(TextEditorMouseTest, AClickPlacesTheCaretAndADragSelects)
{
    using Kind = Platform::DisplayEventKind;
    using Range = std::pair<int32, int32>;
    // The lines start at 0, 11, 18 and 19, the third one being empty. The positions expected below
    // are these starts plus a column, for example 11 + 3 = 14.
    buffer->setText16(u"first line\nsecond\n\nlast of all");
    // The frame does not start at the window's corner, so a mistake in converting between window
    // and text coordinates would show.
    UTextEditorView* view = show(UTextEditorView::kFramed, Rect(10, 10, 300, 200));
    ASSERT_FALSE(view->isFocusView());

    mouse(Kind::kButtonPress, view, at(view, 1, 3));
    EXPECT_TRUE(view->isFocusView()) << "the click gives the editor the focus";
    EXPECT_EQ(UController::instance().getEditView(), view);
    EXPECT_EQ(selection(view), Range(14, 14)) << "\"sec|ond\"";
    mouse(Kind::kButtonRelease, view, at(view, 1, 3));
    EXPECT_EQ(selection(view), Range(14, 14)) << "a click selects nothing";

    // Past the end of a line, on an empty line, below the last line, above the first.
    const auto click = [&](Veltraxon::Point where)
    {
        mouse(Kind::kButtonPress, view, where);
        mouse(Kind::kButtonRelease, view, where);
        return selection(view);
    };
    // The caret stops at 10, before the line end, and not at 11, where the next line starts.
    EXPECT_EQ(click(Veltraxon::Point(250, at(view, 0, 0).y)), Range(10, 10));
    EXPECT_EQ(click(at(view, 2, 0)), Range(18, 18));
    // The height is below all four lines, so the last line is taken, but x still picks the column:
    // 19 + 4 = 23.
    EXPECT_EQ(click(Veltraxon::Point(at(view, 3, 4).x, 170)), Range(23, 23))
        << "\"last|\": below the last line";
    EXPECT_EQ(click(Veltraxon::Point(0, 0)), Range(0, 0));
    // Halfway into a character goes to its nearer side.
    const Veltraxon::Point f = at(view, 0, 0), i = at(view, 0, 1);
    EXPECT_EQ(click(Veltraxon::Point(f.x + (i.x - f.x) / 4, f.y)), Range(0, 0));
    EXPECT_EQ(click(Veltraxon::Point(f.x + 3 * (i.x - f.x) / 4, f.y)), Range(1, 1));

    // A drag selects from the press on, forwards and back over it.
    mouse(Kind::kButtonPress, view, at(view, 0, 6));
    // The press at 6 stays the fixed end of the whole drag. The moving end goes to 8, then 11 + 2
    // = 13, then 2, and the selection is always given with its smaller end first.
    mouse(Kind::kMotion, view, at(view, 0, 8));
    EXPECT_EQ(selection(view), Range(6, 8));
    mouse(Kind::kMotion, view, at(view, 1, 2));
    EXPECT_EQ(selection(view), Range(6, 13)) << "onto the next line";
    mouse(Kind::kMotion, view, at(view, 0, 2));
    EXPECT_EQ(selection(view), Range(2, 6)) << "back over where it went down";
    mouse(Kind::kButtonRelease, view, at(view, 0, 1));
    EXPECT_EQ(selection(view), Range(1, 6)) << "the release is the last point";
    mouse(Kind::kMotion, view, at(view, 1, 4));
    EXPECT_EQ(selection(view), Range(1, 6)) << "moving without the button selects nothing";
    // The selection is the engine's: typing replaces it.
    view->onKeyDown(UKeyCode(u'X', 0, 0));
    // The selection from 1 to 6 was "irst ", so the X takes its place between "f" and "line".
    EXPECT_EQ(view->getEngine().getText(), u"fXline\nsecond\n\nlast of all");

    // Shift with a click extends from the caret.
    mouse(Kind::kButtonPress, view, at(view, 0, 1));
    mouse(Kind::kButtonRelease, view, at(view, 0, 1));
    // The first line is now "fXline", so the second starts at 7 and its column 3 is 10. The plain
    // click before this one left the caret at 1, which becomes the other end.
    mouse(Kind::kButtonPress, view, at(view, 1, 3), Platform::DisplayEvent::kShift);
    mouse(Kind::kButtonRelease, view, at(view, 1, 3), Platform::DisplayEvent::kShift);
    EXPECT_EQ(selection(view), Range(1, 10));

    // A press that went down elsewhere does not select on its way over the text.
    view->setCaret(0);
    Platform::DisplayEvent outside;
    outside.kind = Kind::kButtonPress;
    outside.window = window->getPlatformWindow();
    // The editor's frame ends at 300 and 200, so this point lies outside it, though the event goes
    // to the same window. The caret was put at 0 first so that any selection made by the motion
    // would be seen.
    outside.x = 315;
    outside.y = 230;
    outside.button = 1;
    UWindow::dispatchEvent(outside);
    mouse(Kind::kMotion, view, at(view, 1, 3));
    EXPECT_EQ(selection(view), Range(0, 0));
    outside.kind = Kind::kButtonRelease;
    UWindow::dispatchEvent(outside);
}

TEST_F(TextEditorMouseTest, AClickInScrolledTextHitsTheLineShownThere)
{
    std::u16string text;
    for (int i = 0; i < 30; ++i)
        text += u"line " + std::u16string(1, char16(u'a' + i % 26)) + u"\n";
    buffer->setText16(text.c_str());
    UTextEditorView* view = show(0, Rect(0, 0, 200, 80));
    const int32 h = view->getLineHeight();
    view->getScrollView()->scrollTo(0, 10 * h);
    // Scrolling moves the content view only when the deferred updates run. Without this the click
    // would still hit the unscrolled text, so the position is asserted before going on.
    FDependencies::instance()->flushDeferred();
    ASSERT_EQ(view->getScrollView()->getContentView()->getFrameRect().top, -10 * h);
    // The top row of the view now shows line 10.
    Veltraxon::Point top(2, h / 2);
    // Converted from the scroll view, which stays in place, and not from the content view as mouse
    // does. The point is thus the top row as seen, whatever text is in it.
    view->getScrollView()->toWindowCoords(top);
    Platform::DisplayEvent e;
    e.kind = Platform::DisplayEventKind::kButtonPress;
    e.window = window->getPlatformWindow();
    e.x = top.x + 1;
    e.y = top.y;
    e.button = 1;
    UWindow::dispatchEvent(e);
    e.kind = Platform::DisplayEventKind::kButtonRelease;
    UWindow::dispatchEvent(e);
    EXPECT_EQ(selection(view), std::make_pair(10 * 7, 10 * 7)) << "the start of \"line k\"";
}

TEST_F(TextEditorViewTest, TheCaretRectIsWhereTheCaretIsDrawn)
{
    buffer->setText16(u"ab\ncd");
    UTextEditorView* view = show(0);
    view->setSelection(0, 1);
    EXPECT_TRUE(view->getCaretRect().isEmpty()) << "no caret with a selection";
    // Position 4 is between "c" and "d", as the second line starts at 3. The caret is one pixel
    // wide and stays one pixel inside the line at the top and at the bottom, so it runs from h + 1
    // to 2 * h - 1.
    view->setCaret(4);
    UFont font(view->getTextFont());
    const int32 x = 2 + font.getStringWidth(u"c");
    const int32 h = view->getLineHeight();
    EXPECT_EQ(view->getCaretRect(), Rect(x, h + 1, x + 1, 2 * h - 1));
}

} // namespace TextEditorViewTesting

namespace TextEditorViewTesting
{

TEST_F(TextEditorViewTest, WindowsAnswerWhetherTheyShowABuffer)
{
    auto* other = new UTextEditorBuffer;
    auto* doc = new UTextEditorWindow(URect(0, 0, 300, 200), u"Notes", buffer, 0, nullptr);
    auto* panel = new UTextEditorPanel(URect(0, 0, 300, 200), u"Notes", nullptr, 0, nullptr);
    // The casts give the list one element type, since the two windows are of different classes.
    // Both must have the editor as their first subview, which the cast in the loop depends on.
    for (UWindow* shown : {static_cast<UWindow*>(doc), static_cast<UWindow*>(panel)})
    {
        auto* view = static_cast<UTextEditorView*>(shown->getFirstSubView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getFrameRect().getWidth(), shown->getWidth());
        FMessage compare("ModelCompare");
        compare.setObject("Model", view->getBuffer(), 0);
        EXPECT_TRUE(shown->notify(compare));
        const UTextEditorBuffer* before = view->getBuffer();
        view->setBuffer(other, false);
        FMessage again("ModelCompare");
        again.setObject("Model", const_cast<UTextEditorBuffer*>(before), 0);
        EXPECT_FALSE(shown->notify(again)) << "a buffer the view no longer shows";
        // Lets go of the other buffer, so neither view still shows it when the test releases it at
        // the end.
        view->setBuffer(nullptr, false);
    }
    doc->release();
    panel->release();
    other->releaseRef();
}

TEST_F(TextEditorViewTest, UnboundKeysAreTypedOverTheSelectionOneUndoStepPerRun)
{
    UTextEditorView* view = show(0);
    UTextEngine& engine = const_cast<UTextEngine&>(view->getEngine());
    engine.setSelection(0, 5); // "first"
    for (char16 c : std::u16string(u"Hi"))
    {
        // The key is const, yet onKeyDown marks it as past the framework, and that mark is checked
        // below next to the false result.
        const UKeyCode key(c, 0, c == u'H' ? UKeyCode::kShift : 0);
        EXPECT_FALSE(view->onKeyDown(key)) << "typing leaves the key unhandled";
        EXPECT_TRUE(key.isPastFramework());
    }
    // The space comes as a virtual key without a character and still joins the run of "Hi". The
    // text then has two spaces, the typed one and the one that stood after "first".
    view->onKeyDown(UKeyCode(0, UKeyCode::kSpace, 0));
    EXPECT_EQ(engine.getText(), u"Hi  line\nsecond");
    EXPECT_EQ(engine.getSelectionStart(), 3);
    EXPECT_FALSE(view->onKeyDown(UKeyCode(u'x', 0, UKeyCode::kCommand))) << "a command key types nothing";
    EXPECT_EQ(engine.getText(), u"Hi  line\nsecond");
    // Moving the caret starts a new run.
    engine.setSelection(engine.length(), engine.length());
    // Return and z form the second run, so one undo takes both back. The backspace between that
    // run and the undos is a third step.
    view->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0));
    view->onKeyDown(UKeyCode(u'z', 0, 0));
    EXPECT_EQ(engine.getText(), u"Hi  line\nsecond\nz");
    view->onKeyDown(UKeyCode(0, UKeyCode::kBackspace, 0));
    EXPECT_EQ(engine.getText(), u"Hi  line\nsecond\n");
    ASSERT_TRUE(engine.undo()) << "backspace is a step of its own";
    EXPECT_EQ(engine.getText(), u"Hi  line\nsecond\nz");
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.getText(), u"Hi  line\nsecond");
    ASSERT_TRUE(engine.undo()) << "the first run, over the selection, is one step";
    EXPECT_EQ(engine.getText(), u"first line\nsecond");
    EXPECT_EQ(engine.getSelectionStart(), 0);
    EXPECT_EQ(engine.getSelectionEnd(), 5) << "undo brings the replaced selection back";
    // Taking the text from the buffer is not an undo step, so there is nothing left once the
    // typing is taken back.
    EXPECT_FALSE(engine.canUndo());
    ASSERT_TRUE(engine.redo());
    EXPECT_EQ(engine.getText(), u"Hi  line\nsecond");
    // Typing after redo does not join the redone run.
    view->onKeyDown(UKeyCode(u'!', 0, 0));
    // If the "!" had joined the redone run, this undo would bring back "first line\nsecond". It
    // removes the "!" alone.
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.getText(), u"Hi  line\nsecond");
}

TEST_F(TextEditorViewTest, ArrowKeysMoveAndExtendAndDeleteRemovesForward)
{
    // A surrogate pair (U+1F3B5) in the first line; the second line is shorter.
    buffer->setText16(u"ab\U0001f3b5cdef\nxy\nlonger line");
    // Positions count 16-bit units, and the pair takes 2 and 3. The lines start at 0, 9 and 12 and
    // the text is 23 long.
    UTextEditorView* view = show(0, Rect(0, 0, 400, 120));
    const UTextEngine& engine = view->getEngine();
    constexpr uint8 left = 11, up = 12, right = 13, down = 14, del = 22;
    // Arrow keys and delete are reported as unhandled like typed characters, so the effect has to
    // be read from the engine, which the reference above always shows in its current state.
    const auto press = [&](uint8 virtualKey, uint8 modifiers = 0)
    {
        const UKeyCode key(0, virtualKey, modifiers);
        EXPECT_FALSE(view->onKeyDown(key));
        EXPECT_TRUE(key.isPastFramework());
    };
    const auto selection = [&]
    { return std::make_pair(engine.getSelectionStart(), engine.getSelectionEnd()); };
    using Range = std::pair<int32, int32>;

    view->setCaret(2);
    press(right);
    EXPECT_EQ(selection(), Range(4, 4)) << "the pair is one step";
    press(left);
    EXPECT_EQ(selection(), Range(2, 2));
    press(left);
    press(left);
    press(left);
    EXPECT_EQ(selection(), Range(0, 0)) << "stops at the start";

    // Up and down keep the column, clamped to a shorter line.
    view->setCaret(6); // "ab🎵cd|ef", column 6
    press(down);
    EXPECT_EQ(selection(), Range(11, 11)) << "the end of \"xy\"";
    // The column is taken from where the caret is now and not remembered from the first line: 12 +
    // 2 = 14, while the old column 6 would give 18.
    press(down);
    EXPECT_EQ(selection(), Range(14, 14)) << "column 2 of the third line";
    press(down);
    EXPECT_EQ(selection(), Range(engine.length(), engine.length()))
        << "down on the last line goes to the end";
    // From the end at 23 the steps are 11 (clamped to the end of "xy"), then column 2 of the first
    // line, then the start of the text.
    press(up);
    press(up);
    press(up);
    EXPECT_EQ(selection(), Range(0, 0)) << "up on the first line goes to the start";
    view->setCaret(12); // the start of the third line
    press(up);
    EXPECT_EQ(selection(), Range(9, 9));

    // Shift extends from where the caret was; without it a selection collapses to its side.
    view->setCaret(5);
    press(right, UKeyCode::kShift);
    press(right, UKeyCode::kShift);
    EXPECT_EQ(selection(), Range(5, 7));
    press(left, UKeyCode::kShift);
    press(left, UKeyCode::kShift);
    // The caret goes from 7 to 6, 5 and 4 while the anchor stays at 5, so the selection turns over
    // to 4 to 5.
    press(left, UKeyCode::kShift);
    EXPECT_EQ(selection(), Range(4, 5)) << "back over the anchor";
    press(right);
    EXPECT_EQ(selection(), Range(5, 5));
    view->setSelection(5, 7);
    press(left);
    EXPECT_EQ(selection(), Range(5, 5));

    // Delete: the character after the caret, a pair as one, the selection when there is one.
    view->setCaret(2);
    press(del);
    EXPECT_EQ(engine.getText(), u"abcdef\nxy\nlonger line");
    view->setSelection(0, 3);
    press(del);
    EXPECT_EQ(engine.getText(), u"def\nxy\nlonger line");
    view->setCaret(engine.length());
    press(del);
    EXPECT_EQ(engine.getText(), u"def\nxy\nlonger line") << "nothing after the end";
    // The delete at the end of the text removed nothing and left no undo step, so this undo
    // already brings "abc" back. The deleted pair stays away, as it was a step of its own.
    ASSERT_TRUE(const_cast<UTextEngine&>(engine).undo());
    EXPECT_EQ(engine.getText(), u"abcdef\nxy\nlonger line") << "each delete is an undo step";
    view->writeBackToValue();
    EXPECT_EQ(textOf(*buffer), u"abcdef\nxy\nlonger line");
}

TEST_F(TextEditorViewTest, DrawsTheSelectionAndTheCaretOnlyWithTheFocus)
{
    auto* picture = new UWindow(URect(0, 0, 160, 60), u"editor");
    buffer->setText16(u"select me\nnext");
    auto* view = new UTextEditorView(Rect(0, 0, 160, 60), buffer, UTextEditorView::kWrap);
    picture->addView(view);
    FDependencies::instance()->flushDeferred();
    Platform::EventLoop loop(&display);
    picture->show();
    const auto settle = [&]
    {
        // Runs the loop without waiting until no events are left. The limit of 20 rounds keeps a
        // steady flow of events from holding up the test.
        for (int i = 0; i < 20 && loop.runOnce(0, [](const Platform::DisplayEvent& e)
                                               { UWindow::dispatchEvent(e); }) > 0;
             ++i)
        {
        }
    };
    // The window must be fully shown before the selection is set, because showing reads the text
    // and the caret from the buffer again and would drop it.
    settle();
    // Showing takes the text from the buffer, the caret at its cursor.
    view->setSelection(7, 12); // "me", the line end and "ne"
    view->invalidate();
    ASSERT_FALSE(view->isFocusView());
    settle();
    Platform::Image image;
    // The picture is taken from the window's back buffer, so the views must have drawn before
    // this, which settle sees to.
    ASSERT_TRUE(picture->getBackBuffer()->toImage(image));
    const std::string problem =
        QuivraTesting::compareWithReference(image, QUIVRA_GUI_TEST_DATA, "texteditor-selection");
    // The comparison gives an empty string when the picture matches and otherwise a text that says
    // what is wrong, printed here with the failure.
    EXPECT_TRUE(problem.empty()) << problem;
    // With the focus and an empty selection the caret shows (it does not blink).
    picture->setFocus(view);
    ASSERT_TRUE(view->isFocusView());
    view->setCaret(3);
    settle();
    Platform::Image caret;
    ASSERT_TRUE(picture->getBackBuffer()->toImage(caret));
    const std::string caretProblem =
        QuivraTesting::compareWithReference(caret, QUIVRA_GUI_TEST_DATA, "texteditor-caret");
    EXPECT_TRUE(caretProblem.empty()) << caretProblem;
    picture->release();
}

} // namespace TextEditorViewTesting

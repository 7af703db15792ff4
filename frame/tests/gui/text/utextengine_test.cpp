/*
 * Checks a text engine without a window: one test runs a table of searches, with a fresh engine
 * for each row, and the other drives a single engine through a chain of edits. Offsets count
 * UTF-16 units and the end of a range is exclusive. In the editing test the steps build on one
 * another, because undo and redo walk through the edits made before them, so a step added in the
 * middle changes what later lines expect.
 */
#include "gui/text/utextengine.h"

#include <gtest/gtest.h>

#include <string>

namespace TextEngineTesting
{

TEST(TextEngineFind, ATableOfTexts)
{
    constexpr int32 kCase = UTextEngine::kMatchCase;
    constexpr int32 kWord = UTextEngine::kWholeWord;
    struct Case
    {
        const char* what;
        std::u16string text, needle;
        int32 flags, from;
        int32 start, end; // -1: no match
    };
    // In the row with two emoji, each takes two units, so they lie at 2 to 4 and 7 to 9. A search
    // from 3 begins between the halves of the first and has to find the second.
    const Case cases[] = {
        {"capitals find small letters", u"one word here", u"WORD", 0, 0, 4, 8},
        {"match case does not", u"one word here", u"WORD", kCase, 0, -1, -1},
        {"match case finds its own case", u"Word word", u"word", kCase, 0, 5, 9},
        {"inside a longer word without whole word", u"sword", u"word", 0, 0, 1, 5},
        {"whole word skips the longer word", u"sword words word.", u"word", kWord, 0, 12, 16},
        {"whole word and ignore case", u"swords WORD", u"word", kWord, 0, 7, 11},
        {"from a later offset", u"ab ab ab", u"ab", 0, 1, 3, 5},
        {"nothing after the last one", u"ab ab ab", u"ab", 0, 7, -1, -1},
        {"from the end", u"ab", u"ab", 0, 2, -1, -1},
        {"a start beyond the text", u"ab", u"ab", 0, 99, -1, -1},
        {"an empty needle", u"ab", u"", 0, 0, -1, -1},
        {"an empty text", u"", u"ab", 0, 0, -1, -1},
        {"non-ASCII case folding", u"Grüße aus KÖLN", u"köln", 0, 0, 10, 14},
        {"accents are not ignored", u"resume résumé", u"résumé", 0, 0, 7, 13},
        {"beyond the basic plane", u"a \U0001F600 b \U0001F600", u"\U0001F600", 0, 3, 7, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UTextEngine engine;
        engine.setText(c.text);
        int32 start = -1, end = -1;
        const bool found = engine.find(c.needle, c.flags, c.from, start, end);
        EXPECT_EQ(found, c.start >= 0);
        if (found)
        {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        }
    }
}

TEST(TextEngineEditing, EditsUndoAndRedoInOrder)
{
    UTextEngine engine;
    engine.setText(u"hello world");
    EXPECT_FALSE(engine.canUndo()) << "a new text is no edit";
    // The engine sorts the two ends, so the selection runs from 6 to 11.
    engine.setSelection(11, 6); // out of order
    EXPECT_EQ(engine.getSelectionStart(), 6);
    EXPECT_EQ(engine.getSelectedText(), u"world");
    engine.replaceSelection(u"there");
    EXPECT_EQ(engine.getText(), u"hello there");
    EXPECT_EQ(engine.getSelectionStart(), 11);
    EXPECT_FALSE(engine.hasSelection());
    engine.setSelection(0, 6);
    engine.clear();
    EXPECT_EQ(engine.getText(), u"there");
    engine.setSelection(5, 5);
    engine.replaceSelection(u"!");
    EXPECT_EQ(engine.getText(), u"there!");

    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.getText(), u"there");
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.getText(), u"hello there");
    EXPECT_EQ(engine.getSelectedText(), u"hello ") << "undo restores the selection of the edit";
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.getText(), u"hello world");
    EXPECT_FALSE(engine.undo());
    // Two of the three undone edits come back, which leaves the "!" still to redo when the next
    // edit arrives.
    ASSERT_TRUE(engine.redo());
    ASSERT_TRUE(engine.redo());
    EXPECT_EQ(engine.getText(), u"there");
    engine.replaceSelection(u"X");
    EXPECT_FALSE(engine.canRedo()) << "a new edit drops what could be redone";
    EXPECT_EQ(engine.getText(), u"Xthere");

    // With a bare caret there is nothing to clear, and an empty replacement adds nothing, so the
    // undo below takes back the X.
    engine.setSelection(2, 2);
    engine.clear();
    engine.replaceSelection(u"");
    ASSERT_TRUE(engine.undo());
    EXPECT_EQ(engine.getText(), u"there") << "edits that change nothing make no step";
    // Both ends are clamped to the text, here to 0 and 5.
    engine.setSelection(-5, 99);
    EXPECT_EQ(engine.getSelectedText(), u"there");
    engine.selectAll();
    EXPECT_EQ(engine.getSelectionEnd(), 5);
}

} // namespace TextEngineTesting

/*
 * Edits one UTF-16 text through reversible steps. An edit goes through replaceSelection, which
 * records a step and carries it out with apply, unless it is typing that lengthens the last step.
 * Undo and redo run a step backward or forward and move it between two stacks. Deleting first
 * selects what is to go, then replaces it with nothing. Positions count UTF-16 units, and the
 * selection stays ordered and inside the text, which the substr and replace calls rely on.
 */
#include "gui/text/utextengine.h"

#include <unicode/ubrk.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <memory>

namespace
{

struct TextEngineSearchCloser
{
    void operator()(UStringSearch* search) const { usearch_close(search); }
};
struct TextEngineBreakCloser
{
    void operator()(UBreakIterator* words) const { ubrk_close(words); }
};
struct TextEngineCollatorCloser
{
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

} // namespace

Platform::TextStyle UTextEngine::textStyleOf(uint8 face)
{
    Platform::TextStyle style;
    style.bold = (face & kFaceBold) != 0;
    style.italic = (face & kFaceItalic) != 0;
    style.underline = (face & kFaceUnderline) != 0;
    style.condensed = (face & kFaceCondensed) != 0;
    style.extended = (face & kFaceExtended) != 0;
    return style;
}

void UTextEngine::setText(const std::u16string& newText)
{
    text = newText;
    selectionStart = selectionEnd = 0;
    // Steps hold positions in the old text, so neither stack may outlive it.
    undoSteps.clear();
    redoSteps.clear();
    typingRun = false;
}

// With a length of 10, a call with 12 and 4 clamps to 10 and 4 and stores 4..10. The typing run
// ends even if the selection stays the same.
void UTextEngine::setSelection(int32 start, int32 end)
{
    start = std::clamp(start, 0, length());
    end = std::clamp(end, 0, length());
    selectionStart = std::min(start, end);
    selectionEnd = std::max(start, end);
    typingRun = false;
}

std::u16string UTextEngine::getSelectedText() const
{
    return text.substr(size_t(selectionStart), size_t(selectionEnd - selectionStart));
}

void UTextEngine::replaceSelection(const std::u16string& replacement)
{
    // Cleared ahead of the early return, so a call that changes nothing still ends the run.
    typingRun = false;
    if (!hasSelection() && replacement.empty()) return;
    // Removed text and selection must be read before apply changes them. In "abcd" with 1..3
    // selected, "X" makes a step at 1 with "bc" removed; the text becomes "aXd" and the caret goes
    // to 2.
    Step step{selectionStart, getSelectedText(), replacement, selectionStart, selectionEnd};
    apply(step, true);
    undoSteps.push_back(std::move(step));
    redoSteps.clear();
}

void UTextEngine::typeText(const std::u16string& typed)
{
    if (typed.empty()) return;
    if (typingRun && !hasSelection() && !undoSteps.empty() && redoSteps.empty())
    {
        Step& last = undoSteps.back();
        // The caret must stand right behind the last insertion. After "a" typed at 5 the caret is
        // at 6, and 5 + 1 matches, so "b" makes the step's text "ab" and moves the caret to 7; one
        // undo removes both.
        if (last.at + int32(last.inserted.size()) == selectionStart)
        {
            text.insert(size_t(selectionStart), typed);
            last.inserted += typed;
            selectionStart = selectionEnd = selectionStart + int32(typed.size());
            return;
        }
    }
    replaceSelection(typed);
    // Set last, because replaceSelection clears it.
    typingRun = true;
}

void UTextEngine::deleteBackward()
{
    if (!hasSelection())
    {
        if (selectionStart == 0) return;
        int32 from = selectionStart - 1;
        // A surrogate pair goes as one character.
        if (from > 0 && (text[size_t(from)] & 0xFC00) == 0xDC00 && (text[size_t(from - 1)] & 0xFC00) == 0xD800)
            --from;
        // Selecting the character lets the step record it as removed text; undo brings it back
        // selected.
        setSelection(from, selectionStart);
    }
    replaceSelection(std::u16string());
}

void UTextEngine::deleteForward()
{
    if (!hasSelection())
    {
        if (selectionStart >= length()) return;
        int32 to = selectionStart + 1;
        // A surrogate pair goes as one character.
        if (to < length() && (text[size_t(to - 1)] & 0xFC00) == 0xD800 &&
            (text[size_t(to)] & 0xFC00) == 0xDC00)
            ++to;
        setSelection(selectionStart, to);
    }
    replaceSelection(std::u16string());
}

void UTextEngine::clear()
{
    if (hasSelection()) replaceSelection(std::u16string());
}

// The step must match the text as it stands: forward expects `removed` at `at`, backward expects
// `inserted` there. Backward also restores the selection held before the edit.
void UTextEngine::apply(const Step& step, bool forward)
{
    const std::u16string& out = forward ? step.removed : step.inserted;
    const std::u16string& in = forward ? step.inserted : step.removed;
    text.replace(size_t(step.at), out.size(), in);
    if (forward)
        selectionStart = selectionEnd = step.at + int32(in.size());
    else
    {
        selectionStart = step.selectionStart;
        selectionEnd = step.selectionEnd;
    }
}

bool UTextEngine::undo()
{
    typingRun = false;
    if (undoSteps.empty()) return false;
    Step step = std::move(undoSteps.back());
    undoSteps.pop_back();
    apply(step, false);
    redoSteps.push_back(std::move(step));
    return true;
}

bool UTextEngine::redo()
{
    typingRun = false;
    if (redoSteps.empty()) return false;
    Step step = std::move(redoSteps.back());
    redoSteps.pop_back();
    apply(step, true);
    undoSteps.push_back(std::move(step));
    return true;
}

bool UTextEngine::find(const std::u16string& needle, int32 flags, int32 from, int32& matchStart,
                       int32& matchEnd) const
{
    if (needle.empty() || text.empty()) return false;
    from = std::clamp(from, 0, length());
    if (from >= length()) return false;
    UErrorCode status = U_ZERO_ERROR;
    // Declared before the break iterator and the search, so it is destroyed after the search that
    // uses it. The empty locale name selects ICU's root collation.
    std::unique_ptr<UCollator, TextEngineCollatorCloser> collator(ucol_open("", &status));
    if (U_FAILURE(status)) return false;
    // Secondary strength tells accents apart but not case; tertiary tells both.
    ucol_setStrength(collator.get(), (flags & kMatchCase) ? UCOL_TERTIARY : UCOL_SECONDARY);
    std::unique_ptr<UBreakIterator, TextEngineBreakCloser> words;
    if (flags & kWholeWord)
    {
        words.reset(ubrk_open(UBRK_WORD, "", text.data(), int32(text.size()), &status));
        if (U_FAILURE(status)) return false;
    }
    std::unique_ptr<UStringSearch, TextEngineSearchCloser> search(
        usearch_openFromCollator(needle.data(), int32(needle.size()), text.data(), int32(text.size()),
                                 collator.get(), words.get(), &status));
    if (U_FAILURE(status)) return false;
    int32 found = usearch_following(search.get(), from, &status);
    // From inside a character the search may answer the match that holds it.
    while (U_SUCCESS(status) && found != USEARCH_DONE && found < from)
        found = usearch_next(search.get(), &status);
    if (U_FAILURE(status) || found == USEARCH_DONE) return false;
    // The results are written only here; on a false answer the caller's variables keep their
    // values.
    matchStart = found;
    matchEnd = found + usearch_getMatchedLength(search.get());
    return true;
}

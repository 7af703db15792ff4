// The phrase player's window: its template, the desktop's question for the
// window of an effect, closing with the effect, and the drops that make a
// MIDI part the effect's phrase.
#include "editors/midieffects/pipstypeeffectwindow.h"

#include "../../midi/model/midiparttesting.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "editors/tracklist/ptracklistselection.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/udragpack.h"
#include "midi/effects/phrase/pips.h"

#include <gtest/gtest.h>

using namespace MidiPartTesting;

namespace
{

// An event-area selection that lists the events it is given, in order.
class PhraseDropSelection : public PTrackListSelection
{
public:
    // The same part is listed by more than one selection while a Held keeps it, so the array must
    // not claim the events as its own.
    PhraseDropSelection() : PTrackListSelection(nullptr, nullptr) { listed.ownership = 0; }
    // Call order counts: the window takes the first listed event, so listing a loose note ahead of
    // a part gets the drop refused.
    void list(CmObject* event) { listed.add(event); }
    CmIterator* newIterator() const override { return listed.newIterator(); }

private:
    CmArray listed{0, 4};
};

// The caller owns the returned part. Its length is set after the notes are in, so the given value
// is the last word on it.
MMidiPartEvent* phrasePart(double length, std::initializer_list<MEvent*> events)
{
    auto* part = new MMidiPartEvent(u"Riff", musicalDomain());
    for (MEvent* event : events)
        insert(part->getChildNode(), event);
    part->setLength(length);
    return part;
}

// A null text8 becomes an empty string, because a std::string must not be built from a null
// pointer.
std::string phraseText(PIps& ips, int32 tag)
{
    Veltraxon::String text;
    ips.getParameterByTag(tag)->toString(text);
    return text.text8() ? text.text8() : "";
}

} // namespace

TEST(PIpsTypeEffectWindow, ShowsTheTemplateForItsEffectAndAnswersOnlyForIt)
{
    Held<PIps> ips(new PIps);
    Held<PIps> other(new PIps);
    // The template goes into the shared wizard and has to be there before the window is built,
    // which looks it up by name.
    UIWizard::instance()->parseText("<skin><templates><template name='PhraseWindowTest' size='0,0,200,80'/>"
                                    "</templates></skin>");
    auto* window = new PIpsTypeEffectWindow(ips.get(), "PhraseWindowTest");
    // The template is 200 by 80, so the 442 by 301 frame is the window's own size and not taken
    // from the template.
    EXPECT_EQ(window->getFrameRect(), URect(0, 0, 442, 301));
    EXPECT_EQ(window->getWindowStyle(), PIpsTypeEffectWindow::kViewFlags);
    EXPECT_EQ(window->countSubViews(), 1);
    auto* empty = new PIpsTypeEffectWindow(ips.get(), "NoSuchPhraseTemplate");
    EXPECT_EQ(empty->countSubViews(), 0) << "a missing template is no error";
    empty->release();

    for (PIps* model : {ips.get(), other.get()})
    {
        FMessage compare("ModelCompare");
        compare.setObject("Model", model, 0);
        // The window answers 1 for its own effect and -1 for another of the same class, so the
        // object itself decides, not its type.
        EXPECT_EQ(GCommandManager::ask(window, compare), model == ips.get() ? 1 : -1);
    }
    // Keys go on to the views around it.
    EXPECT_FALSE(window->onKeyDown(UKeyCode(u'a', 0, 0)));

    // A copy edits the same effect.
    auto* copy = static_cast<PIpsTypeEffectWindow*>(window->clone());
    EXPECT_EQ(copy->getEffect(), ips.get());
    copy->release();
    window->release();
}

TEST(PIpsTypeEffectWindow, ClosesWhenItsEffectGoesAndOutlivesItSafely)
{
    // A raw pointer, since the releaseRef below must end the effect while the window still stands;
    // a Held would release it a second time.
    auto* ips = new PIps;
    auto* window = new PIpsTypeEffectWindow(ips, "NoSuchPhraseTemplate");
    // Another object's going is not the window's business.
    Held<PIps> other(new PIps);
    window->update(other.get(), 2);
    EXPECT_EQ(window->getEffect(), ips);
    ips->releaseRef();
    EXPECT_EQ(window->getEffect(), nullptr);
    FMessage compare("ModelCompare");
    compare.setObject("Model", other.get(), 0);
    EXPECT_EQ(GCommandManager::ask(window, compare), -1);
    UDragPack drag;
    EXPECT_EQ(window->onDrop(Veltraxon::Point(1, 1), &drag), 0);
    window->release();
}

TEST(PIpsTypeEffectWindow, ADroppedMidiPartBecomesThePhraseAndAnythingElseIsRefused)
{
    Held<PIps> ips(new PIps);
    auto* window = new PIpsTypeEffectWindow(ips.get(), "NoSuchPhraseTemplate");
    Held<MMidiPartEvent> part(phrasePart(3840, {note(0, 100, 60), note(480, 100, 64)}));
    Held<MMidiPartEvent> second(phrasePart(960, {note(0, 100, 67)}));
    Held<MMidiPartEvent> silent(phrasePart(960, {}));
    // Refusals are checked by the phrase's address: an import puts another sequence in place, a
    // refused drop must leave this one.
    MiniSequence* before = ips->getPhrase();

    struct Case
    {
        const char* what;
        std::vector<CmObject*> items; // a selection stands for itself
        int32 expected;
    };
    // The selections are reused across packs, and the test keeps its reference to each until the
    // loop at the end.
    auto* plainSelection = new PhraseDropSelection;
    auto* emptySelection = new PhraseDropSelection;
    auto* audioFirst = new PhraseDropSelection;
    Held<MEvent> loose(note(0, 100, 60));
    audioFirst->list(loose.get()); // an event, but no MIDI part
    audioFirst->list(part.get());
    auto* noNotes = new PhraseDropSelection;
    noNotes->list(silent.get());
    // Filled with a good part, so in the two-item case it is the number of items that refuses the
    // drop, not their content.
    plainSelection->list(part.get());
    const Case refused[] = {
        {"two items", {plainSelection, emptySelection}, 0},
        {"an item that is no selection", {part.get()}, 0},
        {"an empty selection", {emptySelection}, 0},
        {"a first event that is no MIDI part", {audioFirst}, 0},
        {"a part without notes", {noNotes}, 0},
    };
    for (const Case& c : refused)
    {
        UDragPack drag;
        for (CmObject* item : c.items)
            drag.add(item);
        // Entering looks only at the number of items. The bare part is one item, so enter says
        // true and the drop still returns 0; acceptance on entry promises no import.
        EXPECT_EQ(window->onDragEnter(Veltraxon::Point(5, 5), &drag), c.items.size() == 1) << c.what;
        EXPECT_EQ(window->onDrop(Veltraxon::Point(5, 5), &drag), c.expected) << c.what;
        EXPECT_EQ(ips->getPhrase(), before) << c.what << ": nothing changed";
    }

    // A selection of several parts imports its first one.
    plainSelection->list(second.get());
    UDragPack drag;
    drag.add(plainSelection);
    EXPECT_TRUE(window->onDragEnter(Veltraxon::Point(5, 5), &drag));
    EXPECT_TRUE(window->onDragLeave(Veltraxon::Point(5, 5), &drag));
    // A drop that was taken returns 2, against 0 for a refused one.
    EXPECT_EQ(window->onDrop(Veltraxon::Point(5, 5), &drag), 2);
    EXPECT_NE(ips->getPhrase(), before);
    // 3840 is the first part's length, where the second has 960. At 1920 ticks to a 4/4 bar it
    // reads as two bars below.
    EXPECT_EQ(ips->getPhrase()->getLength(), 3840);
    EXPECT_EQ(phraseText(*ips, PIps::kPhraseInfo1), "Length: 2  Bar 4/4");
    EXPECT_EQ(phraseText(*ips, PIps::kPhraseName), "Riff");

    for (PhraseDropSelection* selection : {plainSelection, emptySelection, audioFirst, noNotes})
        selection->releaseRef();
    window->release();
}

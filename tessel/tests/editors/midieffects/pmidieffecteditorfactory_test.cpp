// The MIDI effects' editors through the effect base's view seam: the window
// each effect class gets, found again instead of opened twice, claimed by the
// editor factory, closed with its effect; and the effect menu's pop-up,
// which keeps no reference of its value or control.
#include "editors/midieffects/pmidieffecteditorfactory.h"

#include "../../midi/model/midiparttesting.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/object/finitializer.h"
#include "base/trees/fnode.h"
#include "base/values/uvalue.h"
#include "editors/midieffects/parpeggiatordialog.h"
#include "editors/midieffects/pipstypeeffectwindow.h"
#include "editors/tracklist/ptracklistselection.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "midi/effects/arpeggiator/pmidiarpeggiator.h"
#include "midi/effects/base/peffectlistvalue.h"
#include "midi/effects/chord/chordprocessor.h"
#include "midi/effects/gate/pmidicontextgate.h"
#include "midi/effects/phrase/phrasor.h"
#include "midi/effects/phrase/pips.h"
#include "midi/effects/tuner/hmtprocessor.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using MidiPartTesting::Held;

namespace
{

// An event-area selection of the parts it is given, in order.
class PhraseWindowDragSelection : public PTrackListSelection
{
public:
    // The bars and beats parts go into several selections over the cases and stay with their Held
    // objects, so the array takes no ownership.
    PhraseWindowDragSelection() : PTrackListSelection(nullptr, nullptr) { listed.ownership = 0; }
    void list(CmObject* event) { listed.add(event); }
    CmIterator* newIterator() const override { return listed.newIterator(); }

private:
    CmArray listed{0, 4};
};

// The device tree the layout test's factory finds effects in.
FNode* gEditorLayoutRoot = nullptr;
// A plain function, as its address is handed to the factory's constructor and the tree can only
// reach it through the global. The global is null except while the layout test runs.
FNode* editorLayoutRoot()
{
    return gEditorLayoutRoot;
}

// Hands its one reference to the caller. The name set here is what the phrase must show after an
// import.
MMidiPartEvent* phraseWindowPart(double length, std::initializer_list<MEvent*> events)
{
    auto* part = new MMidiPartEvent(u"Lick", MidiPartTesting::musicalDomain());
    for (MEvent* event : events)
        MidiPartTesting::insert(part->getChildNode(), event);
    part->setLength(length);
    return part;
}

// The conversion changes the string it is called on, so it runs on a copy and the caller's text
// stays as it was.
std::string effectEditorText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Puts a small skin and a headless display in place of the shared ones for each test. Both belong
// to the fixture, so TearDown must take them out of the globals before the fixture is destroyed.
class MidiEffectEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the tests lean on what the start-up installs, such as the view seam
        // that effects open their editors through.
        FInitializer::runAll();
        UPlatformDisplay::set(&display);
        // These templates alone, not a skin an earlier test or the start-up loaded.
        wizard.parseText("<skin><templates>"
                         "<template name='MidiArpeggiatorView' size='0,0,400,150'/>"
                         "<template name='IPSView' size='0,0,300,200'/>"
                         "<template name='SporvinQV View' size='0,0,300,200'/>"
                         "<template name='MidiContextGateView' size='0,0,320,180'/>"
                         "<template name='HmtProcessorView' size='0,0,360,120'/>"
                         "</templates></skin>");
        ASSERT_NE(wizard.peekDescription(), nullptr);
        before = UIWizard::instance()->peekDescription();
        // This reference keeps the earlier description alive while the shared wizard uses the
        // test's; TearDown gives it back after restoring it. There may be none, hence the null
        // check.
        if (before) before->retain();
        UIWizard::instance()->setDescription(wizard.peekDescription());
    }
    void TearDown() override
    {
        // Windows go first, while the skin and the display they were opened with are still in
        // place.
        UDesktop::closeAll();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
        before = nullptr;
        UPlatformDisplay::set(nullptr);
    }
    // Kind 1 asks for a window, where 0 asks for an inspector and 2 yields nothing. A null result,
    // or an object of another class, comes back as null. Callers don't release the window; closing
    // it ends it.
    static UWindow* open(PMidiEffectBase& effect, const char16* title)
    {
        CmObject* made = effect.openView(1, title);
        return made && made->isA("UWindow") ? static_cast<UWindow*>(made) : nullptr;
    }

    Platform::HeadlessDisplay display;
    UIWizard wizard;
    UIDescription* before = nullptr;
    // Filled by the pop-up runner of the empty-slot test, one point for each menu shown.
    std::vector<UPoint> shownAt;
};

} // namespace

TEST_F(MidiEffectEditorTest, EachEffectClassOpensItsOwnEditorOnceAndTheFactoryClaimsIt)
{
    ASSERT_NE(PMidiEffectBase::getViewSeam(), nullptr) << "the start-up installs the view seam";
    struct Case
    {
        const char* what;
        // A maker and not an instance, so each effect is created inside the loop and its Held ends
        // it before the next case starts.
        std::function<PMidiEffectBase*()> make;
        const char16* prefix;
        const char* viewClass;
        int32 style;
        // The prefix and the effect's name joined by " - ": "MIDI 1" and "IPS" give "MIDI 1 -
        // IPS".
        const char* title;
    };
    const Case cases[] = {
        {"arpeggiator", [] { return new PMidiArpeggiator; }, u"MIDI 1", "PArpeggiatorDialog", 0x400F2,
         "MIDI 1 - Sporvin 5"},
        {"phrase player", [] { return new PIps; }, u"MIDI 1", "PIpsTypeEffectWindow", 0x420F2,
         "MIDI 1 - IPS"},
        {"phrase module", [] { return new Phrasor; }, u"MIDI 2", "PIpsTypeEffectWindow", 0x420F2,
         "MIDI 2 - Sporvin QV"},
        {"context gate", [] { return new PMidiContextGate; }, u"MIDI 1", "UBaseView", 0x20D2,
         "MIDI 1 - Context Gate"},
        // No prefix: the effect's name alone.
        {"micro tuner", [] { return new HmtProcessor; }, nullptr, "UBaseView", 0x20D2, "Micro Tuner"},
    };
    // Shares its class with the phrase player's case, so the factory can't pass there by comparing
    // classes; it has to compare the effect itself.
    Held<PIps> stranger(new PIps);
    for (const Case& c : cases)
    {
        Held<PMidiEffectBase> effect(c.make());
        UWindow* window = open(*effect, c.prefix);
        ASSERT_NE(window, nullptr) << c.what;
        auto* view = window->getSubView(0);
        ASSERT_NE(view, nullptr) << c.what;
        EXPECT_TRUE(view->isA(c.viewClass)) << c.what << ": " << view->className();
        EXPECT_EQ(static_cast<UBaseView*>(view)->getWindowStyle(), c.style) << c.what;
        EXPECT_EQ(effectEditorText(window->getTitle()), c.title) << c.what;
        // Asked again, the open window comes to the front: no second one.
        EXPECT_EQ(open(*effect, c.prefix), window) << c.what;
        // The way back from a window to its effect, without the test telling the factory which
        // effect it opened.
        EXPECT_EQ(PMidiEffectEditorFactory::effectOf(window), effect.get()) << c.what;

        // The manager picks the factory from the window alone; the ID then shows that it was this
        // one that claimed it.
        UWindowFactory* factory = UWindowManager::instance()->findFactoryForWindow(window);
        ASSERT_NE(factory, nullptr) << c.what;
        EXPECT_STREQ(factory->getID(), "MidiEffectEditor") << c.what;
        EXPECT_TRUE(factory->ownsWindowForContext(window, effect.get())) << c.what;
        EXPECT_FALSE(factory->ownsWindowForContext(window, stranger.get())) << c.what << ": another effect";

        // Removing the effect closes its editor.
        EXPECT_TRUE(effect->closeViews()) << c.what;
        // The desktop is asked by model, so this holds only if the window is really gone from it.
        // The second closeViews returns false, which makes its result tell whether something was
        // closed.
        EXPECT_EQ(UDesktop::findWindowForModel("UWindow", effect.get()), nullptr) << c.what;
        EXPECT_FALSE(effect->closeViews()) << c.what << ": nothing left to close";
    }

    // Windows of other kinds are not the factory's.
    auto* plain = new UWindow(URect(0, 0, 100, 100), u"plain");
    UDesktop::addWindow(plain, UDesktop::kDocumentPlane);
    UWindowFactory* factory = UWindowManager::instance()->findFactoryForWindow(plain);
    // No factory at all is as good as another one. The ID may be null and is replaced before the
    // string is built.
    EXPECT_TRUE(!factory || std::string(factory->getID() ? factory->getID() : "") != "MidiEffectEditor");
    plain->close();
}

TEST_F(MidiEffectEditorTest, InspectorsAreViewsAndOtherKindsOpenNothing)
{
    Held<PMidiContextGate> gate(new PMidiContextGate);
    CmObject* inspector = gate->openView(0, u"MIDI 1");
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->isA("UView"));
    EXPECT_EQ(static_cast<UView*>(inspector)->getWindow(), nullptr) << "an inspector stays out of windows";
    // Unlike a window, an inspector belongs to the caller, who has to release it.
    inspector->release();
    EXPECT_EQ(gate->openView(2, u"MIDI 1"), nullptr);
    Held<PMidiArpeggiator> arpeggiator(new PMidiArpeggiator);
    EXPECT_EQ(arpeggiator->openView(0, u"MIDI 1"), nullptr) << "the arpeggiator has no inspector";
    // A template the skin lacks opens no window.
    Held<PMidiEffectBase> effect(new PMidiContextGate);
    // Goes to the factory directly, since openView on the effect picks the template itself and
    // would leave no way to name one that is missing.
    EXPECT_EQ(PMidiEffectEditorFactory::openView(*effect, 1, nullptr, "NoSuchEffectWindow", nullptr),
              nullptr);
    // A null result alone would not rule out an empty window left on the desktop for this effect.
    EXPECT_EQ(UDesktop::findWindowForModel("UWindow", effect.get()), nullptr);
}

TEST_F(MidiEffectEditorTest, TheArpeggiatorDialogFollowsItsEffectOnlyWhileItLives)
{
    Held<PMidiArpeggiator> effect(new PMidiArpeggiator);
    // Taken before the editor opens, as the baseline that closing must reach again exactly. A
    // higher count would mean a kept reference, a lower one a release too many.
    const int32 references = effect->getRefCount();
    UWindow* window = open(*effect, u"");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(effectEditorText(window->getTitle()), "Sporvin 5") << "an empty prefix adds nothing";
    auto* dialog = static_cast<PArpeggiatorDialog*>(window->getSubView(0));
    EXPECT_EQ(dialog->getEffect(), effect.get());
    EXPECT_EQ(dialog->countSubViews(), 1) << "the template's view";
    // The template is 400 by 150; the window comes out 12 larger each way, so 412 by 162.
    EXPECT_EQ(window->getWidth(), 412);
    EXPECT_EQ(window->getHeight(), 162);
    EXPECT_GT(effect->getRefCount(), references) << "the dialog holds its effect";
    // Its effect's changes are nothing the dialog acts on.
    effect->changed(1);
    // An assertion that stops the test, since the lines below only make sense once the window is
    // gone. Neither the window nor the dialog pointer may be used from here on.
    ASSERT_TRUE(window->close());
    EXPECT_EQ(effect->getRefCount(), references) << "closing let go of the effect";
    // No longer a dependent: a change now reaches nothing that went.
    effect->changed(1);
}

TEST_F(MidiEffectEditorTest, AnEmptySlotPopsTheEffectsUpOverTheControl)
{
    // The runner stands in for showing the menu: it notes the position and returns at once. It
    // captures the fixture, so the earlier runner has to be back before the test ends.
    UMenu::PopupRunner before = UMenu::setPopupRunner(
        [this](UMenu&, const UPoint& where)
        {
            shownAt.push_back(where);
            return -1;
        });
    auto* window = new UWindow(URect(100, 100, 400, 300), u"slots");
    UDesktop::addWindow(window, UDesktop::kDocumentPlane);
    window->show();
    struct Case
    {
        int32 style;
        int32 value;
        bool overControl;
    };
    // Opening over the control needs both the style bit and a value of 0; the second and third
    // cases each take away one of the two.
    const Case cases[] = {
        {MidiEffectMenuControl::kPopUpOverEmptySlot, 0, true},
        {MidiEffectMenuControl::kPopUpOverEmptySlot, 1, false}, // an effect chosen: the menu's own way
        {0, 0, false},                                          // the style bit clear
    };
    for (const Case& c : cases)
    {
        shownAt.clear();
        auto* value = new PEffectListValue;
        value->setValue(c.value);
        auto* control = new MidiEffectMenuControl(URect(10, 20, 110, 36), value, c.style);
        // The control holds the value from here, so the test drops its own reference. The pointer
        // stays good until the control is released at the end of the pass.
        value->release();
        window->addView(control);
        // Both points are in the control's own coordinates. It runs from 20 to 36, so its height
        // is 16 and the ordinary pop-up position is 16 below its top left corner.
        Veltraxon::Point top(0, 0), below(0, control->getHeight());
        control->localToGlobal(top);
        control->localToGlobal(below);
        // Counted once the control is in the window, so the window's hold is part of the baseline
        // and only what the pop-up takes can change the numbers.
        const int32 valueReferences = value->getRefCount();
        const int32 controlReferences = control->getRefCount();
        control->onMouseDown(Veltraxon::Point(5, 5));
        // What the pop-up held of the value and the control it gave back.
        EXPECT_EQ(value->getRefCount(), valueReferences) << c.style << "/" << c.value;
        EXPECT_EQ(control->getRefCount(), controlReferences) << c.style << "/" << c.value;
        // Exactly one menu per click, and it must stop here otherwise, as the lines below read the
        // first entry.
        ASSERT_EQ(shownAt.size(), 1u) << c.style << "/" << c.value;
        const Veltraxon::Point expected = c.overControl ? top : below;
        EXPECT_EQ(shownAt[0].x, expected.x) << c.style << "/" << c.value;
        EXPECT_EQ(shownAt[0].y, expected.y) << c.style << "/" << c.value;
        // The window's hold and the test's are separate, so both are given up. The next case then
        // places its control on the same spot.
        window->removeView(control);
        control->release();
    }
    window->close();
    UMenu::setPopupRunner(before);
}

TEST_F(MidiEffectEditorTest, APartDraggedOntoThePhraseWindowBecomesItsPhrase)
{
    using MidiPartTesting::note;
    Held<Phrasor> effect(new Phrasor);
    UWindow* window = open(*effect, u"MIDI 1");
    ASSERT_NE(window, nullptr);
    UView* view = window->getSubView(0);
    // Lies within the 300 by 200 template. It is converted to global coordinates before the runner
    // is installed, which reads it by reference.
    Veltraxon::Point inside(120, 90);
    view->localToGlobal(inside);
    // Replaces the platform's drag loop with one fixed pass: enter, move within, drop, all at the
    // same point. What the drop returns becomes the result of doDrag.
    UDragPack::Runner before = UDragPack::setRunner(
        [&](UDragPack& pack) -> int32
        {
            // The pack only gives out a const drag, but the mouse position must be set before the
            // window is entered.
            auto* drag = const_cast<UPlatformDrag*>(pack.getPlatformDrag());
            drag->mouse = UPoint(inside.x, inside.y);
            UDragEvents::enter(window, drag);
            UDragEvents::within(window, UPoint(inside.x, inside.y));
            return UDragEvents::drop(window, UPoint(inside.x, inside.y));
        });
    Held<MMidiPartEvent> bars(phraseWindowPart(3840, {note(0, 100, 60), note(480, 100, 64)}));
    // At 1920 ticks to a 4/4 bar, 3840 makes two bars, while 960 is half a bar and is therefore
    // shown in ticks.
    Held<MMidiPartEvent> beats(phraseWindowPart(960, {note(0, 90, 67)}));
    Held<MEvent> loose(note(0, 100, 60));
    auto phraseText = [&](int32 tag)
    {
        Veltraxon::String text;
        effect->getParameterByTag(tag)->toString(text);
        return effectEditorText(text);
    };
    struct Case
    {
        const char* what;
        std::vector<CmObject*> firstSelection; // of the first item
        bool secondItem;
        int32 result;
        // Null marks a refused drop, for which the phrase and its text are compared with those
        // from before.
        const char* info;
    };
    const Case cases[] = {
        {"a 4/4 part of two bars", {bars.get()}, false, 2, "Length: 2  Bar 4/4"},
        {"a part of a beat", {beats.get()}, false, 2, "Length: 960  Ticks"},
        {"of several parts the first", {bars.get(), beats.get()}, false, 2, "Length: 2  Bar 4/4"},
        {"two items", {beats.get()}, true, 0, nullptr},
        {"a first event that is no part", {loose.get(), beats.get()}, false, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        auto* selection = new PhraseWindowDragSelection;
        for (CmObject* event : c.firstSelection)
            selection->list(event);
        // The pack keeps the selection alive by itself, so the test's reference can go before the
        // drag runs.
        auto* pack = new UDragPack(selection, nullptr, 0);
        selection->releaseRef();
        // Made in every pass and released in every pass, whether or not the pack takes it as its
        // second item.
        auto* other = new PhraseWindowDragSelection;
        if (c.secondItem) pack->add(other);
        other->releaseRef();
        // Read anew for each case, because the effect carries its phrase from one case to the
        // next. The two-item case starts with the two bars imported before it and offers the
        // 960-tick part, so a wrong import would change the text.
        const std::string infoBefore = phraseText(PIps::kPhraseInfo1);
        MiniSequence* phraseBefore = effect->getPhrase();
        EXPECT_EQ(pack->doDrag(), c.result) << c.what;
        pack->release();
        if (c.info)
            EXPECT_EQ(phraseText(PIps::kPhraseInfo1), c.info) << c.what;
        else
        {
            EXPECT_EQ(effect->getPhrase(), phraseBefore) << c.what << ": nothing changed";
            EXPECT_EQ(phraseText(PIps::kPhraseInfo1), infoBefore) << c.what;
        }
    }
    // The refused cases come last, so the name is still that of the last part taken.
    EXPECT_EQ(phraseText(PIps::kPhraseName), "Lick");
    // The runner refers to locals of this test and must not stay installed after they are gone.
    UDragPack::setRunner(before);
}

TEST_F(MidiEffectEditorTest, ALayoutKeepsAnEditorByItsEffectsPathAndOpensItAgain)
{
    // The tree is Studio, then MIDI 01, then Insert 2. Releasing the root at the end takes the
    // nodes below with it.
    auto* root = new FNode("Studio", nullptr);
    auto* channel = new FNode("MIDI 01", nullptr);
    root->addChild(channel);
    Held<PMidiContextGate> gate(new PMidiContextGate);
    gate->setID("Insert 2");
    // An extra reference for the tree to own, since the Held gives up its own separately. Without
    // it the gate would be released twice.
    gate->retain();
    channel->addChild(gate.get());
    gEditorLayoutRoot = root;
    auto* factory = new PMidiEffectEditorFactory(&editorLayoutRoot);
    UWindowManager* manager = UWindowManager::instance();

    UWindow* window = open(*gate, u"MIDI 01");
    ASSERT_NE(window, nullptr);
    FAttributes state;
    // The same call succeeds once the workspace operation is on, so the flag on the manager is
    // what decides.
    EXPECT_FALSE(factory->storeWindow(window, &state, nullptr)) << "only while a layout is kept";
    manager->setWorkspaceOperation(true);
    ASSERT_TRUE(factory->storeWindow(window, &state, nullptr));
    Veltraxon::String text;
    ASSERT_TRUE(state.getString("PlugId", text));
    // The path starts below the root: the node IDs are joined by a backslash and "Studio" is left
    // out.
    EXPECT_EQ(effectEditorText(text), "MIDI 01\\Insert 2");
    ASSERT_TRUE(state.getString("Title", text));
    EXPECT_EQ(effectEditorText(text), "MIDI 01 - Context Gate");
    // Closed before the state is applied, as an editor still open would be found again and show
    // nothing about opening one.
    ASSERT_TRUE(window->close());

    // Applied again: the effect's editor, under the stored title.
    state.setWideString("Title", u"Kept Title");
    // The stored title was changed first, so "Kept Title" can only come from the state and not be
    // put together again from prefix and name.
    UWindow* again = factory->openWindow(&state, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(PMidiEffectEditorFactory::effectOf(again), gate.get());
    EXPECT_EQ(effectEditorText(again->getTitle()), "Kept Title");
    EXPECT_TRUE(again->close());
    // Paths that lead to no effect open nothing.
    for (const char16* path : {u"MIDI 01", u"MIDI 01\\Insert 9", u""})
    {
        // "MIDI 01" does lead to a node, but one that is no effect; "Insert 9" names no node in
        // the channel.
        FAttributes other;
        other.setWideString("PlugId", path);
        EXPECT_EQ(factory->openWindow(&other, nullptr), nullptr);
    }
    // The flag sits on the shared manager, so it has to be off again for the tests that follow.
    manager->setWorkspaceOperation(false);
    // The state still holds the path that worked above, so the null result comes from the flag
    // alone.
    EXPECT_EQ(factory->openWindow(&state, nullptr), nullptr) << "only while a layout is applied";

    // The manager lets go of the factory before the test releases it, and the global is cleared
    // before the tree goes, so neither is left pointing at something destroyed.
    manager->removeFactory(factory);
    factory->releaseRef();
    gEditorLayoutRoot = nullptr;
    root->releaseRef();
}

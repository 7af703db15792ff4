// Remote items, value paths, definition views and the views controller's
// update pass, on templates built by the application wizard into a window
// that is not shown.

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/controls/uhoverpad.h"
#include "gui/controls/uknob.h"
#include "gui/controls/uswitch.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uwindow.h"
#include "remote/premotecontroldescription.h"
#include "remote/premotedefinitionview.h"
#include "remote/premoteitem.h"
#include "remote/premoteitemdebugbrowser.h"
#include "remote/remotetext.h"
#include "gui/controller/ucontroller.h"
#include "remote/premoteoverlayview.h"
#include "gui/commands/ukeycode.h"
#include "remote/premoteviewscontroller.h"
#include "remote/puniremotecontrolmap.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace
{

// A value container that also answers named sub-controllers.
class TreeController : public UValueContainer
{
public:
    // The map owns one reference to each sub-controller. Releasing a sub runs this destructor for
    // its own subs in turn, so the whole tree goes with the root.
    ~TreeController() override
    {
        for (auto& [name, sub] : subs)
            sub->releaseRef();
    }
    CmObject* queryValue(const char8* name) override
    {
        // A null name is looked up as an empty one, since std::string must not be built from null.
        // The pointer returned is borrowed.
        auto found = subs.find(name ? name : "");
        return found == subs.end() ? nullptr : found->second;
    }
    TreeController* addSub(const char8* name)
    {
        // The new object's first reference belongs to the map, so callers must not release the
        // result. Each name is used once per controller, as a slot holds one reference.
        auto* sub = new TreeController;
        subs[name] = sub;
        return sub;
    }
    UValue* addNumber(const char8* name, int32 tag = 0)
    {
        // The 0-127 range is the same for all numbers of the tests; the tag stays 0 because values
        // are looked up by name.
        return addIntValue(0, 127, this, tag, name);
    }

private:
    std::map<std::string, TreeController*> subs;
};

// A template built for a controller into a window that is never shown; the
// view tree is attached as the window would attach it.
class BuiltTemplate
{
public:
    BuiltTemplate(const char* name, const std::string& body, IController* controller)
        : skin(name, "size='0,0,400,300'", body)
    {
        window = new UWindow(Veltraxon::Rect(0, 0, 400, 300), u"remote");
        content = UIWizard::instance()->createView(name, controller);
        // The skin member is built before this body runs, so the template is known by its name
        // when the wizard asks for it. The result may be null, and tests check top() before they
        // use the tree.
        if (content)
        {
            window->addView(content);
            // The views hear `attached` by hand, because a window that is not shown does not pass
            // it on. This is what makes the definition views report to the views controller.
            walk(content, window, true);
        }
    }
    ~BuiltTemplate()
    {
        // The content leaves before the window is released, because its `removed` calls are given
        // the window as parent.
        detach();
        window->releaseRef();
        // Deliveries left over by the hooks must not reach the next test; the
        // pass they would have run leaves no item of this window present.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->cancelMessages(static_cast<CmObject*>(PRemoteViewsController::getInstance()), nullptr);
        // Runs after the queue was cleared, so that no pass is left to run later against views
        // that are gone.
        PRemoteViewsController::getInstance()->updateItems();
    }
    // Both pointers are released by the destructor, so a copy would release them a second time.
    BuiltTemplate(const BuiltTemplate&) = delete;
    BuiltTemplate& operator=(const BuiltTemplate&) = delete;

    void detach()
    {
        // Makes a second call harmless: a test may detach early, and the destructor then finds
        // nothing left to do.
        if (!content) return;
        // The views are told first, while the tree is still whole and in its window; the reference
        // is given back last.
        walk(content, window, false);
        window->removeView(content);
        content->releaseRef();
        content = nullptr;
    }
    // The hand-over of a shown window, parents before children: a window
    // that is not shown passes it to none of its views.
    static void walk(UView* view, UView* parent, bool attach)
    {
        if (attach)
            view->attached(parent);
        else
            view->removed(parent);
        // Each view becomes the parent for its own children, so the walk passes down the real
        // parent chain.
        for (UView* child : view->subViews())
            walk(child, view, attach);
    }
    // The content goes with its window unannounced, as when a window is torn
    // down before it was shown again: no view hears `removed`.
    void dropUnannounced()
    {
        if (!content) return;
        window->removeView(content);
        content->releaseRef();
        // Cleared so that the destructor's detach does not walk or release the content again.
        content = nullptr;
    }
    UWindow* getWindow() const { return window; }
    // Asks the shared controller rather than this template, so it gives whichever definition is on
    // top at the moment, or null.
    PRemoteDefinitionView* top() const { return PRemoteViewsController::getInstance()->getTopDefinition(); }
    UView* getContent() const { return content; }

private:
    // Declared first, so it is constructed before the window and content and destroyed after them.
    QuivraTesting::SkinTemplate skin;
    UWindow* window = nullptr;
    UView* content = nullptr;
};

std::string definition(const std::string& title, const std::string& properties, const std::string& body,
                       const std::string& size = "0,0,400,300")
{
    // The title travels in the data attribute. Texts go into the markup unescaped between single
    // quotes, so arguments must not contain one.
    return "<view name='RemoteDefinition' data='" + title + "' size='" + size + "'>" + properties + body +
           "</view>";
}

std::string property(const std::string& name, const std::string& value, const std::string& children = "")
{
    // The children nest inside the property; this is how an assignment or a condition is tied to
    // one remote entry.
    return "<property name='" + name + "' value='" + value + "'>" + children + "</property>";
}

class RemoteItemViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PRemoteViewsController::initialize();
        views = PRemoteViewsController::getInstance();
        // The controller and its model are shared by all tests of the program and keep their
        // items, so the list is emptied before a test as well as after it.
        views->getModel()->removeAll();
    }
    void TearDown() override
    {
        views->getModel()->removeAll();
        // A gadget's timers that went are swept by the next idle pass: it
        // comes here, before a later test's controller reset forgets them.
        UController::instance().idle();
    }

    // Delivers what the hooks posted, as the idle pass would.
    static void deliver()
    {
        // The hooks just post a message, so the model does not change until this runs. Tests call
        // it after each change to the views.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }

    PRemoteViewsController* views = nullptr;
};

} // namespace

// ----- Value paths -----

TEST(RemoteValuePaths, LookupPathsSplitIntoSegmentsAndAValueName)
{
    // The last part is the value name and the parts before it are segments. Both separators count,
    // blanks around a part are trimmed and empty parts are dropped, so "a/ /v" and "a//v" both
    // come out as segment "a" and value "v".
    const struct
    {
        const char* text;
        std::vector<std::string> segments;
        const char* value;
    } cases[] = {
        {"a/b/v", {"a", "b"}, "v"},     {"a\\b\\v", {"a", "b"}, "v"}, {"a/ /v", {"a"}, "v"},
        {"a//v", {"a"}, "v"},           {" a / v ", {"a"}, "v"},      {"volume", {}, "volume"},
        {"a\\ b /v", {"a", "b"}, "v"},
    };
    for (const auto& c : cases)
    {
        PRemoteValueLookupPath path(c.text);
        EXPECT_EQ(path.getSegments(), c.segments) << c.text;
        EXPECT_EQ(path.getValueName(), c.value) << c.text;
        // The stored path uses forward slashes alone, so two spellings of one path compare equal.
        EXPECT_EQ(path.getPath().find('\\'), std::string::npos) << c.text;
    }
    EXPECT_EQ(PRemoteValueLookupPath("a\\b\\v").getPath(), PRemoteValueLookupPath("a/b/v").getPath());
    PRemoteValueIndexPath index(-3);
    EXPECT_EQ(index.getPath(), "-3");
    index.setPath("7");
    EXPECT_EQ(index.getPath(), "-3") << "an index path keeps the index it was made with";
}

TEST_F(RemoteItemViews, LookupPathsWalkSubControllersAndSkipMissingOnes)
{
    // The tree has "gain" twice, at the root and in "strip", and "freq" one level deeper in
    // "strip/eq". The two gains show which controller a path ended in.
    TreeController root;
    UValue* own = root.addNumber("gain");
    TreeController* strip = root.addSub("strip");
    UValue* inStrip = strip->addNumber("gain");
    UValue* deep = strip->addSub("eq")->addNumber("freq");
    BuiltTemplate built("RemotePathsTest", definition("Top", "", ""), &root);
    ASSERT_NE(built.top(), nullptr);
    // A segment without a controller is skipped and the walk goes on from where it was, so
    // "missing/gain" gives the root's gain and "missing/strip/gain" still reaches the strip. A
    // value name that is not found gives null: "strip/missing" does not fall back to another
    // controller.
    const struct
    {
        const char* path;
        UValue* expected;
    } cases[] = {
        {"gain", own},           {"strip/gain", inStrip}, {"strip\\eq\\freq", deep},
        {"missing/gain", own},   {"missing/strip/gain", inStrip},
        {"strip/missing", nullptr}, {"nothing", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PRemoteValueLookupPath(c.path).resolve(built.top()), c.expected) << c.path;
}

TEST_F(RemoteItemViews, IndexPathsCountTheSpecificControlsDepthFirst)
{
    TreeController root;
    root.addNumber("a");
    root.addNumber("b");
    root.addNumber("c");
    // The knob for b sits two views deep but comes before c in the markup. Depth-first counting
    // gives a = 0, b = 1, c = 2; counting level by level would put c first.
    const std::string body = "<view size='0,0,100,100'><knob name='a' size='0,0,20,20'/>"
                             "<view size='0,30,100,60'><knob name='b' size='0,0,20,20'/></view></view>"
                             "<knob name='c' size='0,0,20,20'/>";
    // The specific class decides which controls are counted, so the plain views around the knobs
    // take no index.
    BuiltTemplate built("RemoteIndexTest", definition("Top", property("specific-class", "UKnob"), body), &root);
    ASSERT_NE(built.top(), nullptr);
    const struct
    {
        // An index past the last control and a negative one both resolve to null.
        int64 index;
        const char* value;
    } cases[] = {{0, "a"}, {1, "b"}, {2, "c"}, {3, nullptr}, {-1, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(PRemoteValueIndexPath(c.index).resolve(built.top()), c.value ? root.findValue(c.value) : nullptr)
            << c.index;
}

// ----- Items -----

TEST(RemoteItems, ToolTipsGiveTitleAndComment)
{
    // The comment starts at an opening bracket that follows a title. A bracket at the very start
    // opens none, so "(only)" loses it and keeps the rest, "only)", as title. Doubled brackets are
    // all stripped from the comment, and blanks around the title go.
    const struct
    {
        const char16* tip;
        const char* title;
        const char* comment;
    } cases[] = {
        {u"Volume (left channel)", "Volume", "left channel"},
        {u"  Pan  ", "Pan", ""},
        {u"", "", ""},
        {u"(only)", "only)", ""},
        {u"EQ ((gain))", "EQ", "gain"},
    };
    for (const auto& c : cases)
    {
        Veltraxon::String title, comment;
        PRemoteItem::splitToolTip(Veltraxon::String(c.tip), title, comment);
        EXPECT_TRUE(title == Veltraxon::String(c.title).text16()) << c.title;
        EXPECT_TRUE(comment == Veltraxon::String(c.comment).text16()) << c.title;
    }
}

TEST(RemoteItems, FlagsAreWrittenAndReadAsWholeWords)
{
    EXPECT_EQ(PRemoteItem::flagsText(0x3), "automatable|indexed-value");
    EXPECT_EQ(PRemoteItem::flagsText(0x1), "automatable");
    EXPECT_EQ(PRemoteItem::flagsText(0), "");
    // A letter or a hyphen next to the word makes it a different word, while a digit before it
    // does not. The last case shows that the search goes on after a rejected match: the
    // "automatable" inside "nonautomatable" fails and the free-standing one counts.
    const struct
    {
        const char* text;
        uint32 flags;
    } cases[] = {
        {"automatable", 0x1},
        {"indexed-value|automatable", 0x3},
        {"nonautomatable", 0},
        {"automatable-x", 0},
        {"x-automatable", 0},
        {"automatables", 0},
        {"1automatable", 0x1},
        {"", 0},
        {"nonautomatable automatable", 0x1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PRemoteItem::parseFlags(c.text), c.flags) << c.text;
}

TEST_F(RemoteItemViews, TheModelStoresAndRestoresItsItems)
{
    TreeController root;
    UValue* gain = root.addNumber("gain");
    // Edit bracketing is set on gain alone. That is why the first item is expected to be
    // automatable and the second to have no flags.
    gain->setEditBracketing(true);
    root.addNumber("pan");
    const std::string body = "<knob name='gain' size='10,10,40,40' tip='Gain (input)'/>"
                             "<knob name='pan' size='50,10,80,40' tip='Pan'/>";
    // "Mixer" is the title and feeds the view path, "Main" is the level and feeds the user path.
    // The two differ so that a mix-up would show.
    BuiltTemplate built("RemoteStoreTest",
                        definition("Mixer", property("level", "Main") + property("remote", "gain") +
                                                property("remote", "pan"),
                                   body),
                        &root);
    // The model was emptied in SetUp, so the two items below come from this pass.
    deliver();
    PRemoteViewsModel* model = views->getModel();
    ASSERT_EQ(model->countItems(), 2);
    PRemoteItem* first = model->getItem(0);
    EXPECT_EQ(first->getControlType(), "Knob");
    EXPECT_EQ(first->getFlags(), PRemoteItem::kAutomatable);
    EXPECT_EQ(first->getViewPath(), "Mixer");
    EXPECT_EQ(first->getUserPath(), "Main");
    EXPECT_TRUE(first->getTitle() == u"Gain");
    EXPECT_TRUE(first->getComment() == u"input");
    EXPECT_EQ(model->getItem(1)->getFlags(), 0u);

    // Each item reads back what it wrote into an item made by the reader.
    std::vector<std::unique_ptr<PRemoteItem, void (*)(PRemoteItem*)>> copies;
    for (int32 i = 0; i < 2; ++i)
    {
        PRemoteItem* a = model->getItem(i);
        FAttributes fields;
        ASSERT_TRUE(a->storeAttributes(fields));
        auto* b = new PRemoteItem;
        // The copy gets its owner before the next assertion, so a fatal failure there still
        // releases it.
        copies.emplace_back(b, [](PRemoteItem* item) { item->releaseRef(); });
        ASSERT_TRUE(b->restoreAttributes(fields));
        EXPECT_EQ(b->getValuePath()->getPath(), a->getValuePath()->getPath()) << i;
        EXPECT_EQ(b->getViewPath(), a->getViewPath()) << i;
        EXPECT_EQ(b->getUserPath(), a->getUserPath()) << i;
        EXPECT_EQ(b->getTitle().naturalCompare(a->getTitle()), 0) << i;
        EXPECT_EQ(b->getComment().naturalCompare(a->getComment()), 0) << i;
        EXPECT_EQ(b->getControlType(), a->getControlType()) << i;
        EXPECT_EQ(b->getFlags(), a->getFlags()) << i;
        // Presence describes the current views and is not part of the stored state, so a restored
        // item starts out absent.
        EXPECT_FALSE(b->isPresent()) << i;
    }
    // The model lists its items under "RemoteItem" and a restore replaces its list.
    FAttributes stored;
    ASSERT_TRUE(model->storeAttributes(stored));
    EXPECT_EQ(stored.getListCount("RemoteItem"), 2);
    PRemoteViewsModel copy;
    // An unrelated item put in beforehand: the restore must drop it, or the count would be 3.
    copy.addItem(new PRemoteItem);
    ASSERT_TRUE(copy.restoreAttributes(stored));
    ASSERT_EQ(copy.countItems(), 2);
    // The pointers themselves are equal, so the restored model shares the item objects with the
    // first one instead of making new ones.
    EXPECT_EQ(copy.getItem(0), model->getItem(0));
    EXPECT_EQ(copy.getItem(1), model->getItem(1));
    // The restored path finds the live value again when resolved against the current top
    // definition.
    EXPECT_EQ(copies[0]->getValuePath()->resolve(built.top()), gain);
}

TEST_F(RemoteItemViews, AnAssignmentIsShownInTheAssignmentPathsValue)
{
    TreeController root;
    root.addNumber("gain");
    // A text value whose name matches the assignment property below; the item writes the name of
    // the assigned control into it.
    UValue* shown = root.addStringValue(&root, 0, "gainRemote");
    BuiltTemplate built("RemoteAssignTest",
                        definition("Mixer", property("remote", "gain", property("assignment", "gainRemote")),
                                   "<knob name='gain' size='10,10,40,40'/>"),
                        &root);
    deliver();
    ASSERT_EQ(views->getModel()->countItems(), 1);
    PRemoteItem* item = views->getModel()->getItem(0);
    UniControlData data;
    data.name.assign("Fader 3");
    auto* entry = new PUniRemoteControlEntry(data);
    auto* object = new PRemoteControlDescription(entry);
    // The description holds its own reference to the entry by now, so the test gives its first one
    // back. The description itself stays with the test until the end.
    entry->releaseRef();
    item->setAssignment(object);
    EXPECT_EQ(item->getAssignment(), object);
    Veltraxon::String text;
    shown->toString(text);
    EXPECT_TRUE(text == u"Fader 3");
    // Taking the assignment away must also empty the shown text, not just drop the pointer.
    item->setAssignment(nullptr);
    shown->toString(text);
    EXPECT_TRUE(text == u"");
    EXPECT_EQ(item->getAssignment(), nullptr);
    EXPECT_EQ(object->getRefCount(), 1) << "the item let its reference go";
    object->releaseRef();
}

// ----- Definition views -----

TEST_F(RemoteItemViews, IndexedChildrenCountOnlyTheEntriesKept)
{
    TreeController root;
    // The expectations need the condition on b to fail. The entry is then dropped before the
    // numbering, so c takes index 1 and not the 2 of its place in the markup.
    const std::string remotes = property("options", "indexed-children") + property("remote", "a") +
                                property("remote", "b", property("condition", "NOT MAC")) +
                                property("remote", "c");
    BuiltTemplate built("RemoteIndexedChildrenTest", definition("Top", remotes, ""), &root);
    ASSERT_NE(built.top(), nullptr);
    const auto& properties = built.top()->getProperties();
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0]->getValuePath()->getPath(), "0");
    EXPECT_EQ(properties[1]->getValuePath()->getPath(), "1");
    // With indexed-children the names in the remote properties give way to index paths.
    EXPECT_TRUE(properties[0]->getValuePath()->isA("PRemoteValueIndexPath"));
}

TEST(RemoteDefinitionViews, IndexedTitlesReplaceAnIndexButKeepALeadingBracket)
{
    // The title is cut at its first bracket that is not the first character, then the number is
    // added. "A[1][2]" with 9 loses both indexes and becomes "A[9]", while "[x]" with 4 has
    // nothing to cut and becomes "[x][4]".
    const struct
    {
        const char* title;
        int64 n;
        const char* expected;
    } cases[] = {{"Ch[7]", 2, "Ch[2]"}, {"Ch", 0, "Ch[0]"}, {"[x]", 4, "[x][4]"}, {"", 1, "[1]"}, {"A[1][2]", 9, "A[9]"}};
    for (const auto& c : cases)
        EXPECT_EQ(PRemoteDefinitionView::indexedTitle(c.title, c.n), c.expected) << c.title;
}

TEST_F(RemoteItemViews, IndexedPathSiblingsTakeTheCounterThenAreRenumbered)
{
    TreeController root;
    const std::string channel = definition("Ch", property("options", "indexed-path"), "", "0,0,10,10");
    // The counter is shared by the whole program and runs on between tests, so the titles are
    // expected relative to where it stands now.
    const int64 before = PRemoteDefinitionView::peekIndexCounter();
    BuiltTemplate built("RemoteIndexedPathTest", definition("Mixer", "", channel + channel + channel), &root);
    ASSERT_NE(built.top(), nullptr);
    const auto& nested = built.top()->getNested();
    ASSERT_EQ(nested.size(), 3u);
    for (int32 i = 0; i < 3; ++i)
    {
        // Until the delivery the titles carry raw counter numbers. With the counter at 5 they
        // would be Ch[5], Ch[6] and Ch[7], and Ch[0] to Ch[2] afterwards.
        EXPECT_EQ(nested[size_t(i)]->getTitle8(), "Ch[" + std::to_string(before + i) + "]");
        EXPECT_EQ(nested[size_t(i)]->getViewPath(), "Mixer/Ch[" + std::to_string(before + i) + "]");
    }
    EXPECT_EQ(PRemoteDefinitionView::peekIndexCounter(), before + 3);
    // The parent has marked its nested definitions for renumbering; the work itself waits for the
    // posted message.
    EXPECT_TRUE(built.top()->getOptions() & PRemoteDefinitionView::kRenumberNested);
    deliver();
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(nested[size_t(i)]->getTitle8(), "Ch[" + std::to_string(i) + "]");
        // The view path contains the title, so it has to be rebuilt together with it.
        EXPECT_EQ(nested[size_t(i)]->getViewPath(), "Mixer/Ch[" + std::to_string(i) + "]");
    }
    EXPECT_FALSE(built.top()->getOptions() & PRemoteDefinitionView::kRenumberNested);
    EXPECT_EQ(PRemoteDefinitionView::peekIndexCounter(), before + 3) << "the counter is never reset";
}

TEST_F(RemoteItemViews, ATopDefinitionDestroyedWithoutRemovalIsNoLongerTheTop)
{
    TreeController root;
    BuiltTemplate built("RemoteDropTest", definition("A", property("level", "Top"), ""), &root);
    ASSERT_NE(built.top(), nullptr);
    // No view hears `removed` on this route, so the controller has to learn of the loss from the
    // destruction itself.
    built.dropUnannounced();
    EXPECT_EQ(views->getTopDefinition(), nullptr) << "a destroyed view must not stay the top definition";
}

TEST_F(RemoteItemViews, PathsAndFindDefinitionFollowTheNesting)
{
    TreeController root;
    // Builds A with two children titled B. The first has no level and no children; the second has
    // the level "Bus" and contains C.
    const std::string c = definition("C", property("level", "Deep"), "", "0,0,10,10");
    const std::string b1 = definition("B", "", "", "0,0,10,10");
    const std::string b2 = definition("B", property("level", "Bus"), c, "0,20,10,30");
    BuiltTemplate built("RemoteFindTest", definition("A", property("level", "Top"), b1 + b2), &root);
    PRemoteDefinitionView* a = built.top();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getNested().size(), 2u);
    PRemoteDefinitionView* first = a->getNested()[0];
    PRemoteDefinitionView* second = a->getNested()[1];
    ASSERT_EQ(second->getNested().size(), 1u);
    PRemoteDefinitionView* deep = second->getNested()[0];
    EXPECT_EQ(first->getUserPath(), "Top") << "no level: the parent's user path";
    EXPECT_EQ(second->getUserPath(), "Top/Bus");
    EXPECT_EQ(deep->getViewPath(), "A/B/C");
    EXPECT_EQ(deep->getUserPath(), "Top/Bus/Deep");
    // The path must begin with the title of the start definition, so "B" alone finds nothing.
    // Among siblings with one title the first is taken, and the search does not come back: "A/B/C"
    // enters the first B, which has no C, and ends in null although the second B has one. Blanks
    // around the parts are ignored.
    const struct
    {
        const char* path;
        PRemoteDefinitionView* expected;
    } cases[] = {{"A/B", first}, {"A", a}, {"B", nullptr}, {" A / B ", first}, {"", nullptr},
                 {"A/B/C", nullptr}, {"A/X", nullptr}};
    for (const auto& k : cases)
        EXPECT_EQ(PRemoteDefinitionView::findDefinition(a, k.path), k.expected) << k.path;
    // The definitions have levels but no remote entries, and a level is not counted as a property.
    EXPECT_EQ(a->countProperties(true), 0);
    built.detach();
    EXPECT_EQ(views->getTopDefinition(), nullptr);
}

TEST_F(RemoteItemViews, ControlTypesFollowTheSwitchKindTheClassAndTheRegion)
{
    TreeController root;
    for (const char* name : {"push", "onoff", "on", "off", "menu", "multiple", "knob", "text", "hover"})
        root.addNumber(name);
    const std::string controls = "<switch name='push' style='push' size='0,0,20,20'/>"
                                 "<switch name='onoff' style='onoff' size='0,0,20,20'/>"
                                 "<switch name='on' style='on' size='0,0,20,20'/>"
                                 "<switch name='off' style='off' size='0,0,20,20'/>"
                                 "<switch name='menu' style='menu' size='0,0,20,20'/>"
                                 "<switch name='multiple' style='multiple' size='0,0,20,20'/>"
                                 "<knob name='knob' size='0,0,20,20'/>"
                                 "<text name='text' size='0,0,20,20'/>";
    // The multiple style has no type name of its own. It gets one here because the region lists
    // USwitchBase as its specific class.
    BuiltTemplate built("RemoteTypesTest", definition("Top", property("specific-class", "USwitchBase"), controls),
                        &root);
    ASSERT_NE(built.top(), nullptr);
    const struct
    {
        const char* value;
        const char* type;
    } cases[] = {{"push", "PushSwitch"},   {"onoff", "OnOffSwitch"},    {"on", "OnSwitch"},
                 {"off", "OffSwitch"},     {"menu", "MenuSwitch"},      {"multiple", "SpecificClass"},
                 {"knob", "Knob"},         {"text", "TextDisplay"}};
    for (const auto& c : cases)
    {
        UControl* control = nullptr;
        // The control is found by the value it is bound to, so the check does not depend on the
        // order of the subviews. The class is tested before the cast because other views may sit
        // among them.
        for (UView* child : built.top()->subViews())
            if (child->isA("UControl") && static_cast<UControl*>(child)->getValue() == root.findValue(c.value))
                control = static_cast<UControl*>(child);
        ASSERT_NE(control, nullptr) << c.value;
        const char8* type = PRemoteDefinitionView::getControlType(control);
        ASSERT_NE(type, nullptr) << c.value;
        EXPECT_STREQ(type, c.type) << c.value;
    }
    EXPECT_EQ(PRemoteDefinitionView::getControlType(nullptr), nullptr);
}

TEST(RemoteDefinitionViews, NoDrawSwitchesCountOnlyWhereTheRegionAllowsThem)
{
    auto makeSwitch = [](int32 style) { return new USwitchBase(Veltraxon::Rect(0, 0, 20, 20), nullptr, style); };
    // A node without properties: the region neither allows no-draw items nor names a specific
    // class, which is what rules out both switches below.
    FViewNode plain(FViewNode::kView, "RemoteDefinition", "", URect(0, 0, 100, 100));
    auto* region = new PRemoteDefinitionView(&plain, nullptr);
    USwitchBase* noDraw = makeSwitch(USwitchBase::kOnOff | USwitchBase::kNoDraw);
    USwitchBase* kindEight = makeSwitch(USwitchBase::kMultiple);
    region->addView(noDraw);
    region->addView(kindEight);
    EXPECT_EQ(PRemoteDefinitionView::getControlType(noDraw), nullptr);
    EXPECT_EQ(PRemoteDefinitionView::getControlType(kindEight), nullptr) << "not listed as a specific class";
    // The two switches were handed to the region with addView and are not released separately,
    // unlike the switch and the pad below, which have no parent.
    region->releaseRef();

    // The same style as the first switch but without a region around it, so no option can turn it
    // down.
    USwitchBase* outside = makeSwitch(USwitchBase::kOnOff | USwitchBase::kNoDraw);
    EXPECT_STREQ(PRemoteDefinitionView::getControlType(outside), "OnOffSwitch") << "judged by its kind alone";
    outside->releaseRef();

    UHoverPad* pad = new UHoverPad(Veltraxon::Rect(0, 0, 20, 20), nullptr, 0);
    // A hover pad is a control without a type name, so it gives null even where no region
    // restricts it.
    EXPECT_EQ(PRemoteDefinitionView::getControlType(pad), nullptr);
    pad->releaseRef();
}

TEST_F(RemoteItemViews, AllowNoDrawItemsMakesANoDrawSwitchRemotable)
{
    TreeController root;
    root.addNumber("mute");
    BuiltTemplate built("RemoteNoDrawTest",
                        definition("Top", property("options", "allow-nodraw-items") + property("remote", "mute"),
                                   "<switch name='mute' style='onoff|nodraw' size='0,0,20,20'/>"),
                        &root);
    deliver();
    // The nodraw style alone would keep the switch out; the option on the definition lets it in,
    // under the type of its on-off style.
    ASSERT_EQ(views->getModel()->countItems(), 1);
    EXPECT_EQ(views->getModel()->getItem(0)->getControlType(), "OnOffSwitch");
}

// ----- The views controller -----

TEST_F(RemoteItemViews, TenDefinitionViewsAttachedAtOnceRunOnePass)
{
    TreeController root;
    std::string body;
    for (int32 i = 0; i < 9; ++i)
        body += definition("N" + std::to_string(i), "", "", "0,0,10,10");
    int32 passes = 0;
    // Counts the passes from outside: it depends on the model and hears code 1 when a pass has
    // changed it. Other codes are ignored.
    struct Counter : CmObject
    {
        int32* passes;
        void update(CmObject*, int32 code) override
        {
            if (code == 1) ++*passes;
        }
    } counter;
    counter.passes = &passes;
    // The counter is on the stack, so it is taken off the model again before the test ends.
    views->getModel()->addDependent(&counter);
    {
        BuiltTemplate built("RemoteOnePassTest", definition("Top", "", body), &root);
        ASSERT_NE(built.top(), nullptr);
        ASSERT_EQ(built.top()->getNested().size(), 9u);
        deliver();
        // The second delivery would run any further pass that the ten attached views had posted;
        // the count must stay at 1.
        deliver();
        // Checked inside the block, because the template's destructor calls updateItems itself.
        EXPECT_EQ(passes, 1);
        EXPECT_FALSE(FMessenger::instance()->hasMessages(static_cast<CmObject*>(views)));
    }
    views->getModel()->removeDependent(&counter);
}

TEST_F(RemoteItemViews, OneValueShownByAKnobAndTextDisplaysGivesOneKnobItem)
{
    // Both orders are tried, so that the knob is seen to win by its type and not by coming first
    // or last.
    for (bool knobFirst : {true, false})
    {
        // Items outlast their views, so the first round's item would otherwise still be counted in
        // the second.
        views->getModel()->removeAll();
        TreeController root;
        root.addNumber("gain");
        const std::string knob = "<knob name='gain' size='0,0,20,20'/>";
        const std::string text = "<text name='gain' size='30,0,60,20'/>";
        const std::string body = knobFirst ? knob + text + text : text + knob + text;
        BuiltTemplate built("RemoteKnobTextTest", definition("Top", property("remote", "gain"), body), &root);
        deliver();
        ASSERT_EQ(views->getModel()->countItems(), 1) << knobFirst;
        EXPECT_EQ(views->getModel()->getItem(0)->getControlType(), "Knob") << knobFirst;
        EXPECT_TRUE(views->getModel()->getItem(0)->isPresent());
    }
}

TEST_F(RemoteItemViews, ItemsStayWhenTheirControlsGoAndCurrentUserPathIsTheDeepest)
{
    // Both sub-controllers have a value called "x". The two items share a value name and can be
    // told apart by their view paths alone.
    TreeController root;
    TreeController* b = root.addSub("b");
    TreeController* c = root.addSub("c");
    b->addNumber("x");
    c->addNumber("x");
    // The controller element makes its sub-controller the one that the views inside it look their
    // values up in, so each knob and each definition gets the "x" of its own branch.
    const std::string inner =
        "<controller name='b'>" + definition("B", property("level", "B") + property("remote", "x"),
                                             "<knob name='x' size='0,0,20,20'/>", "0,0,50,50") +
        "</controller><controller name='c'>" +
        definition("C", property("level", "C") + property("remote", "x"), "<knob name='x' size='0,0,20,20'/>",
                   "60,0,110,50") +
        "</controller>";
    {
        BuiltTemplate built("RemoteUserPathTest", definition("Top", property("level", "A"), inner), &root);
        deliver();
        ASSERT_EQ(views->getModel()->countItems(), 2);
        // Both nested definitions are equally deep, at A/B and A/C; the first one is taken.
        EXPECT_EQ(views->getCurrentUserPath(), "A/B");
        // Looked up by view path, which is made of titles, hence "Top/B". The user path of the
        // same definition is made of levels and reads "A/B".
        EXPECT_EQ(views->resolveValue("Top/B", "x"), b->findValue("x"));
        EXPECT_EQ(views->resolveValue("Top/C", "x"), c->findValue("x"));
        EXPECT_EQ(views->resolveValue("Top/B", "y"), nullptr);
        // The window went and no other came: nothing is current.
        built.detach();
        deliver();
        // The items remain in the model after the window went; just their presence is cleared.
        EXPECT_FALSE(views->getModel()->getItem(0)->isPresent());
        EXPECT_FALSE(views->getModel()->getItem(1)->isPresent());
        EXPECT_EQ(views->getCurrentUserPath(), "Invalid");
    }
    // A pass with another top finds none of the items.
    TreeController other;
    // Has an "x" as well, so that the name alone would match. The items must stay absent because
    // their view paths begin with "Top" and not with "Other".
    other.addNumber("x");
    BuiltTemplate next("RemoteUserPathTest2", definition("Other", property("remote", "x"), ""), &other);
    deliver();
    ASSERT_EQ(views->getModel()->countItems(), 2) << "items are never dropped";
    EXPECT_FALSE(views->getModel()->getItem(0)->isPresent());
    EXPECT_FALSE(views->getModel()->getItem(1)->isPresent());
    EXPECT_EQ(views->getCurrentUserPath(), "Invalid");
    EXPECT_EQ(views->resolveValue("Top/B", "x"), nullptr) << "an item that is not present answers none";
}

TEST_F(RemoteItemViews, TheRemotePageValueIsTheSwitch)
{
    UValue* enable = views->getValue("enableRemote");
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->getTag(), PRemoteViewsController::kEnableTag);
    EXPECT_EQ(views->getValue("other"), nullptr);
    EXPECT_EQ(PRemoteViewsController::peekInstance(), views);
    // The wizard has to know this class by name, or none of the RemoteDefinition elements in the
    // templates would become a definition view.
    EXPECT_NE(UIWizard::findViewClass("RemoteDefinition"), nullptr);
}

// ----- The overlay -----

namespace
{

// An overlay laid over a built template's window, as the views controller lays it.
class OpenOverlay
{
public:
    // The overlay is attached by hand for the same reason as the template's views: the window is
    // not shown.
    OpenOverlay(UWindow* window, PRemoteViewsController* views) : views(views)
    {
        overlay = new PRemoteOverlayView(window, views);
        window->addView(overlay);
        overlay->attached(window);
    }
    ~OpenOverlay()
    {
        // A test may have closed the overlay already. The controller is asked first, because the
        // pointer kept here would no longer be valid then.
        if (views->getOverlay()) views->closeOverlay();
    }
    OpenOverlay(const OpenOverlay&) = delete;
    OpenOverlay& operator=(const OpenOverlay&) = delete;
    PRemoteOverlayView* operator->() const { return overlay; }
    PRemoteOverlayView* get() const { return overlay; }

private:
    PRemoteViewsController* views;
    PRemoteOverlayView* overlay = nullptr;
};

std::string knobAt(const char* name, int32 x, int32 y, int32 w, int32 h)
{
    return "<knob name='" + std::string(name) + "' size='" + std::to_string(x) + "," + std::to_string(y) + "," +
           std::to_string(w) + "," + std::to_string(h) + "'/>";
}

} // namespace

TEST_F(RemoteItemViews, GadgetsMarkVisibleControlsLargerThanTenPixelsOfTheItemsType)
{
    TreeController root;
    for (const char* name : {"small", "fits", "shown", "twin"})
        root.addNumber(name);
    // Both sides must be larger than ten: 10 by 30 is out, 11 by 11 is in. The value "shown" has a
    // text display and a knob, and its item has the knob's type. The two switches for "twin" lie
    // on the same spot.
    const std::string body = knobAt("small", 0, 0, 10, 30) + knobAt("fits", 20, 0, 11, 11) +
                             "<text name='shown' size='40,0,40,20'/>" + knobAt("shown", 90, 0, 20, 20) +
                             "<switch name='twin' style='onoff' size='120,0,20,20'/>"
                             "<switch name='twin' style='onoff' size='120,0,20,20'/>";
    const std::string remotes =
        property("remote", "small") + property("remote", "fits") + property("remote", "shown") + property("remote", "twin");
    BuiltTemplate built("RemoteGadgetTest", definition("Top", remotes, body), &root);
    deliver();
    OpenOverlay overlay(built.getWindow(), views);
    std::vector<UValue*> marked;
    for (PRemoteItemGadget* gadget : overlay->getGadgets())
        marked.push_back(gadget->getControl()->getValue());
    // Three gadgets for six controls: "small" has none, "shown" has one for its knob and "twin"
    // has one for both switches. The order is that of the remote entries.
    const std::vector<UValue*> expected = {root.findValue("fits"), root.findValue("shown"), root.findValue("twin")};
    EXPECT_EQ(marked, expected);
    for (PRemoteItemGadget* gadget : overlay->getGadgets())
        if (gadget->getControl()->getValue() == root.findValue("shown"))
            EXPECT_TRUE(gadget->getControl()->isA("UKnob")) << "only the knob of the value is marked";
    EXPECT_EQ(views->getOverlay(), overlay.get());
}

TEST_F(RemoteItemViews, ArrowsAndTheWheelMoveTheCurrentGadgetAroundTheEnds)
{
    TreeController root;
    for (const char* name : {"a", "b", "c", "d"})
        root.addNumber(name);
    // A 2 x 2 grid: a b / c d.
    const std::string body =
        knobAt("a", 0, 0, 20, 20) + knobAt("b", 40, 0, 20, 20) + knobAt("c", 0, 40, 20, 20) + knobAt("d", 40, 40, 20, 20);
    BuiltTemplate built("RemoteNavigateTest",
                        definition("Top", property("remote", "a") + property("remote", "b") + property("remote", "c") +
                                              property("remote", "d"),
                                   body),
                        &root);
    deliver();
    OpenOverlay overlay(built.getWindow(), views);
    ASSERT_EQ(overlay->getGadgets().size(), 4u);
    // Gives the value behind the current gadget, or null while none is current, as is the case
    // right after the overlay opens.
    auto currentValue = [&] {
        PRemoteItemGadget* g = overlay->getCurrentGadget();
        return g ? g->getControl()->getValue() : nullptr;
    };
    // The overlay has to report each arrow key as taken, whether or not the move went past an end.
    auto key = [&](uint8 virtualKey) { EXPECT_TRUE(overlay->onKeyDown(UKeyCode(0, virtualKey, 0))); };
    // Each step starts from the result of the one before, so the order matters. Right from b does
    // not go on to c in the next row but back to the first gadget, and up from b in the top row
    // goes to the last one, d.
    const struct
    {
        uint8 key;
        const char* current;
    } steps[] = {
        {UKeyCode::kRight, "a"}, // none current: the first
        {UKeyCode::kRight, "b"}, {UKeyCode::kRight, "a"}, // past the right end: the first
        {UKeyCode::kDown, "c"},  {UKeyCode::kRight, "d"}, {UKeyCode::kUp, "b"},
        {UKeyCode::kUp, "d"}, // past the top: the last
        {UKeyCode::kLeft, "c"},
    };
    for (const auto& step : steps)
    {
        key(step.key);
        EXPECT_EQ(currentValue(), root.findValue(step.current)) << int(step.key) << " to " << step.current;
    }
    // A positive distance steps back and a negative one steps forward, through the same gadgets as
    // the arrows.
    auto wheel = [&](int64 distance) {
        FMessage message("Wheel");
        message.setInt("Distance", distance);
        EXPECT_TRUE(overlay->notify(message));
    };
    // The arrow steps ended on c, so the first gadget is made current to give the wheel a known
    // start.
    overlay->setCurrentGadget(overlay->getGadgets().front(), true);
    wheel(1);
    EXPECT_EQ(currentValue(), root.findValue("d")) << "a positive distance on the first: the last";
    wheel(-1);
    EXPECT_EQ(currentValue(), root.findValue("a")) << "a negative distance on the last: the first";
    wheel(-1);
    EXPECT_EQ(currentValue(), root.findValue("b"));
    wheel(1);
    EXPECT_EQ(currentValue(), root.findValue("a"));
    // A letter is taken too: no key reaches the GUI under the overlay.
    EXPECT_TRUE(overlay->onKeyDown(UKeyCode(u'q', 0, 0)));
}

TEST_F(RemoteItemViews, EscLeavesTheModeAndTheSwitchGoesOff)
{
    TreeController root;
    root.addNumber("a");
    BuiltTemplate built("RemoteEscTest", definition("Top", property("remote", "a"), knobAt("a", 0, 0, 20, 20)), &root);
    deliver();
    UValue* enable = views->getEnableValue();
    // Turned on before the overlay exists, so that leaving the mode has a switch to turn off.
    enable->setValue(1);
    EXPECT_EQ(views->getOverlay(), nullptr) << "no project window: nothing opens";
    EXPECT_EQ(enable->getIntValue(), 1) << "and the switch stays on";
    {
        OpenOverlay overlay(built.getWindow(), views);
        EXPECT_TRUE(overlay->onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0)));
        // Closing destroys the overlay, which is still inside its own key handler at this point,
        // so it must exist until the delivery below.
        ASSERT_NE(views->getOverlay(), nullptr) << "the close is posted, not run inside the key";
        deliver();
        EXPECT_EQ(views->getOverlay(), nullptr);
        // Leaving with the key also resets the switch, so that its state agrees with the closed
        // overlay. The OpenOverlay destructor then finds nothing to close.
        EXPECT_EQ(enable->getIntValue(), 0);
    }
}

// ----- The debug browser -----

using RemoteText::utf8Of;

TEST_F(RemoteItemViews, ControlWithTheSwitchOpensTheItemListAndShiftClosesIt)
{
    // The modifier state lives in a shared controller. The destructor resets it even when a fatal
    // assertion leaves the test early, so no key stays held for the next test.
    struct Modifiers
    {
        ~Modifiers() { UController::instance().setModifiers(0); }
        void hold(int32 bits) { UController::instance().setModifiers(bits); }
    } modifiers;
    TreeController root;
    root.addNumber("a");
    root.addNumber("b");
    BuiltTemplate built("RemoteDebugTest",
                        definition("Top/Strip", property("level", "A") + property("remote", "a") + property("remote", "b"),
                                   knobAt("a", 0, 0, 20, 20) + knobAt("b", 40, 0, 20, 20)),
                        &root);
    deliver();
    ASSERT_EQ(views->getModel()->countItems(), 2);
    UValue* enable = views->getEnableValue();
    // The switch tells its dependents in the idle pass.
    auto flip = [&](int32 state) {
        // Setting the value alone just queues the notification; the flush below delivers it, so
        // that the panel can be checked at once.
        enable->setValue(state);
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    };
    flip(1);
    flip(0);
    EXPECT_EQ(PRemoteItemDebugBrowserPanel::peek(), nullptr) << "without Control no panel";

    // The key has to be down before the switch is flipped, because it is the flip that opens the
    // panel.
    modifiers.hold(UController::kCommand);
    flip(1);
    PRemoteItemDebugBrowserPanel* panel = PRemoteItemDebugBrowserPanel::peek();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(utf8Of(panel->getTitle()), "Debug Remote Items");
    // A fatal check, as the list is used directly from here on.
    ASSERT_NE(panel->getList(), nullptr);
    EXPECT_EQ(panel->getList()->getRowCount(), 2);
    // Cells are addressed by column, then row. Column 1 shows the user path, column 2 the view
    // path and column 3 the value path, so (3, 1) is the second item's "b".
    auto* rows = static_cast<PRemoteItemDebugBrowserMatrixDef*>(panel->getList()->getDefinition());
    EXPECT_EQ(utf8Of(rows->cellText(1, 0)), "A");
    EXPECT_EQ(utf8Of(rows->cellText(2, 0)), "Top Strip") << "a \"/\" is drawn as a blank";
    EXPECT_EQ(utf8Of(rows->cellText(3, 1)), "b");
    // Control is still held during this flip, and the panel that is open must be kept instead of
    // being replaced by a new one.
    flip(0);
    EXPECT_EQ(PRemoteItemDebugBrowserPanel::peek(), panel) << "one panel";

    // An item whose control went stays listed.
    built.detach();
    deliver();
    // Sends the same code as a finished pass, so that the panel reads the model again before its
    // rows are counted.
    views->getModel()->changed(1);
    EXPECT_EQ(panel->getList()->getRowCount(), 2);

    // Replaces the held modifiers, so Shift is down alone and Control no longer counts.
    modifiers.hold(UController::kShift);
    flip(1);
    EXPECT_EQ(PRemoteItemDebugBrowserPanel::peek(), nullptr) << "Shift closes it";
    // The switch belongs to the shared views controller, so it is turned off again for the tests
    // that follow.
    flip(0);
}

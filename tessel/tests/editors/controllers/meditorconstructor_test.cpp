/*
 * Checks how editor constructors are looked up, grouped and asked to open editors, both for
 * windows already on the desktop and for new ones. The constructors share one create function
 * whose behaviour a global script steers, and a counting unit class shows whether created units
 * were released. A test registers its constructors through the fixture, sets the script, makes a
 * request and then reads the windows, the shown parts and the live count. The fixture resets the
 * script before a test, and afterwards unregisters the constructors and closes the windows before
 * the base class takes down the parts they show.
 */
#include "tessel/tests/editors/controllers/controllertesting.h"

#include "base/containers/cmarray.h"
#include "editors/controllers/meditorconstructor.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

#include <string>

using namespace ControllerTesting;

namespace
{

// What the test create functions did, and how the next one behaves.
struct ConstructorTestScript
{
    // Counts calls even when the create function then fails, so a test can tell a request refused
    // beforehand (0 calls) from one the create function refused.
    int32 calls = 0;
    int32 units = 1;
    bool fails = false;
    // Puts a plain object ahead of the units, so that the first thing created is not a unit
    // controller.
    bool foreignFirst = false;
};
// Global because the constructors take a plain function pointer, which can carry no state of its
// own.
ConstructorTestScript constructorTestScript;
// SetUp resets the script but not this count, so a unit that one test leaves behind upsets the
// exact numbers expected in a later one.
int32 constructorTestLiveUnits = 0;

// Counts itself in and out, which makes a missing or a surplus release visible as a number.
class CountedUnit : public MEditUnitController
{
public:
    explicit CountedUnit(const CmContainer& contexts) : MEditUnitController(contexts)
    {
        ++constructorTestLiveUnits;
    }
    ~CountedUnit() override { --constructorTestLiveUnits; }
};

// A failing call returns before anything is added, so the output stays as it came in. With
// foreignFirst and units = 3 the output gets four objects, the plain one at the front.
bool constructorTestCreate(const CmContainer& contexts, CmContainer& out)
{
    ++constructorTestScript.calls;
    if (constructorTestScript.fails) return false;
    if (constructorTestScript.foreignFirst) out.add(new CmObject);
    for (int32 i = 0; i < constructorTestScript.units; ++i)
        out.add(new CountedUnit(contexts));
    return true;
}

// A constructor that accepts its class and every class derived from it.
class IsAConstructor : public MTimeEditorConstructor
{
public:
    explicit IsAConstructor(const char8* eventClass)
        : MTimeEditorConstructor(eventClass, &constructorTestCreate, nullptr, "test")
    {
    }
    // Null is refused before the class is asked. A NamedPart passes a test for "ViewPart" here
    // because isA also accepts base classes.
    bool canEdit(CmObject* object) override { return object && object->isA(getEventClass()); }
};

class EditorConstructorTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // A fresh script means one unit, no failure and no foreign object, whatever the test
        // before had set.
        constructorTestScript = ConstructorTestScript();
    }
    void TearDown() override
    {
        // Registered constructors would otherwise stay in the global registry and answer lookups
        // in later tests.
        for (MEditorConstructor* constructor : registered)
            MEditorConstructor::unregisterConstructor(constructor);
        // Windows left on the desktop still show the fixture's parts, so they close before the
        // base class tears those down.
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        ControllerTest::TearDown();
    }

    // Hands the constructor back with its own type, so a test can create, register and keep it in
    // one statement. The order of these calls is the order of the registry, which the lookup test
    // depends on.
    template <typename Constructor>
    Constructor* registerOne(Constructor* constructor)
    {
        MEditorConstructor::registerConstructor(constructor);
        registered.push_back(constructor);
        return constructor;
    }
    // Accepts objects of exactly the given class. Without a controller class the search for an
    // open editor does not ask what kind of unit the editor has; with one it does.
    static MTimeEditorConstructor* exact(const char8* eventClass, const char8* controllerClass = nullptr)
    {
        return new MTimeEditorConstructor(eventClass, &constructorTestCreate, controllerClass, "test");
    }

    // An editor window on the desktop whose one unit shows the parts, in a
    // test event view.
    UWindow* openEditor(const std::u16string& letters, MTimeEditController*& editor,
                        MEditUnitController*& unit, MTimeViewTesting::TestEventView*& view)
    {
        // The three results are borrowed pointers: the editor holds the unit, the unit holds the
        // view, and the window on the desktop keeps the editor. They are good as long as that
        // window stays open.
        editor = new MTimeEditController;
        unit = new MEditUnitController(nullptr);
        view = new MTimeViewTesting::TestEventView(URect(0, 0, 400, 100));
        unit->addViewer(view);
        // The unit holds the view from here on, so the reference from new is given back.
        view->releaseRef();
        for (char16 letter : letters)
            unit->addContext(context(letter));
        editor->addUnit(unit);
        UWindow* window = editor->createWindow(URect(0, 0, 300, 200), 1);
        // The window keeps its controller alive, and the caller gets no reference to release.
        editor->releaseRef();
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        return window;
    }
    // The names come in the order the view reports its contexts, with the current one in front,
    // which is why the tests look at front() to see which part is active. The cast needs every
    // shown context to belong to a NamedPart.
    std::u16string shownNames(MTimeViewTesting::TestEventView* view)
    {
        std::vector<MContext*> shown;
        view->getContexts(shown);
        std::u16string out;
        for (MContext* c : shown)
            out += static_cast<NamedPart*>(c->getOwner())->name;
        return out;
    }
    CmArray listOf(const std::u16string& letters)
    {
        CmArray list;
        for (char16 letter : letters)
            list.add(context(letter));
        return list;
    }

    // Remembered for TearDown, which also runs when an assertion ends a test early.
    std::vector<MEditorConstructor*> registered;
};

} // namespace

TEST_F(EditorConstructorTest, TheRegistryAnswersTheFirstConstructorWhoseClassTestAccepts)
{
    // NamedPart derives from ViewPart.
    auto* plain = new ViewPart(nullptr);
    auto* named = parts[0];
    ASSERT_STREQ(named->className(), "NamedPart");
    ASSERT_TRUE(named->isA("ViewPart"));

    // The order matters. The plain ViewPart stops at the first constructor, while the NamedPart is
    // refused by that exact test and goes on to the second. The third would accept the plain part
    // too, but is never reached for it.
    MTimeEditorConstructor* exactViewPart = registerOne(exact("ViewPart"));
    IsAConstructor* isAViewPart = registerOne(new IsAConstructor("ViewPart"));
    MTimeEditorConstructor* secondExact = registerOne(exact("ViewPart"));
    // A group stands for its main alternative.
    auto* group = registerOne(new MMultiEditorConstructor);
    // Not registered itself, only added to the group. The lookup must therefore return this
    // alternative and not the group that holds it.
    MTimeEditorConstructor* forEvents = exact("ViewEvent");
    group->add(forEvents, u"Open Events", false);

    struct Case
    {
        const char* what;
        CmObject* object;
        MEditorConstructor* expected;
    };
    auto* event = new EventViewTesting::ViewEvent(0.0, 1.0);
    const Case cases[] = {
        {"the exact class: the first registered of two", plain, exactViewPart},
        {"a derived class: only the is-a constructor", named, isAViewPart},
        {"through the group's main alternative", event, forEvents},
        {"no constructor for the class", rootContext, nullptr},
        {"nothing", nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MEditorConstructor::findConstructorFor(c.object), c.expected) << c.what;
    EXPECT_NE(MEditorConstructor::findConstructorFor(plain), secondExact);
    EXPECT_STREQ(exactViewPart->getCategory(), "test");
    event->releaseRef();
    plain->releaseRef();
}

TEST_F(EditorConstructorTest, AGroupKeepsItsNamesBesideItsAlternativesAndItsMainAnswers)
{
    // Never registered, so the test releases it by hand further down.
    auto* group = new MMultiEditorConstructor;
    // Without alternatives every forwarded question is refused.
    CmArray given = listOf(u"A");
    CmArray windows;
    CmArray filtered;
    EXPECT_FALSE(group->openEditors(given, windows));
    EXPECT_FALSE(group->openExisting(given));
    group->filterContexts(given, filtered);
    EXPECT_EQ(filtered.count(), 0);
    EXPECT_FALSE(group->canEdit(parts[0]));

    MTimeEditorConstructor* keys = exact("NamedPart");
    MTimeEditorConstructor* drums = exact("ViewPart");
    MTimeEditorConstructor* third = exact("ViewEvent");
    // The first alternative becomes main and default although the flag is false, as a group with
    // alternatives needs one that answers.
    group->add(keys, u"Open Key Editor", false);
    EXPECT_EQ(group->getMain(), keys);
    EXPECT_EQ(group->getDefault(), keys);
    // With the flag set, the newcomer takes over as main and default and moves to index 0, which
    // pushes the key editor to index 1. The third one is then appended at index 2.
    group->add(drums, u"Open Drum Editor", true);
    group->add(third, u"Open Third", false);
    EXPECT_EQ(group->getMain(), drums);
    EXPECT_EQ(group->getDefault(), drums);
    ASSERT_EQ(group->countAlternatives(), 3);
    EXPECT_EQ(group->getAlternative(0), drums);
    EXPECT_EQ(group->getAlternative(1), keys);
    EXPECT_EQ(group->getAlternative(2), third);
    EXPECT_EQ(std::u16string(group->getName(drums)), u"Open Drum Editor");
    EXPECT_EQ(std::u16string(group->getName(keys)), u"Open Key Editor");
    EXPECT_EQ(std::u16string(group->getName(third)), u"Open Third");
    EXPECT_EQ(group->findByName(u"Open Key Editor"), keys);
    EXPECT_EQ(group->findByName(u"Open Nothing"), nullptr);

    // A stranger does not become main; an alternative does, the default stays.
    MTimeEditorConstructor* stranger = exact("NamedPart");
    // Setting a main constructor that is not in the group is ignored, so the drum editor stays.
    group->setMain(stranger);
    EXPECT_EQ(group->getMain(), drums);
    EXPECT_EQ(group->getName(stranger), nullptr);
    group->setMain(keys);
    EXPECT_EQ(group->getMain(), keys);
    EXPECT_EQ(group->getDefault(), drums);

    // The main one answers for the group: NamedPart contexts pass.
    group->filterContexts(given, filtered);
    // The same list gave nothing while the group was empty. Now the key editor is main and its
    // class, NamedPart, is that of part A.
    EXPECT_EQ(filtered.count(), 1);
    windows.ownership = 1;
    EXPECT_TRUE(group->openEditors(given, windows));
    EXPECT_EQ(windows.count(), 1);
    EXPECT_EQ(constructorTestScript.calls, 1);

    // A copy holds the same alternatives and outlives the original.
    auto* copy = static_cast<MMultiEditorConstructor*>(group->clone());
    // The original goes first, so the checks below would fail if the copy merely borrowed its
    // alternatives or names.
    group->releaseRef();
    ASSERT_EQ(copy->countAlternatives(), 3);
    EXPECT_EQ(copy->getMain(), keys);
    EXPECT_EQ(copy->getDefault(), drums);
    EXPECT_EQ(std::u16string(copy->getName(keys)), u"Open Key Editor");
    copy->releaseRef();
    stranger->releaseRef();
}

TEST_F(EditorConstructorTest, AnOpenEditorTakesTheMissingPartsActivatesOneAndComesToTheFront)
{
    MTimeEditController* editor = nullptr;
    MEditUnitController* unit = nullptr;
    MTimeViewTesting::TestEventView* view = nullptr;
    UWindow* window = openEditor(u"AC", editor, unit, view);
    // Another window is in front.
    auto* other = new MTimeEditController;
    UWindow* otherWindow = other->createWindow(URect(0, 0, 300, 200), 1);
    other->releaseRef();
    UDesktop::addWindow(otherWindow, UDesktop::kDocumentPlane);
    UDesktop::setActiveWindow(otherWindow);
    MTimeEditorConstructor* constructor = registerOne(exact("NamedPart"));

    // B is missing: it joins, becomes the active part, and the window comes up.
    const int32 fronts = window->getFrontCount();
    // The window shows A and C. A makes it the match for this request, and B is then added to it.
    EXPECT_TRUE(constructor->openExisting(listOf(u"AB")));
    EXPECT_EQ(shownNames(view).front(), u'B');
    EXPECT_EQ(shownNames(view).size(), 3u);
    // The editor's list keeps the current context at the front, so B stands at index 0 although it
    // came last.
    EXPECT_EQ(editor->getContext(0), context(u'B'));
    EXPECT_EQ(editor->countContexts(), 3);
    EXPECT_EQ(window->getFrontCount(), fronts + 1);
    EXPECT_EQ(UDesktop::getActiveWindow(), window);

    // All shown: the first given part is activated, nothing is added.
    UDesktop::setActiveWindow(otherWindow);
    EXPECT_TRUE(constructor->openExisting(listOf(u"CA")));
    EXPECT_EQ(shownNames(view).front(), u'C');
    EXPECT_EQ(unit->countContexts(), 3);
    EXPECT_EQ(UDesktop::getActiveWindow(), window);

    // No window shows X; a constructor for another unit class finds none.
    EXPECT_FALSE(constructor->openExisting(listOf(u"X")));
    MTimeEditorConstructor* otherKind = registerOne(exact("NamedPart", "MKeyEditController"));
    // C is shown, so the window would match by its parts. The unit class is what rules it out, and
    // D must not be added on the way: the count stays 3.
    EXPECT_FALSE(otherKind->openExisting(listOf(u"DC")));
    EXPECT_EQ(unit->countContexts(), 3);
    MTimeEditorConstructor* sameKind = registerOne(exact("NamedPart", "MEditUnitController"));
    // Now the class of the unit fits, so the same request finds the window, adds D as the fourth
    // context and makes it current.
    EXPECT_TRUE(sameKind->openExisting(listOf(u"DC")));
    EXPECT_EQ(unit->countContexts(), 4);
    EXPECT_EQ(shownNames(view).front(), u'D');
}

TEST_F(EditorConstructorTest, NewEditorsOpenOnlyForTheirOwnClassOneWindowPerController)
{
    CmArray windows;
    // The array owns the windows put in it, so emptying it releases them. The last check of this
    // test counts on that.
    windows.ownership = 1;
    // None of the contexts is of the constructor's class: refused before the
    // create function is asked.
    MTimeEditorConstructor* rows = registerOne(exact("RowEvent"));
    EXPECT_FALSE(rows->openEditors(listOf(u"AB"), windows));
    EXPECT_EQ(constructorTestScript.calls, 0);
    EXPECT_EQ(windows.count(), 0);

    MTimeEditorConstructor* constructor = registerOne(exact("NamedPart"));
    constructorTestScript.fails = true;
    EXPECT_FALSE(constructor->openEditors(listOf(u"AB"), windows));
    EXPECT_EQ(windows.count(), 0);

    constructorTestScript.fails = false;
    // Two units from one call give two windows, since each created unit gets a controller and a
    // window of its own.
    constructorTestScript.units = 2;
    ASSERT_TRUE(constructor->openEditors(listOf(u"AB"), windows));
    ASSERT_EQ(windows.count(), 2);
    const URect screen = UDesktop::getMainScreenArea();
    for (int32 i = 0; i < windows.count(); ++i)
    {
        auto* window = static_cast<UWindow*>(windows.at(i));
        CmObject* controller = window->getController();
        ASSERT_TRUE(controller && controller->isTypeOf("MTimeEditController"));
        auto* editor = static_cast<MTimeEditController*>(controller);
        // Counts just the edit units, because a controller may hold units of other kinds beside
        // them.
        int32 editUnits = 0;
        for (int32 u = 0; u < editor->countUnits(); ++u)
            editUnits += editor->getUnitAt(u)->isA("MEditUnitController") ? 1 : 0;
        EXPECT_EQ(editUnits, 1);
        EXPECT_EQ(editor->countContexts(), 2) << "the controller took over its unit's contexts";
        // The frame must lie wholly within the main screen, for the second window as well as the
        // first.
        const URect frame = window->getFrameRect();
        EXPECT_TRUE(frame.left >= screen.left && frame.top >= screen.top && frame.right <= screen.right &&
                    frame.bottom <= screen.bottom)
            << frame.left << "," << frame.top << "," << frame.right << "," << frame.bottom;
    }
    // Once on the desktop, the new window is the open editor for its parts.
    auto* first = static_cast<UWindow*>(windows.at(0));
    // The desktop takes over the reference it is given, while the array still owns its own.
    // Without this extra one, emptying the array would take the window away from the desktop.
    first->retain();
    UDesktop::addWindow(first, UDesktop::kDocumentPlane);
    EXPECT_TRUE(constructor->openExisting(listOf(u"B")));
    EXPECT_EQ(UDesktop::getActiveWindow(), first);
    windows.removeAll();
    // Of the two units, the one in the second window went with the array. The first window is
    // still on the desktop and keeps its unit until TearDown closes it.
    EXPECT_EQ(constructorTestLiveUnits, 1);
}

TEST_F(EditorConstructorTest, TheEditUnitControllerIsTheFirstCreatedTheRestIsReleased)
{
    MTimeEditorConstructor* constructor = registerOne(exact("NamedPart"));
    constructorTestScript.units = 3;
    MEditUnitController* unit = constructor->getEditUnitController(listOf(u"AB"));
    ASSERT_NE(unit, nullptr);
    // Three units were created and one is handed out, so the other two must be gone already. The
    // caller owns the returned one and releases it.
    EXPECT_EQ(constructorTestLiveUnits, 1);
    EXPECT_EQ(unit->countContexts(), 2);
    unit->releaseRef();
    EXPECT_EQ(constructorTestLiveUnits, 0);

    // Something else first, or a failure: none, nothing left behind.
    constructorTestScript.foreignFirst = true;
    // The script still asks for three units, so four objects are created and all are dropped
    // because the first is not a unit controller. The units behind it are not searched.
    EXPECT_EQ(constructor->getEditUnitController(listOf(u"A")), nullptr);
    EXPECT_EQ(constructorTestLiveUnits, 0);
    // Clears foreignFirst and the unit count too, so that the failure alone is tested.
    constructorTestScript = ConstructorTestScript();
    constructorTestScript.fails = true;
    EXPECT_EQ(constructor->getEditUnitController(listOf(u"A")), nullptr);

    // Windows are never rebuilt from stored contexts.
    CmArray windows;
    EXPECT_FALSE(MEditorConstructor::expandContexts(listOf(u"A"), windows, constructor, true));
    EXPECT_EQ(windows.count(), 0);
}

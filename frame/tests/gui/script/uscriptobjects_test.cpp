/*
 * Tests the objects that GUI scripts see, both directly, through numeric property and method ids
 * with hand-built Variants, and through script text run in the fixture's context. The helpers wrap
 * values into argument lists that point into the caller's vector, and borrowed entries are
 * forgotten before that vector goes. In the direct calls 0 means the call was accepted and 1 that
 * it was refused, while a method's own outcome comes back in the result Variant. Script errors and
 * printed text are read from the recording console, which delivers queued messages first.
 */
#include "gui/script/uscriptobjects.h"

#include "base/messages/fmessage.h"
#include "base/values/cmvariant.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/script/ugraphicsview.h"
#include "gui/views/uieventcollection.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "scripttesting.h"

#include <chrono>
#include <string>
#include <vector>

namespace
{

using namespace ScriptTesting;
using Veltraxon::IScriptObject;
using Veltraxon::Point;
using Veltraxon::Rect;

Variant scriptInt(int64 value)
{
    return Variant(value);
}

// Sets kObject without kOwner and takes no reference, so the object must outlive the variant and
// the variant must be forgotten before it is destroyed.
Variant scriptObject(IScriptObject* object)
{
    Variant value;
    value.type = Variant::kObject;
    value.object = object;
    return value;
}

// The returned arguments point into `values`, so the vector must stay alive and must not grow
// during the call. An empty vector gives a count of 0 and a null pointer.
ScriptArguments scriptArgs(std::vector<Variant>& values, Veltraxon::IScriptContext* context = nullptr)
{
    return ScriptArguments{static_cast<int32>(values.size()), values.empty() ? nullptr : values.data(),
                           context};
}

// Reads intValue without looking at the type, so it suits integer properties. A refused read is
// recorded as a failure but does not end the test.
int64 scriptRead(IScriptObject& object, uint8 id)
{
    Variant value;
    EXPECT_EQ(object.getProperty(id, value), 0);
    return value.intValue;
}

// Borrowed texts and objects are not the variant's: forget them before it goes.
void scriptForget(std::vector<Variant>& values)
{
    // Entries with the kOwner bit keep their type, so the variant still releases them. Plain
    // integers are emptied too, which costs nothing once the call is over.
    for (Variant& value : values)
        if ((value.type & Variant::kOwner) == 0) value.type = Variant::kEmpty;
}

class ScriptObjectsTest : public ScriptFixture
{
protected:
    // Default schemes are created when none exist yet, so later tests reuse those of the first
    // one.
    void SetUp() override
    {
        ScriptFixture::SetUp();
        UPlatformDisplay::set(&display);
        if (!UScheme::getDefault()) UScheme::createDefaultSchemes();
    }
    // The context is destroyed while the display is still installed. The pointer is then cleared
    // because `display` is a member and dies with the fixture.
    void TearDown() override
    {
        ScriptFixture::TearDown();
        UPlatformDisplay::set(nullptr);
    }
    Platform::HeadlessDisplay display;
};

TEST_F(ScriptObjectsTest, UnknownMethodIdsAnswerByClass)
{
    USApplication application;
    USBitmap bitmap;
    USSkin skin;
    USScheme scheme;
    USConsole console;
    USAlert alert;
    USTimer timer;
    USRect rect;
    // An unbound port answers 1 to its methods, so it gets a draw port here; the 0 expected below
    // then comes from the unknown id and not from a missing port.
    USDrawDevice port;
    auto* view = new UView(Rect(0, 0, 10, 10));
    UDrawPort* drawPort = new UDrawPort(view);
    port.setPort(drawPort);
    struct Case
    {
        const char* name;
        IScriptObject* object;
        tresult answer;
    };
    const Case cases[] = {{"Application", &application, 1},
                          {"Bitmap", &bitmap, 1},
                          {"Skin", &skin, 1},
                          {"Scheme", &scheme, 1},
                          {"Console", &console, 0},
                          {"Alert", &alert, 0},
                          {"Timer", &timer, 0},
                          {"Rect", &rect, 0},
                          {"Port", &port, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ((+c.object)->getClass()->name, c.name);
        std::vector<Variant> none;
        ScriptArguments arguments = scriptArgs(none);
        Variant result;
        EXPECT_EQ((+c.object)->invoke(77, arguments, result), c.answer);
    }
    // Unbound before the view goes, since the draw port was made for that view.
    port.setPort(nullptr);
    view->releaseRef();
}

TEST_F(ScriptObjectsTest, RectsBuildFromTheirArgumentsAndWriteTheirSides)
{
    struct Case
    {
        std::vector<int64> arguments;
        URect expected;
    };
    // Two numbers are a width and a height from the origin, four are the sides. The other counts
    // tried, 0, 1 and 3, give an empty rectangle instead of a partly filled one.
    const Case cases[] = {{{}, URect(0, 0, 0, 0)},
                          {{30, 20}, URect(0, 0, 30, 20)},
                          {{1, 2, 3, 4}, URect(1, 2, 3, 4)},
                          {{1, 2, 3}, URect(0, 0, 0, 0)},
                          {{5}, URect(0, 0, 0, 0)}};
    for (const Case& c : cases)
    {
        std::vector<Variant> values;
        for (int64 n : c.arguments)
            values.push_back(scriptInt(n));
        ScriptArguments arguments = scriptArgs(values);
        // `create` hands over a reference, which the release at the end of the loop gives back.
        IScriptObject* made = USRect::classInfo.create(&arguments);
        auto* rect = static_cast<USRect*>(made);
        EXPECT_EQ(rect->rect, c.expected) << c.arguments.size() << " arguments";
        made->release();
    }
    // Writing the width moves the right side: 5 + 10.9 = 15.9 is stored as 15, so the width reads
    // back as 10.
    USRect rect(URect(5, 0, 8, 10));
    EXPECT_EQ(rect.setProperty(4, Variant(10.9)), 0);
    EXPECT_EQ(rect.rect.right, 15) << "the sum is truncated, not the value";
    EXPECT_EQ(scriptRead(rect, 4), 10);
    // A negative height is stored as it is: with the top at 0 the bottom becomes -3, and the sides
    // are not swapped.
    rect.setProperty(5, Variant(int64(-3)));
    EXPECT_EQ(rect.rect.bottom, -3);
    EXPECT_EQ(scriptRead(rect, 5), -3);
    std::vector<Variant> three = {scriptInt(1), scriptInt(2), scriptInt(3)};
    Variant result;
    // The call answers 0 although nothing changed, so the answer does not tell whether the
    // rectangle was set.
    EXPECT_EQ(rect.invoke(0, scriptArgs(three), result), 0);
    EXPECT_EQ(rect.rect, URect(5, 0, 15, -3)) << "set needs four arguments";
    std::vector<Variant> four = {scriptInt(1), scriptInt(2), Variant(3.7), Variant("x")};
    rect.invoke(0, scriptArgs(four), result);
    EXPECT_EQ(rect.rect, URect(1, 2, 3, 0)) << "floats truncated, other values 0";
    scriptForget(four);
}

TEST_F(ScriptObjectsTest, TimersKeepTheirPeriodTickAndStop)
{
    UIScriptContext* context = createContext();
    ASSERT_NE(context, nullptr);
    // Script functions reach the host as handles.
    auto function = [](const char* text)
    {
        // The parentheses make the text an expression, so the result of the run is the function
        // itself, held in `handle` as an integer.
        CmVariant handle;
        EXPECT_TRUE(run(text, &handle)) << text;
        Variant value;
        value.type = ScriptTypes::kScriptFunction;
        value.intValue = handle.getInt();
        return value;
    };

    auto* timer = new USTimer(context);
    EXPECT_EQ(timer->getPeriod(), 100u);
    // Zero, negative and non-numeric periods are ignored, and the initial 100 stays.
    for (const Variant& period : {scriptInt(0), scriptInt(-5), Variant("text")})
    {
        timer->setProperty(0, period);
        EXPECT_EQ(timer->getPeriod(), 100u);
    }
    timer->setProperty(0, Variant(250.9));
    EXPECT_EQ(timer->getPeriod(), 250u);
    // 2^40 does not fit into 32 bits; keeping its low 32 bits would give 0, so the largest value
    // is stored instead.
    timer->setProperty(0, scriptInt(int64(1) << 40));
    EXPECT_EQ(timer->getPeriod(), 4294967295u) << "clamped";

    // No onTimer: the error, and 0.
    std::vector<Variant> none;
    Variant result;
    // The call itself is accepted; the failure to start shows in the result, which is 0.
    ASSERT_EQ(timer->invoke(0, scriptArgs(none), result), 0);
    EXPECT_EQ(int64(result.intValue), 0);
    EXPECT_FALSE(timer->isRunning());

    struct Case
    {
        const char* function;
        bool keeps;
    };
    // `keeps` tells whether the timer still runs after one tick. The integer 2 keeps it going,
    // while 0, 1.5, a text, undefined and a thrown error each end it.
    const Case cases[] = {{"(function () { return 0; })", false},
                          {"(function () { return 1.5; })", false},
                          {"(function () { return 'go on'; })", false},
                          {"(function () { return undefined; })", false},
                          {"(function () { throw new Error('no'); })", false},
                          {"(function () { return 2; })", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.function);
        timer->setProperty(1, function(c.function));
        EXPECT_NE(timer->getFunction(), 0);
        ASSERT_EQ(timer->invoke(0, scriptArgs(none), result), 0);
        EXPECT_EQ(int64(result.intValue), 1);
        EXPECT_TRUE(timer->isRunning());
        EXPECT_EQ(timer->invoke(0, scriptArgs(none), result), 0) << "a running timer changes nothing";
        EXPECT_EQ(int64(result.intValue), 1);
        // The tick is handed over directly, so the test need not wait for the period. The message
        // counts as handled even when the function throws or ends the timer.
        FMessage tick("Timer");
        EXPECT_TRUE(timer->notify(tick));
        EXPECT_EQ(timer->isRunning(), c.keeps);
        // Needed for the case that keeps running, so that the next one starts from a stopped
        // timer; on a stopped timer it has no further effect.
        timer->invoke(1, scriptArgs(none), result); // kill
        EXPECT_FALSE(timer->isRunning());
    }
    FMessage other("Other");
    EXPECT_FALSE(timer->notify(other));
    // A value that is not a function clears the one set before, leaving the handle 0.
    timer->setProperty(1, Variant("not a function"));
    EXPECT_EQ(timer->getFunction(), 0);

    // The destructor stops a running timer; so does the context going.
    timer->setProperty(1, function("(function () { return 1; })"));
    timer->invoke(0, scriptArgs(none), result);
    // Starting took a reference of its own, so one remains after the test gives up its own. That
    // one belongs to the running state, which ends with the context, so `timer` is not used after
    // destroyGlobals.
    timer->releaseRef(); // the running timer holds it still
    EXPECT_EQ(timer->getRefCount(), 1);
    UIScriptContext::destroyGlobals();
    // Outside a script run there is nothing to raise the missing onTimer in;
    // the throwing tick is reported.
    const std::vector<std::string>& lines = console.delivered();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("'Error' no"), std::string::npos) << lines[0];
}

TEST_F(ScriptObjectsTest, ScriptsBuildTimersThroughTheClassAndTheErrorReachesTheConsole)
{
    createContext();
    // Inside a script run the missing function is raised as an error and fails the run, whereas
    // the direct call in the test above just gives 0.
    EXPECT_FALSE(run("var t = new Timer(); t.start();"));
    EXPECT_TRUE(
        run("var u = new Timer(40, function () { return 0; }); if (u.period != 40) throw 1; u.start();"));
    CmVariant answer;
    // `u` is a global of the context and so outlives the run that made it. The value of the last
    // expression becomes the answer.
    EXPECT_TRUE(run("u.kill()", &answer));
    EXPECT_EQ(answer.getInt(), 1);
    const std::vector<std::string>& lines = console.delivered();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "test(1): Error 1: 'Error' Timer::onTimer not assigned!\n");
}

TEST_F(ScriptObjectsTest, BitmapsAndTheirSections)
{
    std::vector<Variant> none;
    // Null arguments are allowed and give a picture of 1 by 1.
    IScriptObject* made = USBitmap::classInfo.create(nullptr);
    auto* bitmap = static_cast<USBitmap*>(made);
    EXPECT_EQ(scriptRead(*bitmap, 0), 1);
    EXPECT_EQ(scriptRead(*bitmap, 1), 1);
    made->release();

    std::vector<Variant> size = {scriptInt(40), scriptInt(30)};
    ScriptArguments sized = scriptArgs(size);
    made = USBitmap::classInfo.create(&sized);
    bitmap = static_cast<USBitmap*>(made);
    EXPECT_EQ(scriptRead(*bitmap, 0), 40);
    EXPECT_EQ(scriptRead(*bitmap, 1), 30);
    // The write answers 0 although the width stays 40, so a script that assigns it gets no error.
    EXPECT_EQ(bitmap->setProperty(0, scriptInt(5)), 0);
    EXPECT_EQ(scriptRead(*bitmap, 0), 40) << "read only";

    // A million by a million is 10^12 pixels. The object is still created, but without a picture,
    // so users of a Bitmap object must expect getBitmap() to be null.
    std::vector<Variant> huge = {scriptInt(1000000), scriptInt(1000000)};
    ScriptArguments hugeArguments = scriptArgs(huge);
    IScriptObject* refused = USBitmap::classInfo.create(&hugeArguments);
    EXPECT_EQ(static_cast<USBitmap*>(refused)->getBitmap(), nullptr) << "no picture of a terabyte";
    refused->release();

    Variant result;
    EXPECT_EQ(bitmap->invoke(0, scriptArgs(none), result), 1);
    USRect empty;
    USConsole notARect;
    // An empty rectangle and an object of another class are refused just like the missing argument
    // above.
    for (IScriptObject* argument :
         {static_cast<IScriptObject*>(&empty), static_cast<IScriptObject*>(&notARect)})
    {
        std::vector<Variant> one = {scriptObject(argument)};
        EXPECT_EQ(bitmap->invoke(0, scriptArgs(one), result), 1);
        scriptForget(one);
    }
    // The sides 10, 5, 30, 25 lie inside the 40 by 30 picture and give a section of 30 - 10 = 20
    // by 25 - 5 = 20.
    USRect area(URect(10, 5, 30, 25));
    std::vector<Variant> one = {scriptObject(&area)};
    ASSERT_EQ(bitmap->invoke(0, scriptArgs(one), result), 0);
    scriptForget(one);
    EXPECT_EQ(result.type, Variant::kObject | Variant::kOwner) << "an owned new Bitmap";
    // `section` borrows the object that `result` owns, so its size has to be read before `result`
    // is cleared.
    auto* section = static_cast<USBitmap*>(CmObject::castFromUnknown(result.object, "USBitmap"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(scriptRead(*section, 0), 20);
    EXPECT_EQ(scriptRead(*section, 1), 20);
    result.clear(); // releases it
    made->release();
}

TEST_F(ScriptObjectsTest, TheSchemeGivesMetricsAndColoursAsIntegers)
{
    USScheme scheme;
    UScheme* current = UScheme::current();
    ASSERT_NE(current, nullptr);
    // Ids 0 to 15 are metrics; 16 to 54 are the colours 0 to 38, found by subtracting 16. Id 55 is
    // the first one refused.
    for (uint8 id = 0; id < 16; ++id)
        EXPECT_EQ(scriptRead(scheme, id), current->getMetric(id)) << int(id);
    for (uint8 id = 16; id <= 54; ++id)
    {
        const UColor& color = current->getColor(id - 16);
        // Channels are 16 bits wide and their high bytes are used, with red lowest: full red
        // becomes 255, full blue 255 << 16.
        const int64 expected =
            (color.getRed() >> 8) | ((color.getGreen() >> 8) << 8) | ((color.getBlue() >> 8) << 16);
        EXPECT_EQ(scriptRead(scheme, id), expected) << int(id);
    }
    Variant value;
    EXPECT_EQ(scheme.getProperty(55, value), 1);
    // Writing is refused here with 1, unlike a Bitmap's size, where the write is accepted and
    // ignored.
    EXPECT_EQ(scheme.setProperty(0, scriptInt(1)), 1);
    std::vector<Variant> unknown = {Variant("no such colour")};
    Variant result;
    // An unknown colour name is a valid call that yields 0; a missing name is refused.
    ASSERT_EQ(scheme.invoke(0, scriptArgs(unknown), result), 0);
    EXPECT_EQ(int64(result.intValue), 0) << "black";
    scriptForget(unknown);
    std::vector<Variant> none;
    EXPECT_EQ(scheme.invoke(0, scriptArgs(none), result), 1);
    EXPECT_STREQ(USScheme::classInfo.properties[0].name, "margin");
    // The table is not ordered by id: its second entry has id 16, so an index into it cannot serve
    // as a property id.
    EXPECT_STREQ(USScheme::classInfo.properties[1].name, "buttonface");
    EXPECT_EQ(USScheme::classInfo.properties[1].id, 16);
}

TEST_F(ScriptObjectsTest, ThePortAndTheViewAnswerOnlyWhileBound)
{
    UIScriptContext* context = createContext();
    ASSERT_NE(context, nullptr);
    // The context hands out both objects before any view is bound, so they exist but refuse their
    // calls. A script then reads `undefined` instead of getting an error.
    USDrawDevice* port = context->getPort();
    USView* view = context->getViewObject();
    std::vector<Variant> red = {scriptInt(255)};
    Variant result;
    EXPECT_EQ(port->invoke(2, scriptArgs(red), result), 1) << "no view bound";
    Variant width;
    EXPECT_EQ(view->getProperty(1, width), 1);
    EXPECT_TRUE(run("if (view.width !== undefined) throw 1;"));

    auto* window = new UWindow(Rect(0, 0, 120, 80), u"port");
    auto* bound = new UView(Rect(10, 10, 60, 40), u"Bound");
    window->addView(bound);
    context->setView(bound);
    ASSERT_NE(port->getPort(), nullptr);
    EXPECT_EQ(port->invoke(2, scriptArgs(red), result), 0);
    // The script's 255 is red in the lowest byte, and each 8-bit channel moves to the high byte of
    // a 16-bit one: 0xFF becomes 0xFF00.
    const UColor& pen = port->getPort()->getPen().getColor();
    EXPECT_EQ(pen.getRed(), 0xFF00);
    EXPECT_EQ(pen.getGreen(), 0);
    EXPECT_EQ(pen.getBlue(), 0);
    std::vector<Variant> text = {Variant("red")};
    port->invoke(2, scriptArgs(text), result);
    EXPECT_EQ(port->getPort()->getPen().getColor().getRed(), 0) << "a text gives black";
    scriptForget(text);
    // Width and height come from the view's rectangle: 60 - 10 = 50 and 40 - 10 = 30.
    EXPECT_EQ(scriptRead(*view, 1), 50);
    EXPECT_EQ(scriptRead(*view, 2), 30);
    EXPECT_TRUE(run("view.title = 'Renamed ' + view.width;"));
    EXPECT_EQ(std::string(bound->getTitle().text8()), "Renamed 50");
    // Unbinding clears both objects, so neither still points at the view when the window is
    // released.
    context->setView(nullptr);
    EXPECT_EQ(port->getPort(), nullptr);
    EXPECT_EQ(view->getView(), nullptr);
    window->releaseRef();
}

// Answers every command of its category, noting whether it was asked to
// perform it or only whether it could.
class ScriptCommandHandler : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Any other message is left unhandled and unrecorded. The check goes by the message name
        // alone; category and command are not compared.
        if (!message.isMessage("Interpret") && !message.isMessage("CanInterpret")) return false;
        heard.push_back(message.getName());
        // The 1 stored as the answer is what the application's command later returns as its
        // result.
        return GCommandManager::answer(message, 1);
    }
    std::vector<std::string> heard;
};

TEST_F(ScriptObjectsTest, TheApplicationsCommandNeedsBothTextsAndATestOnlyFlag)
{
    USApplication application;
    Variant result;
    // One text, a number as the second argument and an empty second text are all refused before
    // any handler is needed.
    std::vector<Variant> one = {Variant("Edit")};
    EXPECT_EQ(application.invoke(0, scriptArgs(one), result), 1);
    std::vector<Variant> notText = {Variant("Edit"), scriptInt(3)};
    EXPECT_EQ(application.invoke(0, scriptArgs(notText), result), 1);
    std::vector<Variant> empty = {Variant("Edit"), Variant("")};
    EXPECT_EQ(application.invoke(0, scriptArgs(empty), result), 1);

    ScriptCommandHandler handler;
    GCommandManager::instance().addHandler(&handler);
    struct Case
    {
        std::vector<Variant> arguments;
        const char* heard;
    };
    // The integer 0 as third argument turns the call into a mere question. With the integer 1, no
    // third argument or the text "0", the command is performed, so the text is not read as a
    // number.
    std::vector<Case> cases;
    cases.push_back({{Variant("Script Test"), Variant("Go"), scriptInt(0)}, "CanInterpret"});
    cases.push_back({{Variant("Script Test"), Variant("Go"), scriptInt(1)}, "Interpret"});
    cases.push_back({{Variant("Script Test"), Variant("Go")}, "Interpret"});
    cases.push_back({{Variant("Script Test"), Variant("Go"), Variant("0")}, "Interpret"});
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.heard);
        handler.heard.clear();
        ASSERT_EQ(application.invoke(0, scriptArgs(c.arguments), result), 0);
        EXPECT_EQ(result.type, Variant::kInteger);
        EXPECT_EQ(int64(result.intValue), 1) << "the manager reported success";
        ASSERT_FALSE(handler.heard.empty());
        // Compares the last message heard, so a question sent ahead of the performing one would
        // not fail the case.
        EXPECT_EQ(handler.heard.back(), c.heard);
    }
    // The handler is a local object and has to leave the manager before it is destroyed.
    GCommandManager::instance().removeHandler(&handler);
    std::vector<Variant> unknown = {Variant("No Such Category"), Variant("Nothing"), scriptInt(0)};
    ASSERT_EQ(application.invoke(0, scriptArgs(unknown), result), 0);
    EXPECT_EQ(int64(result.intValue), 0) << "nobody can perform it";
}

TEST_F(ScriptObjectsTest, TheSkinCachesBitmapsAndRefusesAMissingBitmapObject)
{
    USSkin skin;
    Variant result;
    // Adding needs a Bitmap object as the second argument: neither an integer nor an object of
    // another class will do.
    std::vector<Variant> notABitmap = {Variant("added"), scriptInt(1)};
    EXPECT_EQ(skin.invoke(1, scriptArgs(notABitmap), result), 1);
    USRect rect;
    std::vector<Variant> aRect = {Variant("added"), scriptObject(&rect)};
    EXPECT_EQ(skin.invoke(1, scriptArgs(aRect), result), 1);
    std::vector<Variant> missing = {Variant("no such bitmap")};
    EXPECT_EQ(skin.invoke(0, scriptArgs(missing), result), 1);
    for (auto* list : {&notABitmap, &aRect, &missing})
        scriptForget(*list);
}

TEST_F(ScriptObjectsTest, TheSkinHandsOutOneBitmapObjectPerNameUntilTheSkinChanges)
{
    UIDescription* description = UGuiDescription::getDescription();
    ASSERT_NE(description, nullptr);
    auto* picture = new UDIBitmap(UPoint(6, 4), 32);
    auto* node = new FBitmapNode("scriptface", u"");
    node->setBitmap(picture);
    // The node joins the shared skin description, where the skin object finds it by name; the test
    // therefore has to take it out again at the end.
    description->getRoot()->getResources()->addChild(node);

    USSkin skin;
    std::vector<Variant> named = {Variant("scriptface")};
    Variant first;
    Variant second;
    ASSERT_EQ(skin.invoke(0, scriptArgs(named), first), 0);
    ASSERT_EQ(skin.invoke(0, scriptArgs(named), second), 0);
    EXPECT_EQ(first.type, Variant::kObject) << "not owned: the cache keeps it";
    EXPECT_EQ((+first.object), (+second.object));
    auto* bitmap = static_cast<USBitmap*>(CmObject::castFromUnknown(first.object, "USBitmap"));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getBitmap(), picture);
    // Keeps the old object alive when the skin change drops it from the cache. Otherwise the new
    // object could be placed at the same address and the comparison below would prove nothing.
    bitmap->retain();
    UGuiDescription::notifySkinChanged();
    Variant third;
    ASSERT_EQ(skin.invoke(0, scriptArgs(named), third), 0);
    EXPECT_NE((+third.object), static_cast<IScriptObject*>(bitmap)) << "a new one after a skin change";
    bitmap->releaseRef();

    // A Bitmap object of a script adds an element to the skin's resources.
    USBitmap made(picture);
    std::vector<Variant> added = {Variant("madebyscript"), scriptObject(&made)};
    Variant ignored;
    ASSERT_EQ(skin.invoke(1, scriptArgs(added), ignored), 0);
    // The new element refers to the very same picture, not to a copy.
    EXPECT_EQ(description->getBitmap("madebyscript", true), picture);
    for (auto* list : {&named, &added})
        scriptForget(*list);
    for (const char* name : {"scriptface", "madebyscript"})
        if (FBitmapNode* found = description->findBitmapNode(name))
        {
            // Detached first, so the parent keeps no pointer to the deleted node.
            found->getParent()->removeChild(found);
            delete found;
        }
    picture->releaseRef();
}

TEST_F(ScriptObjectsTest, AGraphicsViewDrawsThroughItsScriptThenItsChildren)
{
    createContext();
    // The drawing calls use coordinates of the view. Setting the title leaves a mark that the
    // child can see when it is drawn.
    UIScript* script =
        UIScript::compile("skin.xml@draw", "port.setPen(255); port.moveTo(0, 5); port.lineTo(40, 5);"
                                           "port.drawString('Hi', 4, 30); view.title = 'drawn';");
    ASSERT_NE(script, nullptr);
    auto* window = new UWindow(Rect(0, 0, 120, 80), u"graphics");
    window->show();
    auto* graphics = new UGraphicsView(Rect(10, 10, 110, 70), u"", script);
    // The view needs the script for drawing later, so it must hold a reference of its own once
    // this one is given up.
    script->releaseRef();
    window->addView(graphics);

    // A child that notes what the script had done when it drew.
    struct Child : UView
    {
        using UView::UView;
        bool draw(const Rect& update) override
        {
            // The parent starts with an empty title, so reading "drawn" here proves that the
            // script had already run.
            titleWhenDrawn = getParent()->getTitle().text8();
            return UView::draw(update);
        }
        std::string titleWhenDrawn;
    };
    auto* child = new Child(Rect(80, 40, 90, 50));
    graphics->addView(child);
    window->invalidate();
    // Draws at once, so the back buffer can be read without waiting for messages.
    window->updateNow(true);

    Platform::Surface* buffer = window->getBackBuffer();
    ASSERT_NE(buffer, nullptr);
    // The view sits at 10, 10 in the window, hence the offset; the mask drops the top byte. Red is
    // the high byte of these three, so the script's 255 shows up as 0xFF0000.
    auto pixel = [&](int32 x, int32 y) { return buffer->getPixel(10 + x, 10 + y) & 0xFFFFFF; };
    EXPECT_EQ(pixel(20, 5), 0xFF0000u) << "the red line";
    // The point 60, 20 is clear of the line, the text and the child, so it gives the plain
    // background.
    const uint32 background = pixel(60, 20);
    EXPECT_NE(background, 0xFF0000u);
    int inked = 0;
    // The area around the text starts at row 12, below the line at row 5, so the line is not
    // counted. A low threshold is used because the exact pixels depend on the font.
    for (int32 y = 12; y < 34; ++y)
        for (int32 x = 2; x < 30; ++x)
            if (pixel(x, y) != background) ++inked;
    EXPECT_GT(inked, 5) << "the string";
    EXPECT_EQ(pixel(20, 8), background) << "nothing but the line on its row's neighbours";
    EXPECT_EQ(child->titleWhenDrawn, "drawn") << "children draw after the script";
    EXPECT_EQ(UIScriptContext::getCurrent()->getPort()->getPort(), nullptr) << "unbound after drawing";
    window->hide();
    window->releaseRef();
}

TEST_F(ScriptObjectsTest, AScriptExecutorRunsForItsViewAndStaysRunning)
{
    createContext();
    auto* window = new UWindow(Rect(0, 0, 120, 80), u"executor");
    auto* view = new UView(Rect(10, 10, 60, 40), u"before");
    window->addView(view);
    UIScript* script = UIScript::compile(nullptr, "view.title = 'ran ' + view.height;");
    ASSERT_NE(script, nullptr);
    UIEventCollection& events = UIEventCollection::instance();
    // The collection is given both executors and the test never deletes them; the entry goes with
    // the view.
    events.setHandler(view, 0, new UIScriptExecutor(script, view));
    events.setHandler(view, 1, new UIScriptExecutor(nullptr, view));
    script->releaseRef();
    events.trigger(view, 0);
    // The view's height is 40 - 10 = 30.
    EXPECT_EQ(std::string(view->getTitle().text8()), "ran 30");
    // The script has long finished, yet its executor stays entered as the running one.
    EXPECT_EQ(events.getEntry(view)->getRunning(), events.getHandler(view, 0));
    // Index -1 asks the running handler to stop, and an executor does not react to that. Starting
    // the other handler does replace it, even without a script.
    events.trigger(view, -1);
    EXPECT_EQ(events.getEntry(view)->getRunning(), events.getHandler(view, 0)) << "a stop does nothing";
    events.trigger(view, 1);
    EXPECT_EQ(events.getEntry(view)->getRunning(), events.getHandler(view, 1)) << "a script-less one starts";
    // Releasing the window takes the view with it, and the view's entry must vanish too, or the
    // collection would keep a dead key.
    window->releaseRef();
    EXPECT_FALSE(events.hasEntry(view));
}

TEST_F(ScriptObjectsTest, TheConsoleAndTheAlertShowTextForms)
{
    createContext();
    // Static, so that the lambda can reach it without a capture. It outlives the test and is
    // therefore emptied first.
    static std::vector<std::u16string> shown;
    shown.clear();
    UAlert::Presenter previous = UAlert::setPresenter(
        [](const UAlert::Request& request)
        {
            shown.emplace_back(request.text);
            return 1;
        });
    // Empty texts and a missing argument show nothing, and print takes its first argument alone.
    // An alert shows 1.5 with two decimals, as 1.50.
    EXPECT_TRUE(run("console.print(42); console.print(''); console.print(); console.print('x', 'y');"
                    "alert.warn(1.5); alert.warn('');"));
    UAlert::setPresenter(previous);
    EXPECT_EQ(console.delivered(), (std::vector<std::string>{"42", "x"}));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"1.50"}));
}

TEST_F(ScriptObjectsTest, TheEngineEndsRunawayScriptsAndOffersNoSystemAccess)
{
    createContext();
    // The time limit is shared by the whole engine component, so the old value is kept and put
    // back after the run.
    const uint32 limit = FScriptEngineComponent::getTimeLimit();
    FScriptEngineComponent::setTimeLimit(100);
    const auto start = std::chrono::steady_clock::now();
    // The script catches errors inside an endless loop, so a limit that a `catch` could swallow
    // would never end it.
    EXPECT_FALSE(run("for (;;) { try { for (;;) {} } catch (e) {} }"));
    // The bound is far above the limit so that a slow machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    FScriptEngineComponent::setTimeLimit(limit);
    EXPECT_TRUE(
        run("if (typeof require !== 'undefined' || typeof print !== 'undefined' ||"
            "    typeof process !== 'undefined' || typeof Duktape.modSearch !== 'undefined') throw 1;"));
    // The width is 30 - 1 = 29. DebugPrint can be called but leaves no line on the console, as the
    // count at the end shows.
    EXPECT_TRUE(
        run("DebugPrint('anything'); var r = new Rect(1, 2, 30, 40); if (r.width != 29) throw r.width;"));
    CmVariant text;
    EXPECT_TRUE(run("'caf\\u00e9'", &text));
    Veltraxon::String read;
    ASSERT_TRUE(text.toString(read));
    // 65001 is the UTF-8 code page, in which U+00E9 becomes the two bytes C3 A9.
    read.toMultiByte(65001);
    EXPECT_EQ(std::string(read.text8()), "caf\xC3\xA9");
    const std::vector<std::string>& lines = console.delivered();
    // The single line is the error that ended the endless loop.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("RangeError"), std::string::npos) << lines[0];
}

} // namespace

// Host-drawn plug-in views on the headless display: content drawing through
// the draw context into the window's back buffer, polygons, fonts, the
// scheme lookups, placement and the events passed to the content.
#include "audio/plugins/editor/uhostview.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/ufonttable.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Veltraxon;
using Veltraxon::Qeb::ViewRect;

namespace
{

// Content that draws what the test gives it and records the rest. It
// answers the editor view interface only when asked to.
class HostViewRecordingContent : public IHostViewContent, public Qeb::IPlugView
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // The older ids are tested before the current one and handed out without addRef, because
        // the face reports a fixed count and belongs to the test. With oldFace set, the first old
        // form is answered in any case and the second one just while oldSecond is true.
        if (oldFace && (iidEqual(iid, IPlugViewObsolete::iid.toTUID()) ||
                        (oldSecond && iidEqual(iid, IPlugView2Obsolete::iid.toTUID()))))
        {
            *obj = oldFace;
            return kResultOk;
        }
        // While asEditor is false this query falls through to kNoInterface, so the view gets a
        // content that can draw and take clicks but has no editor view behind it.
        if (asEditor && iidEqual(iid, Qeb::IPlugView::iid.toTUID()))
        {
            addRef();
            *obj = static_cast<Qeb::IPlugView*>(this);
            return kResultOk;
        }
        if (iidEqual(iid, FUnknown::iid))
        {
            // The caller owes a release for this reference. The cast below names IHostViewContent
            // because the class inherits FUnknown through two bases and a direct conversion would
            // be ambiguous.
            addRef();
            *obj = static_cast<IHostViewContent*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is bookkeeping and nothing is deleted at zero, so the content can be a plain
    // fixture member and a test can still read the count after a view has let go.
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override { return static_cast<uint32>(--references); }

    void draw(IDrawContext* context, ViewRect* update) override
    {
        // The update rectangle is recorded before the painter runs, so a test without a painter
        // still sees that it was drawn. Calling an empty std::function would throw, hence the
        // check on the next line.
        updates.push_back(*update);
        if (painter) painter(*context);
    }
    tresult onMouseDown(int32 x, int32 y, int32 modifiers) override
    {
        // The click is recorded before the answer is chosen, so a refused click also appears in
        // the list.
        clicks.push_back({x, y, modifiers});
        return takesClicks ? kResultOk : kResultFalse;
    }

    tresult supportsPlatformType(const char8*) override { return kResultOk; }
    tresult attachTo(void*, const char8* type) override
    {
        calls.push_back(std::string("attachTo ") + type);
        return kResultOk;
    }
    tresult detach() override
    {
        calls.push_back("detach");
        return kResultOk;
    }
    tresult onWheel(float distance) override
    {
        wheel = distance;
        calls.push_back("wheel");
        return kResultOk;
    }
    tresult onKeyDown(int32 character, int32, int32) override
    {
        calls.push_back("key " + std::to_string(character));
        return kResultOk;
    }
    // This answer is fixed and leaves no entry in calls; it lets a test see that a key-up the
    // content refuses comes back from the view as unhandled.
    tresult onKeyUp(int32, int32, int32) override { return kResultFalse; }
    tresult getSize(ViewRect* rect) override
    {
        *rect = size;
        return kResultOk;
    }
    tresult onSize(ViewRect* rect) override
    {
        // Sizes go into a list of their own and not into calls. A call list that mixes both
        // generations therefore shows "old onSize" without a current counterpart, although this
        // method may have run as well.
        sized.push_back(*rect);
        return kResultOk;
    }
    tresult onFocus(Qeb::TBool state) override
    {
        calls.push_back(state ? "focus in" : "focus out");
        return kResultOk;
    }
    tresult setPlugFrame(Qeb::IPlugFrame*) override { return kResultOk; }
    tresult canResize() override { return kResultOk; }
    tresult constrainSize(ViewRect*) override { return kResultOk; }

    struct Click
    {
        int32 x, y, modifiers;
    };
    // Starts at one for the test's own hold, so a view that keeps the content shows as 2 and a
    // balanced test ends at 1 again.
    int references = 1;
    // The older editor view interfaces, answered by a face of their own
    // (their slots share names and types with the current ones).
    IPlugView2Obsolete* oldFace = nullptr;
    // Has an effect only while oldFace is set: false hides the second old form and leaves the
    // first.
    bool oldSecond = true;
    bool asEditor = false;
    bool takesClicks = true;
    ViewRect size{0, 0, 100, 100};
    float wheel = 0;
    std::function<void(IDrawContext&)> painter;
    std::vector<ViewRect> updates;
    std::vector<ViewRect> sized;
    std::vector<Click> clicks;
    std::vector<std::string> calls;
};

// The content's face for the older editor view interfaces; it writes into
// the content's call list, so the order of both generations shows.
class HostViewOldFace : public IPlugView2Obsolete
{
public:
    // Keeps a reference to the caller's vector, not a copy, so the content whose list is passed
    // must outlive this face.
    explicit HostViewOldFace(std::vector<std::string>& calls) : calls(calls) {}
    // Nothing can be reached from the face itself; both old ids are answered by the content's
    // queryInterface.
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Fixed counts: the face lives on the test's stack, so reference calls must not end its life.
    // The view has to be destroyed or emptied before the face goes out of scope.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult attachTo(void*) override
    {
        calls.push_back("old attachTo");
        return kResultOk;
    }
    tresult detach() override
    {
        calls.push_back("old detach");
        return kResultOk;
    }
    tresult idle() override
    {
        calls.push_back("old idle");
        return kResultOk;
    }
    tresult onWheel(float distance) override
    {
        // The distance is cut to a whole number so that the entry reads "old wheel 3" or "old
        // wheel -2" without decimals.
        calls.push_back("old wheel " + std::to_string(static_cast<int>(distance)));
        return answer;
    }
    tresult onKeyDown(int32 character, int32, int32) override
    {
        calls.push_back("old key " + std::to_string(character));
        return answer;
    }
    tresult onSize(ViewRect*) override
    {
        calls.push_back("old onSize");
        return kResultOk;
    }
    tresult onFocus(uint8 state) override
    {
        calls.push_back(state ? "old focus in" : "old focus out");
        return kResultOk;
    }
    tresult getSize(ViewRect* rect) override
    {
        *rect = size;
        return kResultOk;
    }
    tresult setPlugFrame(IPlugFrameObsolete*) override { return kResultOk; }
    tresult onKeyUp(int32, int32, int32) override { return answer; }

    std::vector<std::string>& calls;
    // Shared by wheel, key-down and key-up: kResultOk takes the event, kResultFalse lets the view
    // go on to the current interface.
    tresult answer = kResultOk;
    // Differs from the content's own default size, so the frame a view ends up with tells which of
    // the two interfaces was asked.
    ViewRect size{20, 30, 220, 130};
};

// An object of the plug-in's own posing as a font, polygon or bitmap.
class HostViewForeignObject : public IPolygon
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Just the base id and the polygon id are answered. Any further question by which the host
        // would recognise an object of its own gets kNoInterface.
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPolygon::iid.toTUID()))
        {
            *obj = static_cast<IPolygon*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void addPoint(PlugPoint*) override {}
    void clear() override {}
};

// A shown window of 200 x 150 at screen (250, 150) with a host view at
// (50, 50) of it, drawn into the window's back buffer.
class HostViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display has to be in place before the window is built and shown on it.
        UPlatformDisplay::set(&display);
        // The schemes are global and outlive a single test, so they are made by whichever test
        // comes first and reused afterwards.
        if (!UScheme::current()) UScheme::createDefaultSchemes();
        window = new UWindow(Rect(250, 150, 450, 300), u"host view");
        window->show();
        view = new UHostView;
        // A frame from (50, 50) to (150, 130) makes the view 100 x 80, which is the rectangle the
        // painters below fill as their background.
        view->setFrameRect(Rect(50, 50, 150, 130), false);
        // The window takes over the reference the view was created with, which is why TearDown
        // releases the window and not the view.
        window->addView(view);
    }
    void TearDown() override
    {
        // The window goes while its display is still set. The content is a fixture member and is
        // still alive here, so a view that holds it can give its reference back.
        window->release();
        UPlatformDisplay::set(nullptr);
    }
    // Paints the content and returns the straight pixel of window point (x, y).
    void paint()
    {
        // The rectangle is in the view's own coordinates, hence the origin (0, 0). Invalidating
        // the full view makes the following update ask the content to draw even if nothing had
        // changed.
        view->invalidRect(Rect(0, 0, view->getWidth(), view->getHeight()));
        window->updateNow(true);
    }
    // The mask drops the top byte, so results compare directly with 0xRRGGBB values. The arguments
    // are window coordinates: a view point needs 50 added on both axes while the view has its
    // SetUp frame.
    uint32 at(int32 x, int32 y) { return window->getBackBuffer()->getStraightPixel(x, y) & 0xFFFFFF; }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UHostView* view = nullptr;
    HostViewRecordingContent content;
};

TEST_F(HostViewTest, ContentDrawsThroughTheContextInViewCoordinates)
{
    content.painter = [](IDrawContext& dc) {
        dc.setFill(0x0000FF, 1.0f);
        ViewRect r{0, 0, 100, 80};
        dc.drawRect(&r, 1);
    };
    // setContent takes an FUnknown, and the content has two of them; the cast picks the drawing
    // side, the same pointer its queryInterface gives for FUnknown.
    view->setContent(static_cast<IHostViewContent*>(&content));
    EXPECT_EQ(content.references, 2); // the view holds one
    paint();
    ASSERT_FALSE(content.updates.empty());
    // Window point (60, 60) is view point (10, 10), inside the rectangle drawn from the view's
    // origin. Had the context drawn in window coordinates, the point (40, 40) tested next would be
    // blue too.
    EXPECT_EQ(at(60, 60), 0x0000FFu);
    EXPECT_NE(at(40, 40), 0x0000FFu); // outside the view
    view->setContent(nullptr);
    EXPECT_EQ(content.references, 1);
}

TEST_F(HostViewTest, ModeTwoFillsThenStrokesAndOtherModesDrawNothing)
{
    content.painter = [](IDrawContext& dc) {
        dc.setFill(0xFFFFFF, 1.0f);
        ViewRect all{0, 0, 100, 80};
        dc.drawRect(&all, 1);
        // The pen is 4 wide and the square runs from 10 to 50, so the sample at (10, 30) sits on
        // the left edge under the stroke, while (30, 30) is 20 away from the nearest edges and
        // shows the fill.
        dc.setPen(0xFF0000, 4, 1.0f);
        dc.setFill(0x0000FF, 1.0f);
        ViewRect r{10, 10, 50, 50};
        dc.drawRect(&r, 2);
        ViewRect other{60, 10, 90, 50};
        // This rectangle gets the unknown modes, with red pen and blue fill still set. Its centre
        // (75, 30) and its left edge (60, 30) are sampled afterwards, so a stray fill or a stray
        // outline would replace the white.
        dc.drawRect(&other, 3);
        dc.drawRect(&other, 7);
        dc.drawEllipse(&other, 3);
        dc.drawRect(&other, -1);
    };
    view->setContent(static_cast<IHostViewContent*>(&content));
    paint();
    EXPECT_EQ(at(50 + 10, 50 + 30), 0xFF0000u); // the outline over the fill
    EXPECT_EQ(at(50 + 30, 50 + 30), 0x0000FFu); // the inside
    EXPECT_EQ(at(50 + 75, 50 + 30), 0xFFFFFFu); // modes 3, 7, -1: nothing
    EXPECT_EQ(at(50 + 60, 50 + 30), 0xFFFFFFu);
}

TEST_F(HostViewTest, AClearedPolygonDrawsOnlyItsNewPoints)
{
    auto* polygon = new UHostPolygon;
    auto add = [polygon](int32 x, int32 y) {
        PlugPoint p{x, y};
        polygon->addPoint(&p);
    };
    // These four points form a square from 0 to 40 that is thrown away by clear. The new one spans
    // x 60 to 95, so (20, 20) lies in the old square alone and (80, 40) in the new one alone.
    add(0, 0);
    add(40, 0);
    add(40, 40);
    add(0, 40);
    polygon->clear();
    add(60, 10);
    add(95, 10);
    add(95, 70);
    add(60, 70);
    // The foreign object is passed wherever the context expects a host object: as polygon,
    // polyline, font and bitmap. The calls must return without drawing and without treating it as
    // a class of the host.
    HostViewForeignObject foreign;
    content.painter = [polygon, &foreign](IDrawContext& dc) {
        dc.setFill(0xFFFFFF, 1.0f);
        ViewRect all{0, 0, 100, 80};
        dc.drawRect(&all, 1);
        dc.setFill(0x00FF00, 1.0f);
        dc.drawPolygon(polygon, 1);
        dc.drawPolygon(&foreign, 1); // not a host polygon: ignored
        dc.drawPolyline(&foreign);
        dc.setFontObject(&foreign);
        dc.drawBitmap(&foreign, nullptr);
        ViewRect r{0, 0, 10, 10};
        dc.drawBitmapRect(&foreign, &r, &r);
        dc.drawBitmapAlpha(&foreign, &r, &r, 128);
    };
    view->setContent(static_cast<IHostViewContent*>(&content));
    paint();
    EXPECT_EQ(at(50 + 80, 50 + 40), 0x00FF00u);
    EXPECT_EQ(at(50 + 20, 50 + 20), 0xFFFFFFu); // the cleared points are gone
    // Without the clear the count would be 8, the old four points and the new four.
    EXPECT_EQ(polygon->getPolygon().getVertexCount(), 4);
    polygon->release();
}

TEST_F(HostViewTest, FontByNameKeepsThePortsFaceOrTakesTheDefault)
{
    // No painting is needed here: the context changes the font of the port it wraps, and the test
    // reads the result back from that port.
    UDrawPort port(view);
    UDrawContext context(port);
    UFontTable* table = UFontTable::instance();
    ASSERT_NE(table, nullptr);
    UFont* face = table->getDefaultFont();
    ASSERT_NE(face, nullptr);
    // Size 9 is used nowhere below, so the 20 found later can only have come from the call under
    // test.
    port.setFont(UFont(*face, 9));
    context.setFontByName(u"", 20, 1, 2.0f);
    EXPECT_TRUE(port.getFont().isSameFace(*face));
    EXPECT_EQ(port.getFont().getSize(), 20);
    EXPECT_EQ(port.getFont().getStyle(), 1);
    EXPECT_FLOAT_EQ(port.getFont().getScale(), 2.0f);

    // A null name is allowed and keeps the face the port already has, while size, style and scale
    // are still replaced.
    context.setFontByName(nullptr, 14, 0, 1.0f);
    EXPECT_TRUE(port.getFont().isSameFace(*face));
    EXPECT_EQ(port.getFont().getSize(), 14);

    const UFont plain;
    // An unknown name falls back to the face of a default-constructed UFont instead of keeping the
    // port's. The size, style and scale asked for are applied all the same.
    context.setFontByName(u"No Such Face Anywhere", 17, 2, 1.5f);
    EXPECT_TRUE(port.getFont().isSameFace(plain));
    EXPECT_EQ(port.getFont().getSize(), 17);
    EXPECT_EQ(port.getFont().getStyle(), 2);
    EXPECT_FLOAT_EQ(port.getFont().getScale(), 1.5f);

    // Setting the colour must leave the rest of the font alone, so the size of 17 from the call
    // before is checked again.
    context.setFontColor(0x123456);
    EXPECT_EQ(port.getFont().getColor().getRGB(), 0x123456u);
    EXPECT_EQ(port.getFont().getSize(), 17);
}

TEST_F(HostViewTest, SchemeLookupsMatchNamesExactly)
{
    IScheme* scheme = nullptr;
    view->getScheme(&scheme);
    ASSERT_EQ(scheme, static_cast<IScheme*>(view));
    // A non-null dummy that is never dereferenced: it shows that the lookup writes the pointer
    // itself.
    FUnknown* font = reinterpret_cast<FUnknown*>(1);
    EXPECT_EQ(scheme->getFont("label", &font), kResultOk);
    EXPECT_EQ(font, static_cast<FUnknown*>(
                        const_cast<UFont*>(&UScheme::current()->getFont(UScheme::fontIndexFromName("label")))));
    // Names are case-sensitive. A failed font lookup also clears the output to null, unlike the
    // metric and colour lookups below, which leave the caller's value as it was.
    EXPECT_EQ(scheme->getFont("Label", &font), kResultFalse);
    EXPECT_EQ(font, nullptr);
    // The -7 is a marker: still finding it after the failed lookup proves that nothing was
    // written.
    int32 metric = -7;
    EXPECT_EQ(scheme->getMetric("no such metric", &metric), kResultFalse);
    EXPECT_EQ(metric, -7);
    EXPECT_EQ(scheme->getMetric("scrollbarwidth", &metric), kResultOk);
    EXPECT_EQ(metric, UScheme::current()->getMetric(UScheme::metricIndexFromName("scrollbarwidth")));
    uint32 rgb = 0xABCDEF;
    EXPECT_EQ(scheme->getColor("no such colour at all", &rgb), kResultFalse);
    EXPECT_EQ(rgb, 0xABCDEFu);

    // A scheme's font goes back in as a host font.
    UDrawPort port(view);
    UDrawContext context(port);
    scheme->getFont("data", &font);
    context.setFontObject(font);
    EXPECT_EQ(port.getFont().getSize(), static_cast<UFont*>(CmObject::castFromUnknown(font, "UFont"))->getSize());
}

TEST_F(HostViewTest, ContentSizePlacesTheViewAndScreenOriginIsNegated)
{
    // Given content with an editor view, the host view asks it for its size and takes that
    // rectangle, position included, so the 100 x 80 frame from SetUp is replaced by one of 200 x
    // 100.
    content.asEditor = true;
    content.size = ViewRect{20, 30, 220, 130};
    view->setContent(static_cast<IHostViewContent*>(&content));
    EXPECT_EQ(view->getFrameRect(), URect(20, 30, 220, 130));
    EXPECT_EQ(view->getWidth(), 200);
    EXPECT_EQ(view->getHeight(), 100);

    // The window's content sits at screen (250, 150): the view's corner at (270, 180).
    int32 x = 0, y = 0;
    // With this frame the view's corner is at 250 + 50 = 300 and 150 + 50 = 200 on the screen, and
    // getScreenOrigin gives both negated. localToScreen adds them instead: (1, 2) becomes (301,
    // 202). localToWindow adds just the frame's corner and gives (51, 52).
    view->setFrameRect(Rect(50, 50, 250, 150), false);
    view->getScreenOrigin(&x, &y);
    EXPECT_EQ(x, -300);
    EXPECT_EQ(y, -200);
    PlugPoint p{1, 2};
    EXPECT_EQ(view->localToScreen(&p), kResultOk);
    EXPECT_EQ(p.x, 301);
    EXPECT_EQ(p.y, 202);
    PlugPoint w{1, 2};
    EXPECT_EQ(view->localToWindow(&w), kResultOk);
    EXPECT_EQ(w.x, 51);
    EXPECT_EQ(w.y, 52);
}

TEST_F(HostViewTest, ClicksReachChildrenFirstThenTheContentWithModifiers)
{
    view->setContent(static_cast<IHostViewContent*>(&content));
    // onMouseDown receives a point and no modifiers; the view takes them from the controller. That
    // is a singleton, so the test sets them back to 0 at the end to keep them out of later tests.
    UController::instance().setModifiers(UKeyCode::kShift);
    EXPECT_TRUE(view->onMouseDown(Veltraxon::Point(5, 6)));
    ASSERT_EQ(content.clicks.size(), 1u);
    EXPECT_EQ(content.clicks[0].x, 5);
    EXPECT_EQ(content.clicks[0].y, 6);
    EXPECT_EQ(content.clicks[0].modifiers, UKeyCode::kShift);
    content.takesClicks = false;
    EXPECT_FALSE(view->onMouseDown(Veltraxon::Point(5, 6)));
    UController::instance().setModifiers(0);
}

TEST_F(HostViewTest, WheelKeysAndFocusGoToTheContentsEditorView)
{
    view->setContent(static_cast<IHostViewContent*>(&content)); // no editor view: nothing handled
    FMessage wheel("Wheel");
    wheel.setInt("Distance", 3);
    EXPECT_FALSE(view->notify(wheel));
    // The content is taken off and set again around the change of asEditor, so that the view meets
    // it afresh as one with an editor view.
    view->setContent(nullptr);

    content.asEditor = true;
    view->setContent(static_cast<IHostViewContent*>(&content));
    EXPECT_TRUE(view->notify(wheel));
    EXPECT_FLOAT_EQ(content.wheel, 3.0f);
    UKeyCode key;
    // 'a' is 97, which gives the "key 97" in the expected list.
    key.character = 'a';
    EXPECT_TRUE(view->onKeyDown(key));
    EXPECT_FALSE(view->onKeyUp(key)); // the content answered 1
    view->onFocusIn();
    view->onFocusOut();
    EXPECT_EQ(content.calls, (std::vector<std::string>{"wheel", "key 97", "focus in", "focus out"}));
}

// Bitmaps go through the bitmap drawing's transfer modes: 3 keys out white
// (a bitmap without a key of its own), 6 blends by the given opacity.
TEST_F(HostViewTest, BitmapsDrawWithTheKeyAndTheBlendModes)
{
    auto* bitmap = new UBitmap(UPoint(2, 1));
    bitmap->allocBits();
    auto* bytes = static_cast<uint8*>(bitmap->getBits());
    const uint8 pixels[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}; // white, red (A, R, G, B)
    std::copy(std::begin(pixels), std::end(pixels), bytes);
    // The pixels were written straight into the bitmap's memory, so the bitmap has to be told that
    // they changed.
    bitmap->markDirty();
    content.painter = [bitmap](IDrawContext& dc) {
        dc.setFill(0x000000, 1.0f);
        ViewRect all{0, 0, 100, 80};
        dc.drawRect(&all, 1);
        ViewRect source{0, 0, 2, 1};
        // Two source pixels stretched over 20 leave 10 columns for each: the white one covers view
        // x 10 to 20, the red one 20 to 30. The samples at 12 and 27 stay clear of the seam
        // between them.
        ViewRect keyed{10, 10, 30, 20};
        dc.drawBitmapRect(bitmap, &source, &keyed);
        ViewRect blended{40, 10, 60, 20};
        // Here red covers x 50 to 60. At opacity 128 of 255 over black its red channel comes to
        // about 128, and the test allows 3 either way for rounding.
        dc.drawBitmapAlpha(bitmap, &source, &blended, 128);
        PlugPoint at{70, 10};
        dc.drawBitmap(bitmap, &at);
    };
    view->setContent(static_cast<IHostViewContent*>(&content));
    paint();
    EXPECT_EQ(at(50 + 12, 50 + 15), 0x000000u); // the white half is the key
    EXPECT_EQ(at(50 + 27, 50 + 15), 0xFF0000u);
    const uint32 half = at(50 + 57, 50 + 15);
    EXPECT_NEAR(static_cast<int>(half >> 16), 128, 3); // red over black at half opacity
    EXPECT_EQ(half & 0xFFFF, 0u);
    EXPECT_EQ(at(50 + 70, 50 + 10), 0xFFFFFFu); // plain: the whole bitmap as it is
    EXPECT_EQ(at(50 + 71, 50 + 10), 0xFF0000u);
    // The painter holds a bare pointer to the bitmap, so the content is taken off before the
    // bitmap is released and no later paint can reach it.
    view->setContent(nullptr);
    bitmap->release();
}

// A child view that takes every click.
class HostViewClickTaker : public UView
{
public:
    explicit HostViewClickTaker(const Rect& frame) : UView(frame) {}
    bool onMouseDown(const Veltraxon::Point&) override
    {
        ++clicks;
        return true;
    }
    int clicks = 0;
};

TEST_F(HostViewTest, AChildTakesTheClickBeforeTheContent)
{
    view->setContent(static_cast<IHostViewContent*>(&content));
    // The child covers view points 0 to 20 on both axes: (5, 5) hits it and must not reach the
    // content, (50, 50) misses it and must.
    auto* child = new HostViewClickTaker(Rect(0, 0, 20, 20));
    view->addView(child);
    EXPECT_TRUE(view->onMouseDown(Veltraxon::Point(5, 5)));
    EXPECT_EQ(child->clicks, 1);
    EXPECT_TRUE(content.clicks.empty());
    EXPECT_TRUE(view->onMouseDown(Veltraxon::Point(50, 50))); // beside the child
    EXPECT_EQ(content.clicks.size(), 1u);
}

TEST_F(HostViewTest, AttachSizeAndRemovalReachTheEditorView)
{
    content.asEditor = true;
    content.size = ViewRect{0, 0, 80, 40};
    auto* other = new UHostView;
    // The content is set before the view has a window, so the attach call can come only from
    // adding the view to one.
    other->setContent(static_cast<IHostViewContent*>(&content));
    window->addView(other);
    ASSERT_FALSE(content.calls.empty());
    EXPECT_EQ(content.calls.front(), "attachTo HIView");
    other->setFrameRect(Rect(5, 6, 105, 66), false);
    ASSERT_FALSE(content.sized.empty());
    // The editor view gets the view's frame as it stands in its parent, (5, 6) to (105, 66), and
    // not a rectangle moved to the origin.
    EXPECT_EQ(content.sized.back().left, 5);
    EXPECT_EQ(content.sized.back().top, 6);
    EXPECT_EQ(content.sized.back().right, 105);
    EXPECT_EQ(content.sized.back().bottom, 66);
    window->removeView(other); // hands the window's reference back
    EXPECT_EQ(content.calls.back(), "detach");
    other->release();
    EXPECT_EQ(content.references, 1); // the destroyed view let go
}

// The test plug-in module's content, loaded as a plug-in is, draws into a
// host view: its red outline over the green fill, its blue line and dark
// label pixels reach the window.
TEST_F(HostViewTest, APlugInModulesContentDrawsIntoTheHostView)
{
    const std::string path = QuivraTesting::besideProgram(QUIVRA_HOSTDRAWN_MODULES) +
                             "/QvHostDrawn.bundle/Contents/x86_64-linux/QvHostDrawn.so";
    // RTLD_NOW resolves the module's symbols at once, so a missing one fails here with a message
    // and not in the middle of drawing. RTLD_LOCAL keeps its symbols away from libraries loaded
    // later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Make = FUnknown* (*)();
    auto make = reinterpret_cast<Make>(dlsym(module, "QvHostDrawnContent"));
    ASSERT_NE(make, nullptr);
    FUnknown* plugContent = make();
    view->setFrameRect(Rect(50, 50, 170, 130), false);
    view->setContent(plugContent);
    plugContent->release(); // the view's reference keeps it
    paint();
    EXPECT_EQ(at(50 + 10, 50 + 30), 0xFF0000u);
    EXPECT_EQ(at(50 + 35, 50 + 30), 0x00FF00u);
    EXPECT_EQ(at(50 + 90, 50 + 30), 0x0000FFu);
    // How letters are rasterised depends on the font, so no single pixel is tested. Dark pixels,
    // those with a blue byte below 0x80, are counted over the view's rows 60 to 79.
    int dark = 0;
    for (int32 y = 50 + 60; y < 50 + 80; ++y)
        for (int32 x = 50; x < 50 + 120; ++x)
            if ((at(x, y) & 0xFF) < 0x80) ++dark;
    EXPECT_GT(dark, 20); // the label
    EXPECT_TRUE(view->onMouseDown(Veltraxon::Point(30, 30)));
    // The content's code lives in the module, its destruction included, so the view must let it go
    // before dlclose unmaps that code.
    view->setContent(nullptr); // the last reference: the content goes
    dlclose(module);
}

TEST(HostViewClasses, TheHostClassesMakeViewsAndPolygons)
{
    // The registrars fill the class table that getInstance looks in, so they run first.
    FHostClasses::runRegistrars();
    FUnknown* made = FHostClasses::getInstance(IHostView::iid.toTUID());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(CmObject::castFromUnknown(made, "UHostView"), nullptr);
    void* obj = nullptr;
    ASSERT_EQ(made->queryInterface(IScheme::iid.toTUID(), &obj), kResultOk);
    // A successful query adds a reference of its own, so it is released apart from the one
    // getInstance handed out.
    static_cast<FUnknown*>(obj)->release();
    made->release();
    FUnknown* polygon = FHostClasses::getInstance(IPolygon::iid.toTUID());
    ASSERT_NE(polygon, nullptr);
    EXPECT_NE(CmObject::castFromUnknown(polygon, "UHostPolygon"), nullptr);
    polygon->release();
}

} // namespace

// Content of the older generation is asked first: its wheel, keys, focus,
// attach, size and removal come before the current interface's, a wheel or
// key it takes goes no further, and the second old form gets idle calls.
TEST_F(HostViewTest, TheOldInterfacesAreAskedFirst)
{
    HostViewOldFace old(content.calls);
    content.oldFace = &old;
    content.asEditor = true;
    content.size = ViewRect{0, 0, 60, 40};
    auto* other = new UHostView;
    other->setContent(static_cast<IHostViewContent*>(&content));
    EXPECT_EQ(other->getFrameRect(), URect(0, 0, 60, 40)) << "with both, the current size wins";
    EXPECT_TRUE(UController::instance().isIdleView(other)) << "the second old form gets idle calls";
    // Setting the content may already have made calls; clearing them lets the indexes below start
    // at the attach.
    content.calls.clear();
    window->addView(other);
    ASSERT_GE(content.calls.size(), 2u);
    EXPECT_EQ(content.calls[0], "old attachTo");
    EXPECT_EQ(content.calls[1], "attachTo HIView");

    struct Case
    {
        tresult oldAnswer;
        std::vector<std::string> calls;
    };
    FMessage wheel("Wheel");
    wheel.setInt("Distance", 3);
    // The content's own onWheel answers kResultOk, so notify returns true in both cases. What
    // differs is the path: an old face that takes the wheel ends it there, one that refuses passes
    // it on and "wheel" follows.
    for (const Case& c : {Case{kResultOk, {"old wheel 3"}}, Case{kResultFalse, {"old wheel 3", "wheel"}}})
    {
        old.answer = c.oldAnswer;
        content.calls.clear();
        EXPECT_TRUE(other->notify(wheel));
        EXPECT_EQ(content.calls, c.calls) << c.oldAnswer;
    }
    for (const Case& c : {Case{kResultOk, {"old key 97"}}, Case{kResultFalse, {"old key 97", "key 97"}}})
    {
        old.answer = c.oldAnswer;
        content.calls.clear();
        EXPECT_TRUE(other->onKeyDown(UKeyCode('a', 0, 0)));
        EXPECT_EQ(content.calls, c.calls) << c.oldAnswer;
    }
    content.calls.clear();
    other->onFocusIn();
    // Idle is called by hand, so the test does not depend on a timer.
    other->onIdle(0);
    other->setFrameRect(Rect(1, 2, 61, 42), false);
    window->removeView(other);
    EXPECT_EQ(content.calls, (std::vector<std::string>{"old focus in", "focus in", "old idle", "old onSize",
                                                        "old detach", "detach"}));
    other->setContent(nullptr);
    EXPECT_FALSE(UController::instance().isIdleView(other)) << "the content went: no idle calls";
    other->release();
}

TEST_F(HostViewTest, SecondOldFormContentAloneSizesTheViewAndTheFirstFormGetsNoIdle)
{
    HostViewOldFace old(content.calls);
    content.oldFace = &old;
    auto* other = new UHostView;
    other->setContent(static_cast<IHostViewContent*>(&content));
    EXPECT_EQ(other->getFrameRect(), URect(20, 30, 220, 130));
    // The content is removed before oldSecond changes, so that setting it again makes the view ask
    // for its interfaces anew.
    other->setContent(nullptr);

    content.oldSecond = false; // the first old form only
    other->setContent(static_cast<IHostViewContent*>(&content));
    EXPECT_FALSE(UController::instance().isIdleView(other));
    FMessage wheel("Wheel");
    wheel.setInt("Distance", -2);
    content.calls.clear();
    // The first old form is enough to receive the wheel; what it lacks is the idle call. The
    // negative distance also shows that the sign survives the way from message to face.
    EXPECT_TRUE(other->notify(wheel));
    EXPECT_EQ(content.calls, (std::vector<std::string>{"old wheel -2"}));
    other->release();
}

// The curve view and editor on the headless display: what the view draws
// (through a recording context behind the window's screen), how a click
// picks or adds a point, and drags played along scripted mouse paths, with
// the model checked in its own units after every gesture.

#include "model/curves/mcurveview.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/uwindow.h"
#include "model/curves/minterpolator.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Logs the manipulation bracket it is sent.
class BracketWindow : public UWindow
{
public:
    explicit BracketWindow(const Rect& frame) : UWindow(frame, u"curves") {}
    bool notify(FMessage& message) override
    {
        const std::string name = message.getName();
        if (name == "Begin Manipulation" || name == "End Manipulation") log.push_back(name);
        return UWindow::notify(message);
    }
    std::vector<std::string> log;
};

// Moves the pointer one point of the path per idle pass of the tracking
// loop, then lets the button go.
class PathScript : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !step) return false;
        step(++passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

class Listener : public CmObject
{
public:
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

struct Vertex
{
    double x, y;
    bool operator==(const Vertex&) const = default;
};
void PrintTo(const Vertex& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ")";
}

class CurveViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new BracketWindow(Rect(100, 100, 500, 400));
        window->show();
        window->setUpdateLocked(false);
        screen = new UScreen(window, &recording);
        UController::instance().addIdleClient(&script);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&script);
        UController::instance().setMouseButtons(0);
        if (view)
        {
            view->removeDependent(&listener);
            window->removeView(view);
            view->releaseRef();
        }
        if (model) model->releaseRef();
        screen->release();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    // A linear model over the given range with the points given.
    void makeModel(std::vector<MPoint> points, double xMax = 1.0, double yMin = 0.0, double yMax = 1.0)
    {
        model = new MLinearInterpolator;
        model->setRange(0.0, xMax, yMin, yMax);
        for (const MPoint& p : points)
            model->addPoint(p);
        model->recalculate();
    }
    template <class View>
    View* show(int32 frameStyle = 0, int32 width = 200, int32 height = 100, int32 background = 1)
    {
        auto* made = new View(Rect(10, 20, 10 + width, 20 + height), model, background, frameStyle);
        window->addView(made);
        made->addDependent(&listener);
        view = made;
        return made;
    }
    MCurveEditor* editor() { return static_cast<MCurveEditor*>(view); }

    // The vertices of the last stroked path, in window coordinates.
    std::vector<Vertex> strokedPath() const
    {
        std::vector<Vertex> path;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "beginPath") path.clear();
            if (call.name == "moveTo" || call.name == "lineTo")
                path.push_back({call.arguments[0], call.arguments[1]});
        }
        return path;
    }
    std::vector<std::vector<double>> filledRects() const
    {
        std::vector<std::vector<double>> rects;
        for (const auto& call : recording.getCalls())
            if (call.name == "fillRect") rects.push_back(call.arguments);
        return rects;
    }

    Point global(Point local)
    {
        view->localToGlobal(local);
        return local;
    }
    // Presses at `from` (local coordinates), moves along `path` one point a
    // pass, then releases.
    void drag(Point from, std::vector<Point> path)
    {
        const Point start = global(from);
        display.setPointer(start.x, start.y, 1);
        UController::instance().setMouseButtons(1);
        script.passes = 0;
        script.step = [this, path, from](int pass)
        {
            const bool moving = pass <= static_cast<int>(path.size());
            const Point at = global(moving ? path[size_t(pass - 1)] : (path.empty() ? from : path.back()));
            display.setPointer(at.x, at.y, moving ? 1 : 0);
            if (!moving) UController::instance().setMouseButtons(0);
        };
        editor()->onMouseDown(from);
        script.step = nullptr;
        UController::instance().setMouseButtons(0);
    }
    std::vector<MPoint> modelPoints() const
    {
        std::vector<MPoint> out;
        for (int32 i = 0; i < model->countPoints(); ++i)
            out.push_back(*model->getPoint(i));
        return out;
    }

    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    BracketWindow* window = nullptr;
    UScreen* screen = nullptr;
    MLinearInterpolator* model = nullptr;
    MCurveView* view = nullptr;
    PathScript script;
    Listener listener;
};

} // namespace

TEST_F(CurveViewTest, TheCurveFillsTheDrawingAreaWhicheverTheFrame)
{
    struct Case
    {
        int32 frameStyle;
        URect content;  // frame-relative
        int32 outlines; // one-pixel frames drawn by the view
    };
    for (const Case& c : {Case{0, URect(0, 0, 200, 100), 0}, Case{1, URect(0, 0, 200, 100), 1},
                          Case{2, URect(2, 2, 198, 98), 0}})
    {
        SCOPED_TRACE(c.frameStyle);
        makeModel({MPoint(0, 0), MPoint(1, 1)});
        show<MCurveView>(c.frameStyle);
        EXPECT_EQ(view->getSizeRect(), c.content);
        recording.clear();
        view->draw(Rect(0, 0, view->getWidth(), view->getHeight()));
        const std::vector<Vertex> path = strokedPath();
        // One vertex per pixel column, from the bottom left up to the top
        // right, in window coordinates (the view sits at 10, 20).
        const int32 w = c.content.getWidth(), h = c.content.getHeight();
        ASSERT_EQ(path.size(), size_t(w));
        const double left = 10 + c.content.left, top = 20 + c.content.top;
        EXPECT_EQ(path.front(), (Vertex{left, top + h}));
        EXPECT_EQ(path[size_t(w / 2)], (Vertex{left + w / 2, top + h / 2}));
        EXPECT_EQ(path.back(), (Vertex{left + w - 1, top}));
        EXPECT_EQ(recording.count("strokeRect"), c.outlines);
        // The two end points get no handles.
        // With the scheme's frame, its lines run round the whole view.
        recording.clear();
        view->drawBackground(Rect(0, 0, 200, 100));
        if (c.frameStyle >= 2)
        {
            double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
            for (const auto& call : recording.getCalls())
                if (call.name == "moveTo" || call.name == "lineTo")
                {
                    minX = std::min(minX, call.arguments[0]);
                    maxX = std::max(maxX, call.arguments[0]);
                    minY = std::min(minY, call.arguments[1]);
                    maxY = std::max(maxY, call.arguments[1]);
                }
            EXPECT_EQ((std::vector<double>{minX, minY, maxX, maxY}), (std::vector<double>{10, 20, 209, 119}));
        }
        else
        {
            EXPECT_EQ(recording.count("strokePath"), 0);
        }
        recording.clear();
        view->draw(Rect(0, 0, view->getWidth(), view->getHeight()));
        // The background fill covers the drawing area exactly.
        ASSERT_EQ(filledRects().size(), 1u);
        EXPECT_EQ(filledRects().front(), (std::vector<double>{left, top, double(w), double(h)}));
        window->removeView(view);
        view->removeDependent(&listener);
        view->releaseRef();
        view = nullptr;
        model->releaseRef();
        model = nullptr;
    }
}

TEST_F(CurveViewTest, HandlesMarkTheInnerPointsAndTheEndsOnlyWhenTheyAreEditable)
{
    makeModel({MPoint(0, 0), MPoint(0.5, 0.25), MPoint(1, 1)});
    struct Case
    {
        int32 background;
        uint16 flags;
        std::vector<std::vector<double>> squares; // window coordinates
        double fill;                              // grey level of the handles
    };
    const std::vector<double> inner{107, 92, 6, 6}; // (100, 75) in the view at (10, 20)
    const Case cases[] = {
        {1, MCurveView::kDrawHandles, {inner}, 0.0},
        {0, MCurveView::kDrawHandles, {inner}, 0xFF00 / 65536.0},
        {1,
         MCurveView::kDrawHandles | MCurveView::kEndPointsEditable,
         {{7, 117, 6, 6}, inner, {207, 17, 6, 6}},
         0.0},
        {1, 0, {}, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.background << " " << c.flags);
        show<MCurveView>(0, 200, 100, c.background);
        view->setCurveFlags(c.flags);
        recording.clear();
        view->draw(Rect(0, 0, 200, 100));
        std::vector<std::vector<double>> squares = filledRects();
        ASSERT_FALSE(squares.empty());
        squares.erase(squares.begin()); // the background
        EXPECT_EQ(squares, c.squares);
        if (!c.squares.empty())
        {
            EXPECT_DOUBLE_EQ(recording.last("setFillColor")->arguments[0], c.fill);
        }
        window->removeView(view);
        view->removeDependent(&listener);
        view->releaseRef();
        view = nullptr;
    }
}

TEST_F(CurveViewTest, AClickPicksTheNearestPointWithinTheRadiusOrAddsWhenAsked)
{
    makeModel({MPoint(0, 0), MPoint(0.25, 0.5), MPoint(0.5, 0.5), MPoint(1, 1)});
    show<MCurveEditor>(); // inner points at x 50 and 100
    struct Case
    {
        uint16 endPointMode;
        uint16 flags;
        int32 x;
        int32 picked;
    };
    const Case cases[] = {
        {0, 0, 40, 1}, // 10 px left of the first inner point
        {0, MCurveView::kClickAdds, 40, 1},
        {0, MCurveView::kClickAdds, 30, -1}, // 20 px away: a point is added
        {0, 0, 30, 1},                       // without adding: the nearest
        {0, 0, 80, 2},
        {0, 0, 196, 2}, // the last point is fixed
        {0, 0, 3, 1},
        {1, 0, 3, 0}, // now the ends can be picked
        {1, MCurveView::kClickAdds, 196, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.endPointMode << " " << c.flags << " " << c.x);
        editor()->setCurveFlags(MCurveView::kDrawHandles | c.flags);
        editor()->setEndPointMode(c.endPointMode);
        EXPECT_EQ(editor()->findPoint(Point(c.x, 50)), c.picked);
    }
    // Mode 0 again does not take the end points back.
    editor()->setEndPointMode(0);
    EXPECT_EQ(editor()->findPoint(Point(3, 50)), 0);
}

TEST_F(CurveViewTest, DraggingWritesTheModelInItsOwnUnitsInsideTheManipulationBracket)
{
    // x 0..10, y -1..1: the inner point (5, 0) sits at pixel (100, 50).
    makeModel({MPoint(0, -1), MPoint(5, 0), MPoint(10, 1)}, 10.0, -1.0, 1.0);
    show<MCurveEditor>();
    MInterpolator* copy = view->getCurve();
    // Another owner of the same preset hears every step of the edit.
    Listener other;
    FPresetPtr<MInterpolator> otherPointer(model, &other);
    recording.clear();
    drag(Point(104, 10), {Point(150, 25)});
    EXPECT_FALSE(other.codes.empty());
    // Drawn at once while dragging: the curve runs through the new place.
    const std::vector<Vertex> path = strokedPath();
    ASSERT_EQ(path.size(), 200u);
    EXPECT_EQ(path[150], (Vertex{160, 45}));
    EXPECT_EQ(window->log, (std::vector<std::string>{"Begin Manipulation", "End Manipulation"}));
    ASSERT_EQ(model->countPoints(), 3);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, 7.5);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->y, 0.5);
    // The copy moved in step and was not reloaded by the model's own notice.
    EXPECT_EQ(view->getCurve(), copy);
    EXPECT_DOUBLE_EQ(copy->getPoint(1)->x, 150.0);
    EXPECT_DOUBLE_EQ(copy->getPoint(1)->y, 75.0);
    // The view announced the edit once, when the button went up.
    EXPECT_EQ(listener.codes, (std::vector<int32>{1}));

    // With end point mode 0 a dragged point stops a pixel inside the ends.
    drag(Point(150, 25), {Point(-15, 25)});
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, 10.0 / 200);
    drag(Point(5, 25), {Point(215, 25)});
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, 10.0 * 199 / 200);
    EXPECT_DOUBLE_EQ(model->getPoint(0)->x, 0.0);
    EXPECT_DOUBLE_EQ(model->getPoint(2)->x, 10.0);
}

TEST_F(CurveViewTest, APointDraggedOutOfTheViewGoesOnlyAboveTheMinimumAndNeverAnEnd)
{
    struct Case
    {
        int16 minimumPoints;
        uint16 endPointMode;
        int32 from; // x of the pressed point
        int32 pointsAfter;
        MPoint kept; // the pressed point afterwards, when kept
    };
    const Case cases[] = {
        {2, 0, 100, 2, {}},
        {3, 0, 100, 3, MPoint(0.5, 0.0)}, // clamped to the bottom edge
        {2, 1, 0, 3, MPoint(0.0, 0.0)},   // the first point stays
        {2, 1, 200, 3, MPoint(1.0, 1.0)}, // and so does the last
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minimumPoints << " " << c.from);
        makeModel({MPoint(0, 0), MPoint(0.5, 0.5), MPoint(1, 1)});
        show<MCurveEditor>();
        editor()->setMinimumPoints(c.minimumPoints);
        editor()->setEndPointMode(c.endPointMode);
        const int32 index = c.from == 0 ? 0 : c.from == 200 ? 2 : 1;
        // Released 30 px below the view.
        drag(Point(c.from, 50), {Point(c.from, 80), Point(c.from, 130)});
        ASSERT_EQ(model->countPoints(), c.pointsAfter);
        EXPECT_EQ(view->getCurve()->countPoints(), c.pointsAfter);
        if (c.pointsAfter == 3)
        {
            EXPECT_DOUBLE_EQ(model->getPoint(index)->x, c.kept.x);
            EXPECT_DOUBLE_EQ(model->getPoint(index)->y, c.kept.y);
        }
        else
        {
            EXPECT_EQ(editor()->getSelectedPoint(), -1);
        }
        window->removeView(view);
        view->removeDependent(&listener);
        view->releaseRef();
        view = nullptr;
        model->releaseRef();
        model = nullptr;
    }
}

TEST_F(CurveViewTest, BackInsideAfterADeleteTheDragTakesTheNearestPointOrAddsOne)
{
    // Only the fixed ends left: a point is added where the mouse came back,
    // and it is the one dragged on.
    makeModel({MPoint(0, 0), MPoint(0.5, 0.5), MPoint(1, 1)});
    show<MCurveEditor>();
    drag(Point(100, 50), {Point(100, 130), Point(120, 60), Point(130, 50)});
    ASSERT_EQ(model->countPoints(), 3);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, 0.65);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->y, 0.5);
    model->releaseRef();
    window->removeView(view);
    view->removeDependent(&listener);
    view->releaseRef();

    // With another inner point left, that one is taken up and dragged on.
    makeModel({MPoint(0, 0), MPoint(0.25, 0.5), MPoint(0.5, 0.5), MPoint(1, 1)});
    show<MCurveEditor>();
    drag(Point(100, 50), {Point(100, 130), Point(120, 60), Point(130, 30)});
    ASSERT_EQ(model->countPoints(), 3);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, 0.65);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->y, 0.7);
}

TEST_F(CurveViewTest, EndPointModeTwoMovesTheFirstPointUpAndDownOnly)
{
    makeModel({MPoint(0, 0), MPoint(0.5, 0.5), MPoint(1, 1)});
    show<MCurveEditor>();
    editor()->setEndPointMode(MCurveEditor::kEndPointsMoveY);
    drag(Point(2, 100), {Point(30, 40)});
    EXPECT_DOUBLE_EQ(model->getPoint(0)->x, 0.0);
    EXPECT_DOUBLE_EQ(model->getPoint(0)->y, 0.6);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, 0.5);
    // Mode 1: the first point can be picked but neither x nor y move.
    editor()->setEndPointMode(1);
    drag(Point(2, 40), {Point(30, 80)});
    EXPECT_DOUBLE_EQ(model->getPoint(0)->x, 0.0);
    EXPECT_DOUBLE_EQ(model->getPoint(0)->y, 0.0);
}

TEST_F(CurveViewTest, AMoveOntoAnotherPointsXIsRefusedAndTheDragGoesOn)
{
    makeModel({MPoint(0, 0), MPoint(0.25, 0.5), MPoint(0.5, 0.5), MPoint(1, 1)});
    show<MCurveEditor>();
    drag(Point(50, 50), {Point(100, 20), Point(120, 20)});
    ASSERT_EQ(model->countPoints(), 4);
    // The point at 0.5 stayed; the dragged one went past it and is now the
    // third.
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, 0.5);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->y, 0.5);
    EXPECT_DOUBLE_EQ(model->getPoint(2)->x, 0.6);
    EXPECT_DOUBLE_EQ(model->getPoint(2)->y, 0.8);
    EXPECT_EQ(editor()->getSelectedPoint(), 2);
    EXPECT_EQ(view->getCurve()->countPoints(), 4);
    EXPECT_DOUBLE_EQ(view->getCurve()->getPoint(2)->x, 120.0);
}

TEST_F(CurveViewTest, AClickAwayFromThePointsAddsOneWhereItWasReleased)
{
    makeModel({MPoint(0, 0), MPoint(1, 1)});
    show<MCurveEditor>();
    drag(Point(60, 50), {});
    EXPECT_EQ(model->countPoints(), 2); // without the flag nothing happens
    EXPECT_TRUE(window->log.empty());
    view->setCurveFlags(view->getCurveFlags() | MCurveView::kClickAdds);
    drag(Point(60, 50), {Point(70, 30)});
    ASSERT_EQ(model->countPoints(), 3);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, 0.35);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->y, 0.7);
    EXPECT_EQ(view->getCurve()->countPoints(), 3);
}

// The release read only after the pointer went on, out of the view (a quick
// hand on while the program was busy): the point added at the press ends
// where the button went up; it is not taken for dragged out and removed.
TEST_F(CurveViewTest, AReleaseReadAfterThePointerLeftTheViewEndsTheDragWhereTheButtonWentUp)
{
    makeModel({MPoint(0, 0), MPoint(1, 1)});
    show<MCurveEditor>();
    view->setCurveFlags(view->getCurveFlags() | MCurveView::kClickAdds);
    const Point pressed = global(Point(60, 50));
    const Point up = global(Point(70, 30));
    const Point away = global(Point(70, 300));
    display.seePointer(pressed.x, pressed.y, 1);
    display.seePointer(up.x, up.y, 0);
    display.setPointer(away.x, away.y, 0);
    // The press was handled; its release comes out of the queue in the
    // drag's first pass.
    UController::instance().setMouseButtons(1);
    script.passes = 0;
    script.step = [](int) { UController::instance().setMouseButtons(0); };
    editor()->onMouseDown(Point(60, 50));
    script.step = nullptr;
    ASSERT_EQ(model->countPoints(), 3);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, 0.35);
    EXPECT_DOUBLE_EQ(model->getPoint(1)->y, 0.7);
    EXPECT_EQ(view->getCurve()->countPoints(), 3);
}

TEST_F(CurveViewTest, AChangeMadeElsewhereReloadsAndAResizeRescales)
{
    makeModel({MPoint(0, 0), MPoint(1, 1)});
    show<MCurveView>();
    MInterpolator* before = view->getCurve();
    // Another view (or a new preset) changes the model.
    model->addPoint(MPoint(0.5, 0.25));
    recording.clear();
    model->recalculate();
    EXPECT_NE(view->getCurve(), before);
    ASSERT_EQ(view->getCurve()->countPoints(), 3);
    EXPECT_DOUBLE_EQ(view->getCurve()->getPoint(1)->x, 100.0);
    EXPECT_DOUBLE_EQ(view->getCurve()->getPoint(1)->y, 25.0);
    EXPECT_EQ(listener.codes, (std::vector<int32>{1}));
    // Drawn again at once: the new point's handle is among the fills.
    std::vector<std::vector<double>> squares = filledRects();
    ASSERT_EQ(squares.size(), 2u);
    EXPECT_EQ(squares[1], (std::vector<double>{107, 92, 6, 6}));

    view->setFrameRect(Rect(10, 20, 410, 120), false);
    EXPECT_DOUBLE_EQ(view->getCurve()->getPoint(1)->x, 200.0);
    EXPECT_DOUBLE_EQ(view->getCurve()->getXMax(), 400.0);
    // The model stays in its own units.
    EXPECT_DOUBLE_EQ(model->getPoint(1)->x, 0.5);
}

TEST(CurveViewPicture, TheFramedEditorWithItsHandlesLooksAsReviewed)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, 120, 80), u"picture");
    window->show();
    auto* model = new MLinearInterpolator;
    for (const MPoint& p : {MPoint(0, 0), MPoint(0.3, 0.7), MPoint(0.6, 0.4), MPoint(1, 1)})
        model->addPoint(p);
    model->recalculate();
    auto* editor = new MCurveEditor(Rect(10, 10, 110, 70), model, UColor::kGray90, 2);
    window->addView(editor);
    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    surface->fill(0xFFFFFFFFu);
    editor->drawBackground(Rect(0, 0, 100, 60));
    editor->draw(Rect(0, 0, editor->getWidth(), editor->getHeight()));
    surface->flush();
    Platform::Image picture;
    ASSERT_TRUE(surface->toImage(picture));
    // The model tests' data folder is the tracks' one; the curves keep theirs beside it.
    const std::string folder = std::string(QUIVRA_MODEL_TEST_DATA) + "/../../curves/data";
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, folder, "curveeditor"), "");
    window->removeView(editor);
    editor->releaseRef();
    model->releaseRef();
    window->hide();
    window->releaseRef();
    UPlatformDisplay::set(nullptr);
}

TEST_F(CurveViewTest, WithoutAModelOrItsPointsTheViewDrawsAndTheEditorIgnoresClicks)
{
    // No model: the background alone, and a click adds nothing.
    show<MCurveEditor>();
    EXPECT_EQ(view->getCurve(), nullptr);
    view->setCurveFlags(view->getCurveFlags() | MCurveView::kClickAdds);
    recording.clear();
    view->draw(Rect(0, 0, 200, 100));
    EXPECT_EQ(recording.count("fillRect"), 1);
    EXPECT_EQ(recording.count("strokePath"), 0);
    drag(Point(50, 50), {Point(60, 60)});
    EXPECT_EQ(editor()->getSelectedPoint(), -1);
    window->removeView(view);
    view->removeDependent(&listener);
    view->releaseRef();

    // A model without points: a click adds its first one.
    makeModel({});
    show<MCurveEditor>();
    view->setCurveFlags(view->getCurveFlags() | MCurveView::kClickAdds);
    recording.clear();
    view->draw(Rect(0, 0, 200, 100));
    EXPECT_EQ(strokedPath().size(), 200u);
    drag(Point(50, 50), {});
    ASSERT_EQ(model->countPoints(), 1);
    EXPECT_DOUBLE_EQ(model->getPoint(0)->x, 0.25);
    EXPECT_EQ(view->getCurve()->countPoints(), 1);
}

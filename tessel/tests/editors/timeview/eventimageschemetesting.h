#pragma once
// What the tests of the event image scheme share: named events (plain or
// container) in a part of a project root, the four mark bitmaps given to the
// skin as small solid pictures, and a view on a window of the headless
// display that the test paints through a port and reads back.

#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "editors/timeview/meventimagescheme.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/tempo/mtransposetrackevent.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace EventImageSchemeTesting
{

constexpr uint32 kSchemeBackground = 0x405060;
constexpr uint32 kSchemeLockColour = 0xE02020;
constexpr uint32 kSchemeSharedColour = 0x2020E0;
constexpr uint32 kSchemeGroupedColour = 0x20E020;
constexpr uint32 kSchemeTransposeLockColour = 0xE0E020;

// An event with a name of its own; a container when asked.
class SchemeEvent : public EventViewTesting::ViewEvent
{
    CM_DECLARE_CLASS_NO_RECORD(SchemeEvent, EventViewTesting::ViewEvent)

    SchemeEvent(double start, double length, const char16* text) : ViewEvent(start, length), text(text) {}
    SchemeEvent(const SchemeEvent& other) = default;

    const char16* getName() const override { return text.c_str(); }
    bool isPart() const override { return container; }
    bool isTransposeLocked() const override { return transposeLocked; }

    std::u16string text;
    bool container = false;
    bool transposeLocked = false;
};

using SchemePart = EventViewTesting::ViewPart;

inline bool insertSchemeEvent(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// The protected shading, reachable from the tests.
struct CountedSchemeAccess : MEventImageScheme
{
    static void shade(UDrawPort& port, const MEventImageDrawRecord& record, const CmContainer& rects)
    {
        shadeOverlaps(port, record, rects);
    }
};

// "Show Names" in a state for a scope; the previous one afterwards.
class ShowNamesScope
{
public:
    explicit ShowNamesScope(bool state) : previous(MEventImageScheme::getShowNames())
    {
        MEventImageScheme::setShowNames(state);
    }
    ~ShowNamesScope() { MEventImageScheme::setShowNames(previous); }
    ShowNamesScope(const ShowNamesScope&) = delete;
    ShowNamesScope& operator=(const ShowNamesScope&) = delete;

private:
    bool previous;
};

// Transposition in effect for a scope: a transpose track with one event is
// the player's track.
class TransposingScope
{
public:
    explicit TransposingScope(MRoot* root) : track(new MTransposeTrackEvent(root, u"Transpose"))
    {
        // The host classes answer the player as the program's start-up has them do.
        FHostClasses::runRegistrars();
        auto* shift = new MTransposeEvent(2);
        insertSchemeEvent(track->getChildNode(), shift);
        MTransposePlayer::global()->setTransposeTrack(track);
    }
    ~TransposingScope()
    {
        MTransposePlayer::global()->clearTransposeTrack(track);
        track->releaseRef();
    }
    TransposingScope(const TransposingScope&) = delete;
    TransposingScope& operator=(const TransposingScope&) = delete;

private:
    MTransposeTrackEvent* track;
};

// The view the tests paint on.
class SchemeTestView : public UView
{
public:
    explicit SchemeTestView(const Veltraxon::Rect& frame) : UView(frame) {}
    bool draw(const Veltraxon::Rect&) override
    {
        UDrawPort port(this);
        if (paint) paint(port);
        return true;
    }
    std::function<void(UDrawPort&)> paint;
};

// Gives the skin the four mark bitmaps for its life: solid pictures of 6 x 6,
// 4 x 4, 5 x 3 and 3 x 3 pixels, then lets the skin's users reload. A mark
// the skin has (the program's) takes the picture in its own node, which gets
// its bitmap back at the end; a missing one gets a node that goes at the end.
// Nodes of the same name beside the skin's own would leave later lookups
// finding either one, as other tests add and remove resources.
class SchemeMarks
{
public:
    SchemeMarks()
    {
        const struct
        {
            const char* name;
            int32 width;
            int32 height;
            uint32 colour;
        } marks[] = {{"bmEventLock", 6, 6, kSchemeLockColour},
                     {"bmEventShared", 4, 4, kSchemeSharedColour},
                     {"bmEventGrouped", 5, 3, kSchemeGroupedColour},
                     {"bmEventTransposeLock", 3, 3, kSchemeTransposeLockColour}};
        bool had[std::size(marks)] = {};
        std::string missing;
        for (size_t i = 0; i < std::size(marks); ++i)
            if (!(had[i] = findNode(marks[i].name) != nullptr))
                missing +=
                    std::string("<bitmap name='") + marks[i].name + "' path='" + marks[i].name + ".png'/>";
        if (!missing.empty())
            UIWizard::instance()->parseText(("<skin><resources>" + missing + "</resources></skin>").c_str());
        description = UIWizard::instance()->peekDescription();
        if (description) description->retain();
        for (size_t i = 0; i < std::size(marks); ++i)
        {
            const auto& mark = marks[i];
            FBitmapNode* node = findNode(mark.name);
            if (!node) continue;
            const bool added = !had[i];
            UBitmap* before = added ? nullptr : node->getBitmap();
            if (before) before->retain();
            given.push_back({node, before, added});
            Platform::Image picture;
            picture.allocate(mark.width, mark.height);
            for (int32 y = 0; y < mark.height; ++y)
                for (int32 x = 0; x < mark.width; ++x)
                    picture.setPixel(x, y, 0xFF000000 | mark.colour);
            auto* bitmap = new UDIBitmap;
            bitmap->setFromImage(picture);
            node->setBitmap(bitmap);
            bitmap->release();
        }
        UGuiDescription::notifySkinChanged();
    }
    ~SchemeMarks()
    {
        // A test that installed another description leaves this one's nodes
        // to it: they are put back all the same.
        for (const Given& each : given)
        {
            if (each.added)
            {
                if (FTagNode* parent = each.node->getParent(); parent && parent->removeChild(each.node))
                    delete each.node;
                continue;
            }
            each.node->setBitmap(each.before);
            if (each.before) each.before->release();
        }
        if (description) description->releaseRef();
        UGuiDescription::notifySkinChanged();
    }
    SchemeMarks(const SchemeMarks&) = delete;
    SchemeMarks& operator=(const SchemeMarks&) = delete;

private:
    struct Given
    {
        FBitmapNode* node;
        UBitmap* before;
        bool added;
    };
    static FBitmapNode* findNode(const char* name)
    {
        UIDescription* current = UIWizard::instance()->peekDescription();
        return current ? current->findBitmapNode(name) : nullptr;
    }

    UIDescription* description = nullptr;
    std::vector<Given> given;
};

class SchemeDrawingTest : public testing::Test
{
protected:
    static constexpr int32 kWidth = 200;
    static constexpr int32 kHeight = 60;

    void SetUp() override
    {
        marks = std::make_unique<SchemeMarks>();
        MEventImageScheme::initialize();
        UPlatformDisplay::set(&display);
        window = new UWindow(Veltraxon::Rect(0, 0, kWidth, kHeight), u"scheme");
        view = new SchemeTestView(Veltraxon::Rect(0, 0, kWidth, kHeight));
        window->addView(view);
        window->show();

        root->setChildNode(top);
        top->setRoot(root);
        part = new SchemePart(content);
        insertSchemeEvent(top, part);
        content->setRoot(root);
        rootContext = std::make_unique<MContext>(root);
        context = std::make_unique<MContext>(*rootContext, part);
    }
    void TearDown() override
    {
        window->removeView(view);
        view->releaseRef();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        context.reset();
        rootContext.reset();
        content->releaseRef();
        top->releaseRef();
        root->releaseRef();
        marks.reset();
    }

    // A new event of the node (the part's content by default).
    SchemeEvent* addEvent(MDataNode* node, double start, double length, const char16* name)
    {
        auto* event = new SchemeEvent(start, length, name);
        insertSchemeEvent(node, event);
        return event;
    }

    static MEventImageDrawRecord recordFor(const URect& rect, const UColor& colour)
    {
        MEventImageDrawRecord record;
        record.eventRect = rect;
        record.innerRect = rect;
        record.visibleRect = URect(0, 0, kWidth, kHeight);
        record.updateRect = record.visibleRect;
        record.color = colour;
        return record;
    }

    // Paints on the known background.
    void paint(const std::function<void(UDrawPort&)>& painter)
    {
        Platform::Surface* buffer = surface();
        buffer->fill(0xFF000000 | kSchemeBackground);
        view->paint = painter;
        view->draw(Veltraxon::Rect(0, 0, kWidth, kHeight));
        view->paint = nullptr;
        buffer->flush();
    }
    Platform::Surface* surface() const { return window->getBackBuffer(); }
    uint32 rgbAt(int32 x, int32 y) const { return surface()->getStraightPixel(x, y) & 0xFFFFFF; }
    // The pixels of [left, right) x [top, bottom) that pass the test.
    int32 countWhere(int32 left, int32 top, int32 right, int32 bottom,
                     const std::function<bool(uint32)>& test) const
    {
        int32 found = 0;
        for (int32 y = top; y < bottom; ++y)
            for (int32 x = left; x < right; ++x)
                if (test(rgbAt(x, y))) ++found;
        return found;
    }
    int32 countColour(int32 left, int32 top, int32 right, int32 bottom, uint32 colour) const
    {
        return countWhere(left, top, right, bottom, [colour](uint32 rgb) { return rgb == colour; });
    }
    static bool isLight(uint32 rgb)
    {
        return (rgb >> 16) > 0xC0 && ((rgb >> 8) & 0xFF) > 0xC0 && (rgb & 0xFF) > 0xC0;
    }
    static bool isDark(uint32 rgb)
    {
        return (rgb >> 16) < 0x30 && ((rgb >> 8) & 0xFF) < 0x30 && (rgb & 0xFF) < 0x30;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    SchemeTestView* view = nullptr;
    EventViewTesting::ViewRoot* root = new EventViewTesting::ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* content = new MListNode(u"Content");
    SchemePart* part = nullptr;
    std::unique_ptr<MContext> rootContext;
    std::unique_ptr<MContext> context;
    std::unique_ptr<SchemeMarks> marks;
};

} // namespace EventImageSchemeTesting

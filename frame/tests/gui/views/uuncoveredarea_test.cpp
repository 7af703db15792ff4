// The parts of a view that the views in front of it leave: later siblings
// of the view and of its ancestors cover, with all inside them; the view's
// own children, views behind it and hidden views do not; a plain container
// and a see-through view cover only with their children; a hidden view has
// no part at all.
#include "gui/views/uuncoveredarea.h"

#include "gui/views/uview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

// A view that paints its frame, as panels do.
class Painted : public UView
{
public:
    explicit Painted(const Rect& frame) : UView(frame) {}
    bool draw(const Rect&) override { return true; }
};

// A root of 400 x 300 holding, back to front: a pane at (10, 20) of
// 200 x 200 with the view under test at (5, 5) of 100 x 100 inside it, and
// whatever the case adds after the pane.
struct UncoveredTree
{
    UncoveredTree()
    {
        root = new UView(Rect(0, 0, 400, 300));
        pane = new UView(Rect(10, 20, 210, 220));
        view = new UView(Rect(5, 5, 105, 105));
        pane->addView(view);
        root->addView(pane);
    }
    ~UncoveredTree() { root->releaseRef(); }
    UncoveredTree(const UncoveredTree&) = delete;
    UncoveredTree& operator=(const UncoveredTree&) = delete;

    std::vector<Rect> parts(const Rect& area = Rect(0, 0, 100, 100))
    {
        std::vector<Rect> found = UUncoveredArea(*view, area).getParts();
        std::sort(found.begin(), found.end(),
                  [](const Rect& a, const Rect& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
        return found;
    }
    UView* root;
    UView* pane;
    UView* view;
};

std::string text(const std::vector<Rect>& parts)
{
    std::string out;
    for (const Rect& r : parts)
        out += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
               "," + std::to_string(r.bottom) + ")";
    return out;
}

} // namespace

TEST(UncoveredArea, ViewsInFrontCoverWhatLiesBehindThemOnly)
{
    // The view's local (0, 0) is the root's (15, 25).
    struct Case
    {
        const char* what;
        void (*build)(UncoveredTree&);
        const char* parts;
    };
    const Case cases[] = {
        {"nothing in front", [](UncoveredTree&) {}, "(0,0,100,100)"},
        {"a later sibling of the pane over the view's top half",
         [](UncoveredTree& t) { t.root->addView(new Painted(Rect(0, 0, 400, 75))); }, "(0,50,100,100)"},
        {"a sibling in the middle, off the diagonal (wider than tall)",
         [](UncoveredTree& t) { t.root->addView(new Painted(Rect(35, 45, 65, 55))); },
         "(0,0,100,20)(0,20,20,30)(50,20,100,30)(0,30,100,100)"},
        {"a second sibling that meets only one of the parts the first left",
         [](UncoveredTree& t)
         {
             t.root->addView(new Painted(Rect(35, 45, 65, 55)));
             t.root->addView(new Painted(Rect(15, 115, 35, 125)));
         },
         "(0,0,100,20)(0,20,20,30)(50,20,100,30)(0,30,100,90)(20,90,100,100)"},
        {"a later sibling of the view inside the pane",
         [](UncoveredTree& t) { t.pane->addView(new Painted(Rect(55, 5, 205, 205))); }, "(0,0,50,100)"},
        {"the view's own child is its content",
         [](UncoveredTree& t) { t.view->addView(new Painted(Rect(0, 0, 100, 100))); }, "(0,0,100,100)"},
        {"a view behind the pane",
         [](UncoveredTree& t)
         {
             auto* behind = new Painted(Rect(0, 0, 400, 300));
             t.root->insertView(0, behind);
         },
         "(0,0,100,100)"},
        {"a hidden view in front",
         [](UncoveredTree& t)
         {
             auto* hidden = new Painted(Rect(0, 0, 400, 300));
             hidden->hide();
             t.root->addView(hidden);
         },
         "(0,0,100,100)"},
        {"a see-through layer in front with a panel in it",
         [](UncoveredTree& t)
         {
             auto* layer = new Painted(Rect(0, 0, 400, 300));
             layer->setSeeThrough(true);
             layer->addView(new Painted(Rect(0, 95, 400, 300)));
             t.root->addView(layer);
         },
         "(0,0,100,70)"},
        {"a plain container in front, with a panel in it",
         [](UncoveredTree& t)
         {
             auto* container = new UView(Rect(0, 0, 400, 300));
             container->addView(new Painted(Rect(0, 0, 400, 35)));
             t.root->addView(container);
         },
         "(0,10,100,100)"},
        {"a view in a container covers only what the container shows of it",
         [](UncoveredTree& t)
         {
             auto* holder = new UView(Rect(0, 0, 400, 45));
             holder->addView(new Painted(Rect(0, 0, 400, 300)));
             t.root->addView(holder);
         },
         "(0,20,100,100)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UncoveredTree tree;
        c.build(tree);
        EXPECT_EQ(text(tree.parts()), c.parts);
    }
}

TEST(UncoveredArea, TheAreaKeepsToTheVisiblePartAndAHiddenViewHasNone)
{
    UncoveredTree tree;
    // The pane shows the view's first 100 x 100 only when it is that large.
    tree.pane->setFrameRect(Rect(10, 20, 60, 220), false);
    EXPECT_EQ(text(tree.parts(Rect(-10, 40, 200, 60))), "(0,40,45,60)");
    UUncoveredArea whole(*tree.view, Rect(0, 0, 100, 100));
    EXPECT_EQ(whole.getBounds(), Rect(0, 0, 45, 100));
    tree.pane->hide();
    EXPECT_TRUE(UUncoveredArea(*tree.view, Rect(0, 0, 100, 100)).isEmpty()) << "inside a hidden pane";
    EXPECT_EQ(UUncoveredArea(*tree.view, Rect(0, 0, 100, 100)).getBounds(), Rect());
}

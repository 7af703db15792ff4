// The channel strip's rebuild from its template: the strip keeps its place,
// takes the template's size, finds its index label anew and follows its
// channel's "ioChanged" notices.
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannelstrip.h"
#include "base/notify/fdependencies.h"
#include "gui/controls/ulabel.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr const char8* kStripTemplateNode = "stripTemplate";

UView* stripMakeLabel(FViewNode* node, IController* /*controller*/)
{
    return new ULabel(node->getRect(), u"");
}

// Registers the templates of one test and a builder that makes ULabels, and
// takes both away again.
class StripTemplates
{
public:
    StripTemplates() { UControlClass::registerCreator("ULabel", &stripMakeLabel); }
    ~StripTemplates()
    {
        for (const std::string& name : names)
            UGuiDescription::removeTemplate(name.c_str());
        UControlClass::registerCreator("ULabel", nullptr);
    }
    StripTemplates(const StripTemplates&) = delete;
    StripTemplates& operator=(const StripTemplates&) = delete;

    // A template whose elements span `size`, offset by `origin`, with an index
    // label when asked.
    void add(const char8* name, URect frame, bool withLabel)
    {
        std::vector<FViewNode*> elements{new FViewNode(FViewNode::kView, "fader", "Fader", frame)};
        if (withLabel)
            elements.push_back(new FViewNode(FViewNode::kView, "indexLabel", "ULabel",
                                             URect{frame.left, frame.top, frame.left + 20, frame.top + 10}));
        UGuiDescription::registerTemplate(name, elements);
        names.emplace_back(name);
    }
    // Makes "no such template" true for that name from now on.
    void remove(const char8* name) { UGuiDescription::removeTemplate(name); }

private:
    std::vector<std::string> names;
};

struct StripPtr
{
    explicit StripPtr(QEBChannelStrip* made) : strip(made) {}
    ~StripPtr() { strip->releaseRef(); }
    StripPtr(const StripPtr&) = delete;
    StripPtr& operator=(const StripPtr&) = delete;
    QEBChannelStrip* operator->() const { return strip; }
    QEBChannelStrip* strip;
};

std::u16string stripLabelText(const ULabel* label)
{
    return label ? std::u16string(label->getText().text16()) : std::u16string(u"<none>");
}

} // namespace

TEST(QEBChannelStripRebuild, KeepsItsCornerAndTakesTheTemplateSize)
{
    struct Case
    {
        const char* what;
        URect templateFrame;
        URect stripFrame;
        URect expected;
    };
    // The template's own position never moves the strip.
    const Case cases[] = {
        {"template at the origin", URect{0, 0, 80, 400}, URect{100, 20, 300, 60}, URect{100, 20, 180, 420}},
        {"template placed elsewhere", URect{30, 50, 80, 400}, URect{100, 20, 101, 21},
         URect{100, 20, 180, 420}},
        {"strip at the origin", URect{0, 0, 64, 200}, URect{0, 0, 10, 10}, URect{0, 0, 64, 200}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StripTemplates templates;
        templates.add(kStripTemplateNode, c.templateFrame, true);
        StripPtr strip(new QEBChannelStrip(nullptr, kStripTemplateNode));
        strip->setFrameRect(c.stripFrame, false);
        strip->rebuildFromTemplate();
        EXPECT_EQ(strip->getFrameRect(), c.expected);
        EXPECT_EQ(strip->countSubViews(), 2);
    }
}

TEST(QEBChannelStripRebuild, IndexLabelIsFoundAnewAndShowsIndexPlusOne)
{
    StripTemplates templates;
    templates.add(kStripTemplateNode, URect{0, 0, 80, 400}, true);
    StripPtr strip(new QEBChannelStrip(nullptr, kStripTemplateNode));
    strip->setIndex(0);
    strip->rebuildFromTemplate();
    ULabel* first = strip->getIndexLabel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(stripLabelText(first), u"1");

    strip->setIndex(6);
    EXPECT_EQ(stripLabelText(strip->getIndexLabel()), u"7");

    // A second build replaces the views: the label is the new one, numbered again.
    strip->rebuildFromTemplate();
    ASSERT_NE(strip->getIndexLabel(), nullptr);
    EXPECT_EQ(strip->indexOfSubView(strip->getIndexLabel()) >= 0, true);
    EXPECT_EQ(stripLabelText(strip->getIndexLabel()), u"7");
    EXPECT_EQ(strip->countSubViews(), 2);
}

TEST(QEBChannelStripRebuild, TemplateWithoutIndexLabelLeavesNone)
{
    StripTemplates templates;
    templates.add(kStripTemplateNode, URect{0, 0, 80, 400}, true);
    templates.add("stripNoLabel", URect{0, 0, 50, 100}, false);
    StripPtr strip(new QEBChannelStrip(nullptr, kStripTemplateNode));
    strip->rebuildFromTemplate();
    ASSERT_NE(strip->getIndexLabel(), nullptr);

    StripPtr bare(new QEBChannelStrip(nullptr, "stripNoLabel"));
    bare->setFrameRect(URect{5, 5, 6, 6}, false);
    bare->rebuildFromTemplate();
    EXPECT_EQ(bare->getIndexLabel(), nullptr);
    bare->setIndex(3);
    EXPECT_EQ(bare->getIndex(), 3);
    EXPECT_EQ(bare->countSubViews(), 1);
    EXPECT_EQ(bare->getFrameRect(), (URect{5, 5, 55, 105}));
}

TEST(QEBChannelStripRebuild, MissingTemplateKeepsViewsAndFrame)
{
    StripTemplates templates;
    templates.add(kStripTemplateNode, URect{0, 0, 80, 400}, true);
    StripPtr strip(new QEBChannelStrip(nullptr, kStripTemplateNode));
    strip->setFrameRect(URect{100, 20, 101, 21}, false);
    strip->rebuildFromTemplate();
    UView* firstChild = strip->getFirstSubView();

    templates.remove(kStripTemplateNode);
    strip->rebuildFromTemplate();
    EXPECT_EQ(strip->getFrameRect(), (URect{100, 20, 180, 420}));
    EXPECT_EQ(strip->countSubViews(), 2);
    EXPECT_EQ(strip->getFirstSubView(), firstChild);
    // The old label stays on screen but is no longer the strip's.
    EXPECT_EQ(strip->getIndexLabel(), nullptr);
}

TEST(QEBChannelStripRebuild, DefaultTemplateName)
{
    struct Case
    {
        const char8* given;
        const char* expected;
    };
    const Case cases[] = {{nullptr, "QEBChannelStrip"}, {"", "QEBChannelStrip"}, {"Narrow", "Narrow"}};
    for (const Case& c : cases)
    {
        StripPtr strip(new QEBChannelStrip(nullptr, c.given));
        EXPECT_STREQ(strip->getTemplateName(), c.expected);
    }
}

TEST(QEBChannelStripRebuild, FollowsTheChannelsIOChangedValue)
{
    FDependencies::instance();
    StripTemplates templates;
    templates.add(kStripTemplateNode, URect{0, 0, 80, 400}, true);
    const QEBChannel::UnitFactory previous = QEBChannel::getUnitFactory();
    QEBChannel::setUnitFactory(nullptr);
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr);
    CmObject* ioChanged = channel->getValueByTag(QEBChannel::kIOChangedTag);
    ASSERT_NE(ioChanged, nullptr);
    {
        StripPtr strip(new QEBChannelStrip(nullptr, kStripTemplateNode));
        strip->setFrameRect(URect{100, 20, 101, 21}, false);
        strip->setIndex(0);
        strip->setChannel(channel);
        // Binding builds the template.
        EXPECT_EQ(strip->getFrameRect(), (URect{100, 20, 180, 420}));
        EXPECT_EQ(stripLabelText(strip->getIndexLabel()), u"1");

        // A changed arrangement rebuilds with the template as it is now.
        templates.add(kStripTemplateNode, URect{0, 0, 120, 300}, true);
        // The strip hears its value in the idle pass.
        ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
        FDependencies::instance()->flushDeferred();
        EXPECT_EQ(strip->getFrameRect(), (URect{100, 20, 220, 320}));

        // After the value says it goes away the strip no longer follows it.
        ioChanged->changed(QEBChannelStrip::kValueGoneMessage);
        FDependencies::instance()->flushDeferred();
        templates.add(kStripTemplateNode, URect{0, 0, 10, 10}, true);
        ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
        FDependencies::instance()->flushDeferred();
        EXPECT_EQ(strip->getFrameRect(), (URect{100, 20, 220, 320}));
    }
    // The strip is gone: a notice must not reach it.
    ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
    FDependencies::instance()->flushDeferred();
    channel->releaseRef();
    QEBChannel::setUnitFactory(previous);
}

TEST(QEBChannelStripRebuild, AChannelGoingBeforeItsStripLeavesNothingBehind)
{
    FDependencies::instance();
    StripTemplates templates;
    templates.add(kStripTemplateNode, URect{0, 0, 80, 400}, true);
    const QEBChannel::UnitFactory previous = QEBChannel::getUnitFactory();
    QEBChannel::setUnitFactory(nullptr);
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr);
    auto* strip = new QEBChannelStrip(channel, kStripTemplateNode);
    // A window may drop its strips after the channel: the strip must not
    // call the channel's value on its way out.
    channel->releaseRef();
    strip->releaseRef();
    QEBChannel::setUnitFactory(previous);
}

// The channel strip's rebuild from its template: the strip keeps its place,
// takes the template's size, finds its index label anew and follows its
// channel's "ioChanged" notices.
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannelstrip.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/controls/ulabel.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr const char8* kStripTemplateNode = "stripTemplate";

// Holds the templates of one test in the application wizard's description
// and takes them away again.
class StripTemplates
{
public:
    StripTemplates() = default;
    StripTemplates(const StripTemplates&) = delete;
    StripTemplates& operator=(const StripTemplates&) = delete;

    // A template whose elements span `frame` (its size reaches to the frame's
    // far corner), with an index label when asked.
    void add(const char8* name, URect frame, bool withLabel)
    {
        std::string body = "<view name='fader' size='" + at(frame) + "'/>";
        if (withLabel)
            body += "<label name='indexLabel' size='" +
                    at(URect{frame.left, frame.top, frame.left + 20, frame.top + 10}) + "'/>";
        templates.push_back(std::make_unique<QuivraTesting::SkinTemplate>(
            name, "size='0,0," + std::to_string(frame.right) + "," + std::to_string(frame.bottom) + "'",
            body));
    }
    // Makes "no such template" true for that name from now on.
    void remove(const char8* name) { QuivraTesting::SkinTemplate::remove(name); }

private:
    // A rectangle as the description writes it: left, top, width, height.
    static std::string at(const URect& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) +
               "," + std::to_string(r.bottom - r.top);
    }
    std::vector<std::unique_ptr<QuivraTesting::SkinTemplate>> templates;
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

// The GUI thread's idle pass: queued notices, then posted messages.
void stripIdle()
{
    FDependencies::instance()->flushDeferred();
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
}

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

        // A changed arrangement rebuilds with the template as it is now, in
        // the idle pass after the notice.
        templates.add(kStripTemplateNode, URect{0, 0, 120, 300}, true);
        ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
        EXPECT_EQ(strip->getFrameRect(), (URect{100, 20, 180, 420}));
        EXPECT_TRUE(strip->isRebuildPending());
        stripIdle();
        EXPECT_EQ(strip->getFrameRect(), (URect{100, 20, 220, 320}));
        EXPECT_FALSE(strip->isRebuildPending());

        // After the value says it goes away the strip no longer follows it.
        ioChanged->changed(QEBChannelStrip::kValueGoneMessage);
        stripIdle();
        templates.add(kStripTemplateNode, URect{0, 0, 10, 10}, true);
        ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
        stripIdle();
        EXPECT_EQ(strip->getFrameRect(), (URect{100, 20, 220, 320}));
    }
    // The strip is gone: a notice must not reach it.
    ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
    stripIdle();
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

// The channel's arrangement changes from inside one of the strip's own
// controls (a routing menu): the control must outlive its handler.
class QEBChannelStripChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FDependencies::instance();
        templates.add(kStripTemplateNode, URect{0, 0, 80, 400}, true);
        previous = QEBChannel::getUnitFactory();
        QEBChannel::setUnitFactory(nullptr);
        channel = new QEBAudioChannel(u"Audio 1", nullptr);
        ioChanged = channel->getValueByTag(QEBChannel::kIOChangedTag);
    }
    void TearDown() override
    {
        if (channel) channel->releaseRef();
        stripIdle();
        QEBChannel::setUnitFactory(previous);
    }
    StripTemplates templates;
    QEBChannel::UnitFactory previous = nullptr;
    QEBAudioChannel* channel = nullptr;
    CmObject* ioChanged = nullptr;
};

TEST_F(QEBChannelStripChannelTest, ANoticeFromTheStripsOwnControlRebuildsOnlyInTheIdlePass)
{
    StripPtr strip(new QEBChannelStrip(channel, kStripTemplateNode));
    UView* control = strip->getFirstSubView();
    ASSERT_NE(control, nullptr);
    // The notice as the control's handler sends it: the control is still
    // the strip's when the notice returns, and several notices make one
    // rebuild.
    ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
    ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
    EXPECT_EQ(control->getParent(), strip.strip);
    EXPECT_EQ(strip->getFirstSubView(), control);
    EXPECT_EQ(strip->countSubViews(), 2);
    stripIdle();
    EXPECT_NE(strip->getFirstSubView(), control);
    EXPECT_EQ(strip->countSubViews(), 2);
    EXPECT_FALSE(strip->isRebuildPending());
}

TEST_F(QEBChannelStripChannelTest, TheSameChannelAgainKeepsTheViewsAndNullKeepsThemToo)
{
    StripPtr strip(new QEBChannelStrip(nullptr, kStripTemplateNode));
    EXPECT_EQ(strip->countSubViews(), 0);
    strip->setChannel(channel);
    UView* first = strip->getFirstSubView();
    ASSERT_NE(first, nullptr);
    strip->setChannel(channel);
    EXPECT_EQ(strip->getFirstSubView(), first);

    // Without a channel the strip no longer follows the old one's value,
    // and a rebuild that waited is dropped.
    ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
    strip->setChannel(nullptr);
    EXPECT_EQ(strip->getChannel(), nullptr);
    EXPECT_FALSE(strip->isRebuildPending());
    stripIdle();
    EXPECT_EQ(strip->getFirstSubView(), first);
    ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
    EXPECT_FALSE(strip->isRebuildPending());
}

TEST_F(QEBChannelStripChannelTest, AChannelGoingFirstLeavesTheStripWithoutAChannelAndNothingWaiting)
{
    StripPtr strip(new QEBChannelStrip(channel, kStripTemplateNode));
    UView* first = strip->getFirstSubView();
    ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
    ASSERT_TRUE(strip->isRebuildPending());
    channel->releaseRef();
    channel = nullptr;
    EXPECT_EQ(strip->getChannel(), nullptr);
    EXPECT_FALSE(strip->isRebuildPending());
    // The later release from the mixer window does nothing more.
    strip->setChannel(nullptr);
    stripIdle();
    EXPECT_EQ(strip->getFirstSubView(), first);
    // Questions of the strip's controls find no channel.
    EXPECT_EQ(strip->getValue("volume"), nullptr);
}

TEST_F(QEBChannelStripChannelTest, AStripGoingWithARebuildWaitingIsNotCalledLater)
{
    auto* strip = new QEBChannelStrip(channel, kStripTemplateNode);
    ioChanged->changed(QEBChannelStrip::kIOChangedMessage);
    ASSERT_TRUE(strip->isRebuildPending());
    strip->releaseRef();
    stripIdle();
    if (FMessenger* messenger = FMessenger::instance()) EXPECT_FALSE(messenger->hasMessages(nullptr));
}

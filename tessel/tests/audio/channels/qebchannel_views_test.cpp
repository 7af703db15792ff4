// The views a channel makes: the strip of each id a mixer window asks for
// (by the components the channel has), the choice lists of its strips, the
// EQ window that its "editEQ" switch opens, its windows' titles, and the
// name a rename hands its slot folders.
#include "audio/channels/aslot.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebchannelstrip.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/uswitch.h"
#include "gui/skin/uiwizard.h"
#include "gui/skin/udependentcontentview.h"
#include "gui/views/ubaseview.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upanel.h"
#include "model/devices/channels/pchannelstrip.h"
#include "testsupport/skintemplate.h"

#include "../plugins/plugintesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// A channel of any kind made of exactly the components asked for.
class CviewsChannel : public QEBChannel
{
public:
    // The base constructor gets kind and name first, and the parts are made in the body
    // afterwards. The rename test depends on this order: its folders and the first plug-in already
    // answer "Vocals" before any setName call.
    CviewsChannel(int32 channelKind, const char16* name, const QebChannelConfig& config)
        : QEBChannel(channelKind, name, nullptr)
    {
        create(config);
    }
};

// Starts from the audio channel's configuration and overwrites four fields, so all others, such as
// foldbackCount, keep the audio values unless a test sets them on the result. A count of 0 leaves
// the channel without that folder: getInserts() and getSends() then give null.
QebChannelConfig cviewsConfig(int32 inserts, int32 sends, bool eq)
{
    QebChannelConfig config = QebChannelConfig::audio();
    // The separation position moves with the insert count, so a configuration with 2 or 0 inserts
    // does not keep a position that was meant for the audio default.
    config.insertCount = inserts;
    config.separationPosition = inserts;
    config.sendCount = sends;
    config.hasEQ = eq;
    return config;
}

// Owns the one reference that new gives a channel and lets go of it at the end of the scope, also
// when an ASSERT leaves the test early. Letting go need not end the channel, since open views can
// hold references of their own.
struct CviewsChannelPtr
{
    // Takes over the caller's reference without adding one, so a pointer passed in here must not
    // be released again by the caller.
    explicit CviewsChannelPtr(QEBChannel* made) : channel(made) {}
    ~CviewsChannelPtr()
    {
        if (channel) channel->releaseRef();
    }
    // A copy would hold the same single reference and release it a second time, so copying is
    // ruled out.
    CviewsChannelPtr(const CviewsChannelPtr&) = delete;
    CviewsChannelPtr& operator=(const CviewsChannelPtr&) = delete;
    QEBChannel* operator->() const { return channel; }
    QEBChannel* get() const { return channel; }
    QEBChannel* channel;
};

// Every template the strip table names, each a small empty view.
const char8* const kCviewsTemplates[] = {
    "QEBChannelStrip", "QEBChannelStripNormal", "QEBChannelStripSmall", "QEBInsertStrip", "QEBSendStrip",
    "QEBEQStrip", "QEBChannelExtraStripSmall", "QEBChannelExtraLogoStrip", "QEBChannelEmptyStrip",
    "QEBChannelInsertStrip", "QEBChannelMeterStrip", "QEBChannelEQStrip1", "QEBChannelEQStrip2",
    "QEBChannelSendStrip18", "QEBChannelPannerStrip", "QEBChannelSendStrip14", "QEBChannelSendStrip58",
    "QEBChannelOverview", "UserPanelStrip", "QEBChannelStudioStrip14", "QEBChannelExHardware",
    "QEBChannelEmptyStripSmall", "QEBChannelOverviewSmall", "QEBChannelMeterStripSmall"};

// Surrounds each test with small templates, a window layer that puts panels on the desktop, and no
// unit factory. The factory and the windowizer are process-wide settings, so SetUp keeps the old
// values and TearDown puts them back for whatever test runs next.
class QebChannelViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FDependencies::instance();
        previousFactory = QEBChannel::getUnitFactory();
        QEBChannel::setUnitFactory(nullptr);
        // Each template is 40 wide and holds one label. The tests rely on both: the width check
        // expects 40, and a strip made with its content has at least one subview.
        for (const char8* name : kCviewsTemplates)
            templates.push_back(std::make_unique<QuivraTesting::SkinTemplate>(
                name, "size='0,0,40,30'", "<label name='indexLabel' size='0,0,20,10'/>"));
        // setWindowizer hands back the one it replaces. A test may install another in its body, as
        // the refusing lambda does, without cleaning up, because TearDown restores this saved one.
        previousWindowizer = UBaseView::setWindowizer(&windowize);
        // The counter is static and would otherwise carry the calls of the previous test into this
        // one.
        windowizeCalls = 0;
    }
    void TearDown() override
    {
        // Goes from the last window down, because closing one takes it out of the desktop's list
        // and would shift the windows after it. Windows that were there before the test are left
        // alone. An entry in opened whose window a test has already closed is only compared, not
        // followed.
        for (int32 i = UDesktop::countWindows() - 1; i >= 0; --i)
            if (UWindow* window = UDesktop::getWindow(i); std::find(opened.begin(), opened.end(), window) != opened.end())
                window->close();
        opened.clear();
        // Closing leaves deferred updates and messages behind. They are run here, before the old
        // windowizer and factory return and before the templates go with the fixture's members.
        FDependencies::instance()->flushDeferred();
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        UBaseView::setWindowizer(previousWindowizer);
        QEBChannel::setUnitFactory(previousFactory);
    }

    // A panel of its own on the desktop, as the window layer gives one.
    static bool windowize(UView* view, int32 kind)
    {
        // Counts requests, not windows: the call is counted before the refusal below. A count of 0
        // in a test therefore means that the channel did not even ask for a window.
        ++windowizeCalls;
        // Answering false tells the caller that no window was made. This happens for kinds other
        // than a panel and for a view that already sits inside another one.
        if (kind != UBaseView::kPanel || view->getParent()) return false;
        // Size and title are read from the view at this moment, so the view needs its title before
        // it asks for a window. The EQ window test reads "Vocals: EQs" back from the panel.
        auto* window = new UPanel(view->getFrameRect(), 0, view->getTitle().text16());
        // The window gets a reference of its own for the view it takes in, apart from the one the
        // caller holds.
        view->retain();
        window->addView(view);
        UDesktop::addWindow(window, UDesktop::kPanelPlane);
        opened.push_back(window);
        return true;
    }

    // The template a made view was built from, "strip:" and its template
    // for a channel strip object, "-" for none.
    static std::string madeFrom(CmObject* made)
    {
        // Null is answered first, so a "-" in the tables means that createView gave no object at
        // all, as opposed to "?" for an object of an unexpected type.
        if (!made) return "-";
        std::string answer;
        if (made->isA("QEBChannelStrip"))
            answer = std::string("strip:") + static_cast<QEBChannelStrip*>(made)->getTemplateName();
        else if (made->isA("UBaseView"))
        {
            // The name is a reference into the view, so its characters are copied to the answer
            // before the view is released below. Cutting each char16 down to a char loses nothing
            // here, as the template names are plain ASCII.
            const Veltraxon::String& name = static_cast<UBaseView*>(made)->getTemplateName();
            for (const char16* c = name.text16(); c && *c; ++c)
                answer += static_cast<char>(*c);
        }
        else
            answer = "?";
        // Uses up the reference that createView gave, which lets the tests pass a fresh view
        // straight in. The object must not be used after the call.
        made->releaseRef();
        return answer;
    }

    // Static because windowize is handed over as a plain function and has no fixture object to
    // reach.
    static inline int32 windowizeCalls = 0;
    static inline std::vector<UWindow*> opened;
    std::vector<std::unique_ptr<QuivraTesting::SkinTemplate>> templates;
    QEBChannel::UnitFactory previousFactory = nullptr;
    UBaseView::Windowizer previousWindowizer = nullptr;
};

TEST_F(QebChannelViewsTest, EachStripIdBuildsItsTemplateByTheComponentsTheChannelHas)
{
    // The third channel separates the two conditions: with an EQ but no folders it shows which ids
    // need just the EQ and which need inserts or sends as well.
    CviewsChannelPtr full(new CviewsChannel(PMixerChannel::kDisk, u"Full", cviewsConfig(8, 8, true)));
    CviewsChannelPtr bare(new CviewsChannel(PMixerChannel::kDisk, u"Bare", cviewsConfig(0, 0, false)));
    CviewsChannelPtr eqOnly(new CviewsChannel(PMixerChannel::kDisk, u"EQ", cviewsConfig(0, 0, true)));
    ASSERT_NE(full->getInserts(), nullptr);
    ASSERT_NE(full->getSends(), nullptr);
    ASSERT_NE(full->getEQ(), nullptr);
    // A count of zero gives no folder rather than an empty one, and the fallbacks in the table
    // below depend on that null.
    ASSERT_EQ(bare->getInserts(), nullptr);
    ASSERT_EQ(bare->getSends(), nullptr);
    ASSERT_EQ(bare->getEQ(), nullptr);
    ASSERT_NE(eqOnly->getEQ(), nullptr);
    struct Case
    {
        int32 id;
        const char* full;
        const char* bare;
        const char* eqOnly;
    };
    // A missing component has two outcomes. Id 1004 without inserts gives nothing, "-", while id
    // 4226 without inserts falls back to the meter strip. Id 4227 follows the EQ alone: a strip
    // for full and eqOnly, nothing for bare.
    const Case cases[] = {
        {1000, "strip:QEBChannelStrip", "strip:QEBChannelStrip", "strip:QEBChannelStrip"},
        {1001, "strip:QEBChannelStripNormal", "strip:QEBChannelStripNormal", "strip:QEBChannelStripNormal"},
        {4096, "strip:QEBChannelStripSmall", "strip:QEBChannelStripSmall", "strip:QEBChannelStripSmall"},
        {4097, "strip:QEBChannelStripNormal", "strip:QEBChannelStripNormal", "strip:QEBChannelStripNormal"},
        // No mixer device: no control strip.
        {1002, "-", "-", "-"},
        {1004, "QEBInsertStrip", "-", "-"},
        {1005, "QEBSendStrip", "-", "-"},
        {1006, "QEBEQStrip", "-", "QEBEQStrip"},
        {4225, "QEBChannelEmptyStrip", "QEBChannelEmptyStrip", "QEBChannelEmptyStrip"},
        {4226, "QEBChannelInsertStrip", "QEBChannelMeterStrip", "QEBChannelMeterStrip"},
        {4227, "QEBChannelEQStrip1", "-", "QEBChannelEQStrip1"},
        {4228, "QEBChannelEQStrip2", "-", "QEBChannelEQStrip2"},
        {4229, "QEBChannelSendStrip18", "QEBChannelPannerStrip", "QEBChannelPannerStrip"},
        {4230, "QEBChannelSendStrip14", "QEBChannelMeterStrip", "QEBChannelMeterStrip"},
        {4231, "QEBChannelSendStrip58", "QEBChannelOverview", "QEBChannelOverview"},
        {4232, "QEBChannelPannerStrip", "QEBChannelPannerStrip", "QEBChannelPannerStrip"},
        {4235, "UserPanelStrip", "UserPanelStrip", "UserPanelStrip"},
        // No studio sends and no control surface: the overview.
        {4236, "QEBChannelOverview", "QEBChannelOverview", "QEBChannelOverview"},
        {4237, "QEBChannelOverview", "QEBChannelOverview", "QEBChannelOverview"},
        {4480, "QEBChannelEmptyStripSmall", "QEBChannelEmptyStripSmall", "QEBChannelEmptyStripSmall"},
        {4486, "QEBChannelOverviewSmall", "QEBChannelMeterStripSmall", "QEBChannelMeterStripSmall"},
        {4491, "QEBChannelOverviewSmall", "QEBChannelOverviewSmall", "QEBChannelOverviewSmall"},
        // Other narrow pages need both the EQ and the inserts for the overview.
        {4500, "QEBChannelOverviewSmall", "QEBChannelMeterStripSmall", "QEBChannelMeterStripSmall"},
        {4300, "QEBChannelMeterStripSmall", "QEBChannelMeterStripSmall", "QEBChannelMeterStripSmall"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // A fresh view is made for each check and released inside madeFrom, so no view from one
        // row is still there for the next.
        EXPECT_EQ(madeFrom(full->createView(c.id, 0)), c.full);
        EXPECT_EQ(madeFrom(bare->createView(c.id, 0)), c.bare);
        EXPECT_EQ(madeFrom(eqOnly->createView(c.id, 0)), c.eqOnly);
    }
}

TEST_F(QebChannelViewsTest, AStripViewOfAChannelIsBuiltForThatChannelAndAMissingTemplateGivesNothing)
{
    CviewsChannelPtr channel(new QEBAudioChannel(u"Audio 1", nullptr));
    CmObject* made = channel->createView(PChannelStrip::kStripKind, 0);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("QEBChannelStrip"));
    auto* strip = static_cast<QEBChannelStrip*>(made);
    // Made with its content: the strip did not ask its channel for itself.
    EXPECT_EQ(strip->getChannel(), channel.get());
    EXPECT_GT(strip->countSubViews(), 0);
    EXPECT_EQ(strip->getFrameRect().getWidth(), 40);
    strip->releaseRef();

    // Destroying the SkinTemplate objects takes their templates away, so the same channel can no
    // longer build a view and answers null instead of an empty one.
    templates.clear();
    EXPECT_EQ(madeFrom(channel->createView(4233, 0)), "-");
}

TEST_F(QebChannelViewsTest, ThePageListLeavesEmptyTextsWhereComponentsAreMissing)
{
    CviewsChannelPtr eqOnly(new CviewsChannel(PMixerChannel::kDisk, u"EQ", cviewsConfig(0, 0, true)));
    CviewsChannelPtr full(new CviewsChannel(PMixerChannel::kDisk, u"Full", cviewsConfig(8, 8, true)));
    // Reads a list into plain strings and releases it. A null list becomes an empty vector, and a
    // null entry becomes an empty text, so the two kinds of blank entry look alike in the checks.
    const auto texts = [](UValue* list)
    {
        std::vector<std::u16string> out;
        if (!list) return out;
        auto* strings = static_cast<UStringListValue*>(list);
        for (int32 i = 0; i < strings->count(); ++i)
            out.emplace_back(strings->getString(i) ? strings->getString(i) : u"");
        list->releaseRef();
        return out;
    };
    const std::vector<std::u16string> eqPages = texts(eqOnly->createChoiceList(1));
    // Both channels give 13 entries. A page that is not available keeps its place as an empty
    // text, so an index means the same page on either channel: "EQs" stays at 2 although entry 1,
    // "Inserts", is blank.
    ASSERT_EQ(eqPages.size(), 13u);
    EXPECT_EQ(eqPages[1], u"");
    EXPECT_EQ(eqPages[2], u"EQs");
    EXPECT_EQ(eqPages[3], u"EQs Curve");
    EXPECT_EQ(eqPages[4], u"");
    // The overview entry is blank with an EQ alone, while the full channel has the text at the
    // same index.
    EXPECT_EQ(eqPages[9], u"");
    const std::vector<std::u16string> fullPages = texts(full->createChoiceList(1));
    ASSERT_EQ(fullPages.size(), 13u);
    EXPECT_EQ(fullPages[1], u"Inserts");
    EXPECT_EQ(fullPages[9], u"Overview");
    EXPECT_EQ(texts(full->createChoiceList(0)), (std::vector<std::u16string>{u"Narrow", u"Wide"}));
    // An index without a list answers null, which is checked directly because the helper would
    // turn it into an empty vector.
    EXPECT_EQ(full->createChoiceList(2), nullptr);
}

TEST_F(QebChannelViewsTest, TheEQSwitchOpensOneWindowAndASecondRequestBringsItToTheFront)
{
    CviewsChannelPtr channel(new CviewsChannel(PMixerChannel::kDisk, u"Vocals", cviewsConfig(0, 0, true)));
    // The desktop may already hold windows, so the counts below are taken relative to this one.
    const int32 before = UDesktop::countWindows();
    channel->getEditEQ().setValueAndUpdate(1);
    // The switch tells its dependents through the deferred queue, so the window is looked for
    // after the flush.
    FDependencies::instance()->flushDeferred();
    ASSERT_NE(channel->getEQWindow(), nullptr);
    auto* shown = static_cast<UView*>(channel->getEQWindow());
    UWindow* window = shown->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(UDesktop::countWindows(), before + 1);
    EXPECT_EQ(std::u16string(window->getTitle().text16()), u"Vocals: EQs");
    // Its content is the channel's EQ strip.
    ASSERT_NE(shown->getFirstSubView(), nullptr);
    ASSERT_TRUE(shown->getFirstSubView()->isA("PChannelView"));
    auto* content = static_cast<PChannelView*>(shown->getFirstSubView());
    EXPECT_EQ(content->getViewKind(), QEBChannel::kEQWindowView);
    EXPECT_EQ(content->getChannel(), channel.get());
    EXPECT_EQ(content->countSubViews(), 1);

    // Another panel comes in front; the switch again brings the same window back.
    auto* other = new UPanel(URect(0, 0, 50, 50), 0, u"Other");
    UDesktop::addWindow(other, UDesktop::kPanelPlane);
    opened.push_back(other);
    ASSERT_EQ(UDesktop::getFrontPanel(), other);
    // The switch, still on, told again.
    channel->getEditEQ().changed(1);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(channel->getEQWindow(), shown);
    // The two windows are the EQ window and the other panel. Together with the single windowizer
    // call checked below, this shows that the second request reused the open window.
    EXPECT_EQ(UDesktop::countWindows(), before + 2);
    EXPECT_EQ(UDesktop::getFrontPanel(), window);
    EXPECT_EQ(windowizeCalls, 1);

    // The window going away turns the switch off and is forgotten.
    window->close();
    // The channel learns of the closed window through deferred updates and messages, so both
    // queues are emptied before its state is read.
    FDependencies::instance()->flushDeferred();
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    EXPECT_EQ(channel->getEQWindow(), nullptr);
    EXPECT_EQ(channel->getEditEQ().getValue(), 0);
}

TEST_F(QebChannelViewsTest, WithoutAnEQOrAWindowTheSwitchFallsBack)
{
    CviewsChannelPtr bare(new CviewsChannel(PMixerChannel::kDisk, u"Bare", cviewsConfig(0, 0, false)));
    bare->openEQWindow();
    EXPECT_EQ(bare->getEQWindow(), nullptr);
    EXPECT_EQ(bare->getEditEQ().getValue(), 0);
    // Without an EQ the request ends inside the channel, before the window layer is asked.
    EXPECT_EQ(windowizeCalls, 0);

    // A window layer that refuses leaves no window behind and the switch off.
    UBaseView::setWindowizer([](UView*, int32) { return false; });
    CviewsChannelPtr eq(new CviewsChannel(PMixerChannel::kDisk, u"EQ", cviewsConfig(0, 0, true)));
    eq->getEditEQ().setValue(1);
    // No flush follows this call, so the null window and the switch value 0 checked next have to
    // be in place when openEQWindow returns.
    eq->openEQWindow();
    EXPECT_EQ(eq->getEQWindow(), nullptr);
    EXPECT_EQ(eq->getEditEQ().getValue(), 0);
}

// The strip's EQ switch is bound to the channel's switch value with or
// without an EQ; without one it is disabled, so a click opens nothing.
TEST_F(QebChannelViewsTest, TheStripsEQSwitchIsDisabledOnAChannelWithoutAnEQ)
{
    const QuivraTesting::SkinTemplate button("CviewsEQButton", "size='0,0,60,16'",
                                             "<switch name='editEQ' title='EQ' style='onoff' size='0,0,60,16'/>");
    for (bool hasEQ : {true, false})
    {
        SCOPED_TRACE(hasEQ ? "with an EQ" : "without an EQ");
        CviewsChannelPtr channel(new CviewsChannel(PMixerChannel::kDisk, u"Strip", cviewsConfig(0, 0, hasEQ)));
        UView* strip = UIWizard::instance()->createView("CviewsEQButton", channel.get());
        ASSERT_NE(strip, nullptr);
        ASSERT_EQ(strip->countSubViews(), 1);
        ASSERT_TRUE(strip->getSubView(0)->isA("USwitch"));
        auto* button = static_cast<USwitch*>(strip->getSubView(0));
        // Compares addresses: the control works on the channel's own value, not on a copy, so
        // disabling that value disables the control too.
        EXPECT_EQ(button->getValue(), &channel->getEditEQ());
        EXPECT_EQ(button->getValue()->isEnabled(), hasEQ);
        if (!hasEQ)
        {
            // Press and release both land at 4,4, inside the 60 by 16 switch, so it would count as
            // a full click if the value were enabled.
            button->onMouseDown(Veltraxon::Point(4, 4));
            button->onMouseUp(Veltraxon::Point(4, 4));
            EXPECT_EQ(channel->getEditEQ().getValue(), 0);
            EXPECT_EQ(channel->getEQWindow(), nullptr);
            EXPECT_EQ(windowizeCalls, 0);
        }
        strip->release();
    }
}

TEST_F(QebChannelViewsTest, SwitchingTheEQOffClosesItsWindowAndAnOpenWindowKeepsItsChannel)
{
    const int32 before = UDesktop::countWindows();
    UWindow* window = nullptr;
    {
        CviewsChannelPtr channel(new CviewsChannel(PMixerChannel::kDisk, u"Vocals", cviewsConfig(0, 0, true)));
        channel->getEditEQ().setValueAndUpdate(1);
        FDependencies::instance()->flushDeferred();
        ASSERT_NE(channel->getEQWindow(), nullptr);
        channel->getEditEQ().setValueAndUpdate(0);
        FDependencies::instance()->flushDeferred();
        EXPECT_EQ(channel->getEQWindow(), nullptr);
        EXPECT_EQ(UDesktop::countWindows(), before);

        // Opened by a direct call while the switch stands at 0, which shows that a channel can
        // open its window again after the switch has closed it.
        channel->openEQWindow();
        ASSERT_NE(channel->getEQWindow(), nullptr);
        // The window is fetched now because the channel holder ends with this block and cannot be
        // asked for it later.
        window = static_cast<UView*>(channel->getEQWindow())->getWindow();
        EXPECT_EQ(UDesktop::countWindows(), before + 1);
    }
    // The window's views are built for the channel and hold it: closing the
    // window last lets the channel go without anything left pointing at it.
    ASSERT_NE(window, nullptr);
    // The holder has released its reference, yet the window is still on the desktop.
    EXPECT_EQ(UDesktop::countWindows(), before + 1);
    window->close();
    FDependencies::instance()->flushDeferred();
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    EXPECT_EQ(UDesktop::countWindows(), before);
}

TEST_F(QebChannelViewsTest, EditorTitlesNameTheKindBeforeTheChannel)
{
    struct Case
    {
        int32 kind;
        const char16* title;
    };
    const Case cases[] = {
        {PMixerChannel::kDisk, u"QEB Audio Channel Settings - Ch"},
        {PMixerChannel::kSubmixer, u"QEB Group Channel Settings - Ch"},
        {PMixerChannel::kSynth, u"QEB Instrument Channel Settings - Ch"},
        {PMixerChannel::kInstrument, u"QEB Instrument Track Channel Settings - Ch"},
        {PMixerChannel::kInterApp, u"QEB ReWire Channel Settings - Ch"},
        {PMixerChannel::kFxMixer, u"QEB FX Channel Settings - Ch"},
        {PMixerChannel::kInput, u"QEB Input Channel Settings - Ch"},
        {PMixerChannel::kOutput, u"QEB Output Channel Settings - Ch"},
        {0, u"QEB Audio Channel Settings - Ch"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CviewsChannelPtr channel(new CviewsChannel(c.kind, u"Ch", cviewsConfig(0, 0, false)));
        EXPECT_EQ(std::u16string(channel->editorTitle().text16()), c.title);
    }
    // The same String is filled twice and the second call replaces the first text. Passing
    // kInstrument gives "Unknown" here, although the editor title of a kInstrument channel does
    // have a text of its own.
    CviewsChannelPtr channel(new CviewsChannel(PMixerChannel::kFxMixer, u"Reverb", cviewsConfig(0, 0, false)));
    Veltraxon::String kind;
    channel->kindName(kind);
    EXPECT_EQ(std::u16string(kind.text16()), u"FX Channel");
    channel->kindName(kind, PMixerChannel::kInstrument);
    EXPECT_EQ(std::u16string(kind.text16()), u"Unknown");
}

// A new channel names its slot folders; what a rename tells them: each takes the new name,
// an insert's plug-in is titled by it (its editor window shows that title),
// and a plug-in loaded afterwards is named by it too.
TEST_F(QebChannelViewsTest, AChannelNamesItsSlotFoldersAndTheirPluginsFromTheStartAndAfterARename)
{
    FPreInitializer::runAll();
    // Both settings are shared by the whole process and handed out by reference, so their old
    // values are kept and written back at the end.
    const bool warnBefore = APluginSlot::warnDiscardEffect();
    const bool openBefore = APluginSlot::openEditorAfterInstanciate();
    APluginSlot::warnDiscardEffect() = false;
    APluginSlot::openEditorAfterInstanciate() = false;
    // Counts the kChanged notices it receives and ignores other codes.
    struct TitleListener : CmObject
    {
        CmObject* clone() const override { return nullptr; }
        void update(CmObject*, int32 code) override
        {
            if (code == UValue::kChanged) ++heard;
        }
        int32 heard = 0;
    } listener;
    const auto text = [](const Veltraxon::String& string) { return std::u16string(string.text16()); };
    {
        // Declared before the channel and so destroyed after it: the installed plug-in outlasts
        // the slots that have loaded it.
        plugintesting::InstalledPlugin gain("QvGain");
        QebChannelConfig config = cviewsConfig(2, 1, true);
        config.foldbackCount = 1;
        CviewsChannelPtr channel(new CviewsChannel(PMixerChannel::kDisk, u"Vocals", config));
        ASSERT_NE(channel->getInserts(), nullptr);
        ASSERT_NE(channel->getSends(), nullptr);
        ASSERT_NE(channel->getFoldbacks(), nullptr);
        auto* first = static_cast<APluginSlot*>(channel->getInserts()->slotAt(0));
        PDevice* device = first->loadPlugin(gain.component(), true, false, false);
        ASSERT_NE(device, nullptr);
        // Named from the start: the name came before the folders were made.
        for (ASlotFolder* folder : {channel->getInserts(), channel->getSends(), channel->getFoldbacks()})
            EXPECT_EQ(text(folder->getChannelName()), u"Vocals") << folder->getName();
        EXPECT_EQ(text(device->getTitleString()), u"Vocals: Ins. 1");
        ASSERT_NE(channel->getPanner(), nullptr);
        EXPECT_EQ(text(channel->getPanner()->getTitleString()), u"Vocals: Panner");
        UStringValue* title = device->getTitleValue();
        // Added after loading and before the rename, so notices from naming the plug-in the first
        // time are not counted.
        title->addDependent(&listener);

        channel->setName(u"Lead Vocals");
        FDependencies::instance()->flushDeferred();
        for (ASlotFolder* folder : {channel->getInserts(), channel->getSends(), channel->getFoldbacks()})
            EXPECT_EQ(text(folder->getChannelName()), u"Lead Vocals") << folder->getName();
        EXPECT_EQ(text(device->getTitleString()), u"Lead Vocals: Ins. 1");
        EXPECT_EQ(text(channel->getPanner()->getTitleString()), u"Lead Vocals: Panner");
        EXPECT_GT(listener.heard, 0) << "the plug-in's title value tells its dependents";
        EXPECT_EQ(text(channel->editorTitle()), u"QEB Audio Channel Settings - Lead Vocals");

        auto* second = static_cast<APluginSlot*>(channel->getInserts()->slotAt(1));
        PDevice* later = second->loadPlugin(gain.component(), true, false, false);
        ASSERT_NE(later, nullptr);
        // Titles count from one and slots from zero, so slotAt(1) is "Ins. 2". This plug-in was
        // loaded after the rename and takes the new name without another setName.
        EXPECT_EQ(text(later->getTitleString()), u"Lead Vocals: Ins. 2");
        // The title value belongs to the plug-in's device, so the listener is taken off while the
        // channel that holds it is still there.
        title->removeDependent(&listener);
    }
    APluginSlot::warnDiscardEffect() = warnBefore;
    APluginSlot::openEditorAfterInstanciate() = openBefore;
}

// Each kind's colour, the fill of its column in the routing view.
TEST_F(QebChannelViewsTest, EachKindHasItsColourAndAnUnknownKindIsGrey)
{
    struct Row
    {
        int32 kind;
        UColor colour;
    };
    // The components are multiples of 256, for example 15360 is 60 * 256 and 65280 is 255 * 256.
    // The unknown kind 0 shares its grey, 35840 three times, with kInstrument, whereas kDisk has a
    // different grey.
    const Row rows[] = {{PMixerChannel::kDisk, UColor(UColor::kGray60)},
                        {PMixerChannel::kSubmixer, UColor(15360, 15360, 61440)},
                        {PMixerChannel::kSynth, UColor(65280, 42240, 0)},
                        {PMixerChannel::kInstrument, UColor(35840, 35840, 35840)},
                        {PMixerChannel::kInterApp, UColor(65280, 54528, 25600)},
                        {PMixerChannel::kFxMixer, UColor(61440, 5120, 61440)},
                        {PMixerChannel::kInput, UColor(61440, 12800, 12800)},
                        {PMixerChannel::kOutput, UColor(0, 46080, 0)},
                        {0, UColor(35840, 35840, 35840)}};
    for (const Row& row : rows)
    {
        CviewsChannelPtr channel(new CviewsChannel(row.kind, u"Kind", cviewsConfig(0, 0, false)));
        const UColor colour = channel->kindColor();
        EXPECT_EQ(colour.getRGB(), row.colour.getRGB()) << "kind " << row.kind;
    }
}

TEST_F(QebChannelViewsTest, ThePannerViewIsRebuiltForTheChannelWhenThePannerTypeChanges)
{
    QuivraTesting::SkinTemplate panning("QEBChannelPanTest", "size='0,0,60,20'",
                                        "<valuebox name='volume' size='0,0,60,20'/>");
    // The fixture has already registered a template of this name. The test needs this later one to
    // be found, since it expects a single subview that is a UDependentContentView and not the
    // label.
    QuivraTesting::SkinTemplate strip("QEBChannelStrip", "size='0,0,64,100'",
                                      "<view name='ChannelPannerView' size='2,10,60,20'>"
                                      "<property name='template' value='QEBChannelPanTest'/></view>");
    // Held by a plain pointer instead of CviewsChannelPtr, because the channel has to be released
    // by hand before the strip at the end.
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr);
    ASSERT_NE(channel->getPanner(), nullptr);
    CmObject* made = channel->createView(PChannelStrip::kStripKind, 0);
    ASSERT_NE(made, nullptr);
    auto* built = static_cast<UView*>(made);
    ASSERT_EQ(built->countSubViews(), 1);
    ASSERT_TRUE(built->getFirstSubView()->isA("UDependentContentView"));
    auto* pannerView = static_cast<UDependentContentView*>(built->getFirstSubView());
    UIntValue& type = channel->getPanner()->getPannerTypeValue();
    EXPECT_EQ(pannerView->getSubject(), &type);
    ASSERT_NE(pannerView->getContent(), nullptr);
    EXPECT_EQ(pannerView->getContent()->getFrameRect().getWidth(), 60);
    // Built for the channel: its controller is the channel, not the value.
    ASSERT_TRUE(pannerView->getContent()->isA("UBaseView"));
    EXPECT_EQ(static_cast<UBaseView*>(pannerView->getContent())->getController(),
              static_cast<IController*>(channel));

    UView* before = pannerView->getContent();
    // Announces a change without setting a new value; the notice alone has to make the view build
    // its content anew once the queue is flushed.
    type.changed(1);
    FDependencies::instance()->flushDeferred();
    // The old pointer is just compared here, as the view it named may be gone after the rebuild.
    EXPECT_NE(pannerView->getContent(), before);
    ASSERT_NE(pannerView->getContent(), nullptr);

    // The strip's panner content holds the channel: letting go of the
    // channel first and the strip last leaves nothing behind.
    channel->releaseRef();
    made->releaseRef();
}

TEST(QebChannelViewsPanner, ASubjectGoingFirstIsLetGoOfAndNeverCalledAgain)
{
    FDependencies::instance();
    // The optional lets the test end the value's life at a chosen point, while the view that
    // depends on it still exists.
    std::optional<UIntValue> type;
    type.emplace(0, 3);
    auto* view = new UDependentContentView(URect(0, 0, 10, 10), &*type, "", nullptr, nullptr);
    EXPECT_EQ(view->getSubject(), &*type);
    type.reset();
    // Checked straight after the reset, without a flush: the view has to drop its subject while
    // the value is being destroyed, or it would be left with a dangling pointer.
    EXPECT_EQ(view->getSubject(), nullptr);
    view->releaseRef();
}

} // namespace

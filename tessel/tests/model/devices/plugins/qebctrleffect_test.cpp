// The plug-in device base: activation with its notices, the queries by kind,
// the automation switch and freeze lock, the editor described as data (its
// content, scroll, header and the floating decision) and the old text form
// of plug-in identifiers.

#include "model/devices/plugins/qebctrleffect.h"

#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// Keeps the notice codes in the order they arrive, so a test can compare both the sequence and the
// number of notices.
class Listener : public CmObject
{
public:
    void update(CmObject* /*sender*/, int32 code) override { heard.push_back(code); }
    std::vector<int32> heard;
};

// A plug-in's own editor view: a plain reference-counted object.
class FakeView : public FUnknown
{
public:
    // Clears the result and refuses whatever identifier is asked for, so a caller gets neither a
    // pointer nor a reference here.
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++count; }
    // Only counts and never deletes, because the tests keep the view on the stack. The count
    // starts at 1 for the test itself, so a return to 1 proves that a frame gave back what it
    // took.
    uint32 release() override { return --count; }
    uint32 count = 1;
};

// A device with a parameter count, an optional view and a record of what
// reached the controller's hooks.
class Device : public QebCtrlEffect
{
public:
    // The name "plug" and the title "Verb" differ on purpose for the checks below: the frame's
    // name is compared with the first, the window's title with the second.
    explicit Device(int32 kind = kEffect) : QebCtrlEffect(kind, "plug") { setTitle(u"Verb"); }
    int32 parameterCount() override { return parameters; }
    FUnknown* createPluginView() override
    {
        if (!view) return nullptr;
        // The caller receives a reference of its own. Without this the frame's release would take
        // the count to 0, below the one the test holds.
        view->addRef();
        return view;
    }
    void setMidiInputsActive(bool state) override { midi.push_back(state); }
    void enableOperator(bool state) override { enabled.push_back(state); }

    int32 parameters = 0;
    FakeView* view = nullptr;
    std::vector<bool> midi;
    std::vector<bool> enabled;
};

// sizeTemplate gets no case data through its arguments, so the sizes reach it through these
// globals. TearDown does not reset them; a test that installs the sizer has to set them itself.
int32 gHeaderHeight = 0;
int32 gContentHeight = 0;
int32 gContentWidth = 0;

bool sizeTemplate(const char8* name, QebCtrlEffect& /*device*/, int32& width, int32& height)
{
    // The header is told apart by name and any other template counts as the content. The answer is
    // true in both branches, so a size of 0 is still a size found.
    if (std::string(name) == "QEBFxHeader")
    {
        width = 0;
        height = gHeaderHeight;
        return true;
    }
    width = gContentWidth;
    height = gContentHeight;
    return true;
}

// The process-wide switches of editors, as the tests found them.
class QebCtrlEffectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The three accessors return references to shared state, so the values are copied here
        // before a test writes through them.
        onTop = QebCtrlEffect::alwaysOnTop();
        floating = QebCtrlEffect::applicationFloatingFlag();
        mode = QebCtrlEffect::applicationMode();
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a changed switch such as mode 7 does not reach the
        // next test. The sizer is set to null rather than to a remembered one.
        QebCtrlEffect::alwaysOnTop() = onTop;
        QebCtrlEffect::applicationFloatingFlag() = floating;
        QebCtrlEffect::applicationMode() = mode;
        QebCtrlEffect::setTemplateSizer(nullptr);
    }
    bool onTop = false;
    int32 floating = 0;
    int32 mode = 0;
};

TEST_F(QebCtrlEffectTest, ActivationIsAnnouncedOncePerChange)
{
    auto* device = new Device;
    Listener listener;
    device->addDependent(&listener);
    device->setActive(true);
    // The second call changes nothing and must stay silent: the expected lists hold one
    // kActivating and kActivated pair and one entry for each hook.
    device->setActive(true);
    EXPECT_EQ(listener.heard, (std::vector<int32>{QebCtrlEffect::kActivating, QebCtrlEffect::kActivated}));
    EXPECT_TRUE(device->isActive());
    EXPECT_EQ(device->getOnValue().getValue(), 1);
    EXPECT_EQ(device->midi, std::vector<bool>{true});
    EXPECT_EQ(device->enabled, std::vector<bool>{true});

    // The "on" value switches the device like setActive.
    device->getOnValue().setValue(0);
    EXPECT_FALSE(device->isActive());
    EXPECT_EQ(device->enabled, (std::vector<bool>{true, false}));
    // Two notices from switching on and two more from switching off through the value make 4.
    EXPECT_EQ(listener.heard.size(), 4u);
    // The listener is a local object, so it is taken off the device before the test gives up its
    // reference to the device.
    device->removeDependent(&listener);
    device->release();
}

TEST_F(QebCtrlEffectTest, QueriesFollowTheKindOfUse)
{
    struct Case
    {
        int32 kind;
        bool onOff;
        bool instrument;
    };
    // Kind 0 stands for a value outside the named kinds and answers as kEffect does: an on/off
    // button, but no instrument.
    const Case cases[] = {
        {QebCtrlEffect::kEffect, true, false},        {QebCtrlEffect::kOffline, false, false},
        {QebCtrlEffect::kSynthSlot, true, true},      {QebCtrlEffect::kPanner, false, false},
        {QebCtrlEffect::kInstrumentSlot, true, true}, {0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        Device device(c.kind);
        EXPECT_EQ(device.query("onOffButton"), c.onOff);
        EXPECT_EQ(device.query("instrument"), c.instrument);
        EXPECT_FALSE(device.query("hasSidechain"));
    }
    Device device;
    EXPECT_EQ(device.perform(0, 0, 0), 2);
    // This device reports 0 parameters and 4201 is still accepted, so the answer is not bounded by
    // the parameter count. The border is exclusive: 4200 itself is refused.
    EXPECT_TRUE(device.isPluginParameterTag(4201));
    EXPECT_FALSE(device.isPluginParameterTag(4200));
}

TEST_F(QebCtrlEffectTest, TheAutomationSwitchSetsTheNodesDisableFlags)
{
    Device device;
    EXPECT_TRUE(device.query("automation"));
    device.setAutomationEnabled(false);
    EXPECT_FALSE(device.query("automation"));
    // Comparing with the mask itself demands that all its bits are set; a test for non-zero would
    // pass with one of them. After switching on again, all of them must be clear.
    EXPECT_EQ(device.getNodeFlags() & QebCtrlEffect::kReadWriteDisabled, QebCtrlEffect::kReadWriteDisabled);
    EXPECT_FALSE(device.isAutomatable(QebCtrlEffect::kOnTag));
    device.setAutomationEnabled(true);
    EXPECT_EQ(device.getNodeFlags() & QebCtrlEffect::kReadWriteDisabled, 0u);
}

TEST_F(QebCtrlEffectTest, AFrozenDeviceOpensNoEditorAndClosesItsOpenOne)
{
    Device device;
    ASSERT_NE(device.openEditor(u"", 1, 4, true), nullptr);
    EXPECT_EQ(device.getEditValue().getValue(), 1);

    // The lock acts on the open editor at once: the window is gone, "edit" falls back to 0, and
    // both the "edit" and "on" values are disabled.
    device.setFreezeLock(true);
    EXPECT_EQ(device.getEditorWindow(), nullptr);
    EXPECT_EQ(device.getEditValue().getValue(), 0);
    EXPECT_FALSE(device.getEditValue().isEnabled());
    EXPECT_FALSE(device.getOnValue().isEnabled());
    EXPECT_EQ(device.openEditor(u"", 1, 4, true), nullptr);
    EXPECT_EQ(device.createEditorView(1), nullptr);
    // Read after both refused attempts, since a refusal must not leave "edit" at 1 with no window
    // behind it.
    EXPECT_EQ(device.getEditValue().getValue(), 0);

    device.setFreezeLock(false);
    EXPECT_TRUE(device.getEditValue().isEnabled());
    EXPECT_NE(device.openEditor(u"", 1, 4, true), nullptr);
}

TEST_F(QebCtrlEffectTest, TheGenericEditorIsAtLeast270WideAndScrollsAbove400)
{
    struct Case
    {
        int32 width;
        int32 height;
        int32 shownWidth;
        int32 shownHeight;
        bool scroll;
    };
    // Both limits are taken at their edge. A height of 400 still fits without scrolling; 600 is
    // cut to 400 visible with a scroll bar, while contentHeight stays 600. A width of 0 is raised
    // to 270, and 320 is kept.
    const Case cases[] = {
        {0, 0, 270, 0, false},
        {320, 400, 320, 400, false},
        {0, 600, 270, 400, true},
    };
    QebCtrlEffect::setTemplateSizer(sizeTemplate);
    gHeaderHeight = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        gContentWidth = c.width;
        gContentHeight = c.height;
        // Its view is null, so createPluginView gives nothing and the generic editor is built.
        Device device;
        CmObject* made = device.createEditorView(1);
        ASSERT_NE(made, nullptr);
        auto* frame = static_cast<QebEditorFrame*>(made);
        EXPECT_TRUE(frame->generic);
        EXPECT_EQ(frame->width, c.shownWidth);
        EXPECT_EQ(frame->contentHeight, c.height);
        EXPECT_EQ(frame->visibleHeight, c.shownHeight);
        EXPECT_EQ(frame->scrollBar, c.scroll);
        EXPECT_EQ(frame->windowStyle, QebEditorFrame::kGenericStyle);
        // The total counts the visible height, not the content: for a content of 600 it is 400 +
        // 30 + kSeparatorHeight.
        EXPECT_EQ(frame->totalHeight(), c.shownHeight + 30 + QebEditorFrame::kSeparatorHeight);
        EXPECT_EQ(std::string(frame->name.text8()), "plug");
        EXPECT_EQ(device.getEditValue().getValue(), 1);
        // The frame belongs to the caller of createEditorView, which has to release it.
        frame->release();
    }
    // Without a GUI description the template has no size.
    QebCtrlEffect::setTemplateSizer(nullptr);
    Device device;
    // kNoHeader takes away the header alone; the separator stays. With no sizer the width falls
    // back to the minimum of 270.
    auto* frame = static_cast<QebEditorFrame*>(device.createEditorView(QebCtrlEffect::kNoHeader));
    EXPECT_EQ(frame->width, 270);
    EXPECT_FALSE(frame->header);
    EXPECT_TRUE(frame->separator);
    frame->release();
}

TEST_F(QebCtrlEffectTest, ThePluginsOwnViewIsPreferredUnlessModeSevenForcesTheGenericEditor)
{
    // Declared before the device, so it is destroyed after it and the device's plain pointer stays
    // valid.
    FakeView view;
    Device device;
    device.view = &view;
    device.parameters = 3;
    auto* own = static_cast<QebEditorFrame*>(device.createEditorView(QebCtrlEffect::kOwnViewOnly));
    EXPECT_EQ(own->pluginView, &view);
    EXPECT_EQ(own->windowStyle, QebEditorFrame::kPluginViewStyle);
    EXPECT_FALSE(own->separator);
    own->release();
    // The count went from 1 to 2 in createPluginView and returns to 1 when the frame is released.
    EXPECT_EQ(view.count, 1u);

    QebCtrlEffect::applicationMode() = 7;
    auto* forced = static_cast<QebEditorFrame*>(device.createEditorView(1));
    EXPECT_TRUE(forced->generic);
    EXPECT_EQ(forced->pluginView, nullptr);
    forced->release();
    // Flag 16 keeps the plug-in's view even in mode 7.
    auto* kept = static_cast<QebEditorFrame*>(device.createEditorView(QebCtrlEffect::kOwnViewOnly));
    EXPECT_EQ(kept->pluginView, &view);
    kept->release();
}

TEST_F(QebCtrlEffectTest, TheEditorFloatsByThePreferenceOrTheApplicationsFlag)
{
    struct Case
    {
        bool alwaysOnTop;
        int32 floatingFlag;
        int32 windowState;
        int32 layer;
    };
    // Either the preference or an application flag of exactly 1 gives layer 2; a flag of 2 does
    // not float. Window state 3 leads to layer 3 even where both switches ask for floating.
    const Case cases[] = {
        {false, 0, 4, 0}, {true, 0, 4, 2}, {false, 1, 4, 2}, {false, 2, 4, 0}, {true, 1, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.alwaysOnTop << " " << c.floatingFlag << " " << c.windowState);
        QebCtrlEffect::alwaysOnTop() = c.alwaysOnTop;
        QebCtrlEffect::applicationFloatingFlag() = c.floatingFlag;
        // A new device for each case, because a device whose editor is open hands back the same
        // window instead of deciding the layer again.
        Device device;
        QebEditorWindow* window = device.openEditor(u"", 1, c.windowState, true);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->layer, c.layer);
        EXPECT_EQ(window->viewFlags, QebEditorWindow::kViewFlags);
    }
}

TEST_F(QebCtrlEffectTest, EditorTitlesAndTheEditSwitch)
{
    Device device;
    device.setContextTitle(u"Audio 1");
    QebEditorWindow* window = device.openEditor(u"", 1, 4, true);
    ASSERT_NE(window, nullptr);
    // The title is put together from the context title, " - " and the device's own title.
    EXPECT_EQ(std::u16string(window->title.text16()), u"Audio 1 - Verb");
    // Opening again brings the same window to the front.
    EXPECT_EQ(device.openEditor(u"Other", 1, 4, true), window);
    // The first opening does not count as a raise; the second one makes it 1.
    EXPECT_EQ(window->raised, 1);
    device.setContextTitle(u"Bus");
    EXPECT_EQ(std::u16string(window->title.text16()), u"Bus - Verb");

    // The window's messages keep "edit" in step; "edit" off closes it.
    FMessage beforeClose("Before Close");
    EXPECT_EQ(device.handleMessage(&beforeClose), 1);
    EXPECT_EQ(device.getEditValue().getValue(), 0);
    // The device drops its window on this message, so the local pointer from above is not used
    // again. "Windowized" gives the device a window once more.
    EXPECT_EQ(device.getEditorWindow(), nullptr);
    FMessage windowized("Windowized");
    EXPECT_EQ(device.handleMessage(&windowized), 1);
    ASSERT_NE(device.getEditorWindow(), nullptr);

    QebEditorWindow* titled = nullptr;
    // Closed first, because opening while a window exists would only return and raise that window.
    device.closeEditor();
    titled = device.openEditor(u"Given", 1, 4, false);
    ASSERT_NE(titled, nullptr);
    EXPECT_EQ(std::u16string(titled->title.text16()), u"Given");
    // createEditorView(0) toggles the switch.
    CmObject* toggled = device.createEditorView(0);
    // The switch stood at 1 from the opening above, so toggling turns it off and there is no view
    // to return.
    EXPECT_EQ(toggled, nullptr);
    EXPECT_EQ(device.getEditValue().getValue(), 0);
}

TEST_F(QebCtrlEffectTest, OldIdentifierTextsBecomeClassIdentifiers)
{
    // The name starts at index 34; short names are padded with "00" bytes.
    const std::u16string pad(24, u' ');
    // A null uid marks a text that must be refused, with an empty name.
    struct Case
    {
        std::u16string text;
        const char* uid;
        const char16* name;
    };
    // In the "11" form the code 41424344 comes back byte-reversed as 44434241 after three fixed
    // bytes, followed by the name in lower case. Nine bytes are left for it: "Verb" fills four and
    // five stay 00, while "LongNameHere" is cut after nine letters. The returned name keeps its
    // full length and its capitals.
    const Case cases[] = {
        {u"11"
         u"41424344" +
             pad + u"Verb",
         "51454244434241766572620000000000", u"Verb"},
        {u"11"
         u"41424344" +
             pad + u"LongNameHere",
         "514542444342416C6F6E676E616D6568", u"LongNameHere"},
        {u"05"
         u"11223344556677889900AABBCCDDEEFF"
         u"Name",
         "44332211665588779900AABBCCDDEEFF", u"Name"},
        {u"03"
         u"11223344556677889900AABBCCDDEEGG",
         nullptr, u""},
        {u"x", nullptr, u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(String(c.text.c_str()).text8());
        // Starts out valid, so an invalid identifier after a refused text shows that the call
        // cleared it rather than left it alone.
        FUID uid(1, 1, 1, 1);
        String name;
        QebCtrlEffect::classIdFromText(c.text.c_str(), uid, name);
        if (c.uid)
        {
            FUID expected;
            // Asserts that the expected text itself parses, so the comparison below never runs
            // against a half-filled identifier. In the "05" form the first groups of 4, 2 and 2
            // bytes are reversed (11223344 becomes 44332211) and the last eight bytes stay in
            // order.
            ASSERT_TRUE(expected.fromString(c.uid));
            EXPECT_TRUE(uid == expected);
        }
        else
            EXPECT_FALSE(uid.isValid());
        EXPECT_EQ(std::u16string(name.text16()), std::u16string(c.name));
    }
}

} // namespace

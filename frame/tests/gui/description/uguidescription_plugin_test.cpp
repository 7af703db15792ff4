// The plug-in's GUI description object: its interface identifiers and object
// query, loads that keep the program's scheme option, windows it opened and
// closes, dialog runs with its own wizard current, and the host classes.

#include "../windows/windowtesting.h"

#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/utf8text.h"
#include "gui/description/ftagnode.h"
#include "gui/description/uguidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/pluginhost/uhostplugview.h"
#include "gui/pluginhost/uplugincontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "testsupport/dialogtesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace WindowTesting;

namespace
{

std::vector<std::string>& plugDescriptionAlerts()
{
    static std::vector<std::string> alerts;
    return alerts;
}

int32 recordPlugDescriptionAlert(const FAlertRequest& request)
{
    plugDescriptionAlerts().push_back(utf8Of(Veltraxon::ConstString(request.text ? request.text : u"")));
    return 1;
}

constexpr const char* kPlugSkin =
    "<skin><templates>"
    "<template name='Editor' size='0,0,200,100' title='Editor' buttons='ok,cancel'/>"
    "</templates></skin>";

class PlugDescriptionTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
        previousPresenter = UAlert::setPresenter(&recordPlugDescriptionAlert);
        plugDescriptionAlerts().clear();
        previousOptions = FTagNode::getOptions();
        // As in the program: the application wizard is the current one.
        UIWizard::setCurrent(UIWizard::instance());
        object = new UGuiDescription;
        face = object;
    }
    void TearDown() override
    {
        if (object) object->release();
        FTagNode::setOptions(previousOptions);
        UAlert::setPresenter(previousPresenter);
        WindowFixture::TearDown();
    }
    void loadText() { ASSERT_EQ(face->parseText(kPlugSkin), Veltraxon::kResultOk); }

    UGuiDescription* object = nullptr;
    Veltraxon::IGuiDescription3* face = nullptr;
    RecordingController controller;
    UAlert::Presenter previousPresenter = nullptr;
    uint32 previousOptions = 0;
};

// Stands for the editor host's plug-in view, which sits above this layer.
class DescriptionPlugView : public CmObject, public Veltraxon::IPlugView
{
    CM_DECLARE_CLASS_IDENTITY(DescriptionPlugView, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    explicit DescriptionPlugView(UView* view) : view(view) {}
    ~DescriptionPlugView() override { view->release(); }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override { return CmObject::queryInterface(iid, obj); }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    static Veltraxon::IPlugView* make(UView* view) { return new DescriptionPlugView(view); }
    UView* view;
};

} // namespace

TEST_F(PlugDescriptionTest, EveryGenerationGivesTheThirdAndTheObjectQueryGivesTheWizard)
{
    for (const Veltraxon::FUID* iid : {&Veltraxon::IGuiDescription::iid, &Veltraxon::IGuiDescription2::iid,
                                       &Veltraxon::IGuiDescription3::iid})
    {
        void* out = nullptr;
        ASSERT_EQ(face->queryInterface(*iid, &out), Veltraxon::kResultOk);
        EXPECT_EQ(out, static_cast<void*>(face));
        face->release();
    }
    const int32 references = object->getRefCount();
    EXPECT_EQ(CmObject::castFromUnknown(face, "UIWizard"), object->getWizard());
    EXPECT_EQ(CmObject::castFromUnknown(face, "UGuiDescription"), nullptr);
    EXPECT_EQ(object->getRefCount(), references);
    // The identifiers as the plug-ins store them.
    EXPECT_EQ(Veltraxon::IGuiDescription3::iid, Veltraxon::FUID::fromHex("8C0DB48D2E974D1898529AE4F712ACE7"));
}

TEST_F(PlugDescriptionTest, LoadSkinTakesOnlyPathsAndKeepsTheSchemeOption)
{
    // Not a path object, or none: invalid, nothing loaded.
    RecordingController notAPath;
    EXPECT_EQ(face->loadSkin(static_cast<CmObject*>(&notAPath)), Veltraxon::kInvalidArgument);
    EXPECT_EQ(face->loadSkin(nullptr), Veltraxon::kInvalidArgument);
    EXPECT_EQ(object->getWizard()->peekDescription(), nullptr);

    QuivraTesting::TempFolder folder("plugskin");
    const std::string good = folder.at("skin.xml");
    std::ofstream(good) << kPlugSkin;
    const std::string bad = folder.at("broken.xml");
    std::ofstream(bad) << "<skin><templates><template name='x'></skin>";

    for (uint32 before : {0u, FTagNode::kOptionResetScheme})
    {
        FTagNode::setOptions((previousOptions & ~FTagNode::kOptionResetScheme) | before);
        FNPath path(Veltraxon::String(good.c_str()).text16(), FPath::kFile);
        EXPECT_EQ(face->loadSkin(&path), Veltraxon::kResultOk);
        EXPECT_NE(FTagNode::getOptions() & FTagNode::kOptionResetScheme, 0u);
        EXPECT_TRUE(plugDescriptionAlerts().empty());

        FTagNode::setOptions((previousOptions & ~FTagNode::kOptionResetScheme) | before);
        FNPath broken(Veltraxon::String(bad.c_str()).text16(), FPath::kFile);
        EXPECT_EQ(face->loadSkin(&broken), Veltraxon::kResultFalse);
        EXPECT_NE(FTagNode::getOptions() & FTagNode::kOptionResetScheme, 0u);
        ASSERT_EQ(plugDescriptionAlerts().size(), 1u);
        EXPECT_EQ(plugDescriptionAlerts()[0].rfind("Skin validation failed: ", 0), 0u)
            << plugDescriptionAlerts()[0];
        plugDescriptionAlerts().clear();
        // The failed load kept the description loaded before.
        EXPECT_NE(object->getWizard()->peekDescription()->findTemplate("Editor"), nullptr);
    }
}

TEST_F(PlugDescriptionTest, TemplateViewsAnswerOneWithNullWhenNothingIsBuilt)
{
    Veltraxon::FUnknown* view = static_cast<CmObject*>(&controller); // anything but null
    EXPECT_EQ(face->createTemplateView("Editor", &controller, &view), Veltraxon::kResultFalse);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(object->getWizard()->peekDescription(), nullptr); // none made on the way
    EXPECT_EQ(face->createTemplateView("Editor", &controller, nullptr), Veltraxon::kResultFalse);

    loadText();
    view = static_cast<CmObject*>(&controller);
    EXPECT_EQ(face->createTemplateView("Missing", &controller, &view), Veltraxon::kResultFalse);
    EXPECT_EQ(view, nullptr);
    ASSERT_EQ(face->createTemplateView("Editor", &controller, &view), Veltraxon::kResultOk);
    CmObject* built = CmObject::castFromUnknown(view, "UBaseView");
    ASSERT_NE(built, nullptr);
    // Bound to the plug-in's controller through the wrapper.
    IController* bound = static_cast<UBaseView*>(built)->getController();
    ASSERT_NE(bound, nullptr);
    FMessage ping("Ping");
    bound->handleMessage(&ping);
    EXPECT_EQ(controller.count("Ping"), 1);
    view->release();

    // Without the editor host's maker there is no plug-in view to give.
    Veltraxon::IPlugView* plugView = nullptr;
    const UHostPlugViewMaker previousMaker = setHostPlugViewMaker(nullptr);
    EXPECT_EQ(face->createPlugView("Editor", &controller, &plugView), Veltraxon::kResultFalse);
    EXPECT_EQ(plugView, nullptr);
    setHostPlugViewMaker(&DescriptionPlugView::make);
    ASSERT_EQ(face->createPlugView("Editor", &controller, &plugView), Veltraxon::kResultOk);
    auto* host = static_cast<DescriptionPlugView*>(plugView);
    EXPECT_TRUE(host->view->isA("UBaseView"));
    plugView->release();
    setHostPlugViewMaker(previousMaker);
    Veltraxon::FUnknown* obsolete = nullptr;
    ASSERT_EQ(face->createPlugViewObsolete("Editor", &controller, &obsolete), Veltraxon::kResultOk);
    EXPECT_NE(CmObject::castFromUnknown(obsolete, "UHostPlugViewObsolete"), nullptr);
    obsolete->release();
    EXPECT_EQ(face->createPlugView("Missing", &controller, &plugView), Veltraxon::kResultFalse);
    EXPECT_EQ(plugView, nullptr);

    Veltraxon::FUnknown* bitmap = static_cast<CmObject*>(&controller);
    EXPECT_EQ(face->findBitmap("bmNone", &bitmap), Veltraxon::kResultFalse);
    EXPECT_EQ(bitmap, nullptr);
}

TEST_F(PlugDescriptionTest, ClosedWindowsAreForgottenAndTheRestCloseWithTheObject)
{
    loadText();
    // Anything but null, to see the out pointer cleared; never used.
    auto* first = reinterpret_cast<Veltraxon::IWindow*>(&controller);
    EXPECT_EQ(face->openWindow("Missing", &controller, &first), Veltraxon::kResultFalse);
    EXPECT_EQ(first, nullptr);
    ASSERT_EQ(face->openWindow("Editor", &controller, &first), Veltraxon::kResultOk);
    Veltraxon::IWindow* panel = nullptr;
    ASSERT_EQ(face->openPanel("Editor", &controller, &panel), Veltraxon::kResultOk);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(panel, nullptr);
    UWindow* window = UWindow::fromIWindow(first);
    UWindow* panelWindow = UWindow::fromIWindow(panel);
    EXPECT_TRUE(window->isA("UDocWindow"));
    EXPECT_TRUE(panelWindow->isA("UPanel"));
    EXPECT_EQ(object->getOpenWindows().size(), 2u);

    std::vector<std::string> log;
    Observer panelObserver(log, "panel");
    panelWindow->addCloseNotification(&panelObserver);
    window->retain();
    // The user closes the document window.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(object->getOpenWindows(), (std::vector<UWindow*>{panelWindow}));
    panelWindow->retain();
    object->release();
    object = nullptr;
    EXPECT_TRUE(panelWindow->isDisposed());
    EXPECT_EQ(log, (std::vector<std::string>{"panel"}));
    panelWindow->release();
    window->release();
}

TEST_F(PlugDescriptionTest, RunModalConfirmsWithTheOwnWizardCurrentThroughout)
{
    loadText();
    UIWizard* before = UIWizard::getCurrent();
    ASSERT_NE(before, object->getWizard());
    std::vector<UIWizard*> currentWhileShown;
    bool confirm = true;
    QuivraTesting::StandardDialogScope user(
        [&](const char8* name, IController*, int32, UView*)
        {
            EXPECT_STREQ(name, "Editor");
            currentWhileShown.push_back(UIWizard::getCurrent());
            return confirm;
        });
    EXPECT_EQ(face->runModal("Editor", &controller), Veltraxon::kResultOk);
    confirm = false;
    EXPECT_EQ(face->runModal("Editor", &controller), Veltraxon::kResultFalse);
    EXPECT_EQ(face->runModal("Missing", &controller), Veltraxon::kResultFalse);
    EXPECT_EQ(currentWhileShown, (std::vector<UIWizard*>{object->getWizard(), object->getWizard()}));
    EXPECT_EQ(UIWizard::getCurrent(), before);
}

TEST_F(PlugDescriptionTest, StartUpRegistersAllThreeAsHostClasses)
{
    FHostClasses::runRegistrars();
    for (const Veltraxon::FUID* iid : {&Veltraxon::IGuiDescription::iid, &Veltraxon::IGuiDescription2::iid,
                                       &Veltraxon::IGuiDescription3::iid})
    {
        Veltraxon::FUnknown* made = FHostClasses::getInstance(iid->toTUID());
        ASSERT_NE(made, nullptr);
        void* asked = nullptr;
        ASSERT_EQ(made->queryInterface(Veltraxon::IGuiDescription::iid, &asked), Veltraxon::kResultOk);
        static_cast<Veltraxon::FUnknown*>(asked)->release();
        EXPECT_NE(CmObject::castFromUnknown(made, "UIWizard"), nullptr);
        made->release();
    }
}

TEST(PluginControllerTest, ForwardsToTheHeldControllerAndAnswersNoneWithout)
{
    RecordingController inner;
    auto* probe = new CmObject;
    inner.values["probe"] = probe;
    const int32 references = inner.getRefCount();
    auto* wrapper = new UPluginController(&inner);
    EXPECT_EQ(inner.getRefCount(), references + 1);
    IController* face = wrapper;
    FMessage message("Hello");
    face->handleMessage(&message);
    EXPECT_EQ(inner.count("Hello"), 1);
    EXPECT_EQ(face->queryValue("probe"), probe);
    UView view;
    EXPECT_EQ(face->verifyView(&view, nullptr), &view);
    wrapper->release();
    EXPECT_EQ(inner.getRefCount(), references);

    UPluginController empty(nullptr);
    EXPECT_EQ(empty.queryValue("probe"), nullptr);
    EXPECT_EQ(empty.verifyView(&view, nullptr), &view);
    EXPECT_NE(empty.handleMessage(&message), Veltraxon::kResultOk);
    probe->release();
}

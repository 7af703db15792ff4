// The second-generation plug-in folders: the path controller over a manager
// that keeps them, and the paths window.
#include "audio/plugins/scanner/qebpathcontroller.h"

#include "audio/plugins/host/qebpluginlocations.h"

#include "base/files/fnpath.h"
#include "base/notify/uhostlist.h"
#include "base/values/ustringlistvalue.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// A manager that keeps its folders and its shared folder as the program's
// would see them, and counts what it is asked.
class FolderKeepingManager : public IQeb2PlugManager, public CmObject
{
public:
    // The folders pointer is null at this point, so reset() has nothing to release and just builds
    // the first list with its one folder.
    FolderKeepingManager() { reset(); }
    ~FolderKeepingManager() override { folders->release(); }

    // Only the scanner interface is answered here; other identifiers, and a null obj, go on to
    // CmObject. The cast matters because the class has two bases, and the caller needs the address
    // of the IQeb2PlugManager part. The reference added belongs to the caller.
    tresult queryInterface(const TUID queried, void** obj) override
    {
        if (obj && iidEqual(queried, QebPluginLocations::kScannerInterfaceId))
        {
            addRef();
            *obj = static_cast<IQeb2PlugManager*>(this);
            return kResultOk;
        }
        return CmObject::queryInterface(queried, obj);
    }
    // Both bases declare reference counting, so these two forward to CmObject and a single count
    // decides the lifetime, whichever pointer is used.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    IList* getFolderList() override { return folders; }
    tresult resetFolderList() override
    {
        // Counted before the refusal, so a refused call shows up too: the test sees 1 after the
        // refused reset and 2 after the next one.
        ++resets;
        if (refuseReset) return kResultFalse;
        reset();
        return kResultOk;
    }
    tresult getClassInfo(const char8*, ClassInfo&) override { return kResultFalse; }
    tresult rescan() override { return kResultOk; }
    tresult getSharedFolder(char16* folder, int32 capacity) override
    {
        if (shared.empty() || capacity < 1) return kResultFalse;
        // Leaves room for the closing zero. The 17 characters of "/opt/plugins/qeb2" with a
        // capacity of 10 would give the first 9 and a zero at index 9. With no shared folder the
        // buffer is not touched at all.
        const size_t n = std::min<size_t>(shared.size(), size_t(capacity - 1));
        std::copy(shared.begin(), shared.begin() + std::ptrdiff_t(n), folder);
        folder[n] = 0;
        return kResultOk;
    }
    tresult setSharedFolder(const char16* folder) override
    {
        // Null clears the shared folder, after which getSharedFolder answers kResultFalse.
        shared = folder ? folder : u"";
        return kResultOk;
    }

    void addFolder(const char16* native)
    {
        auto* path = new FNPath(native, FPath::kFolder);
        // After the add the reference from new is given up, which leaves the list as the holder of
        // the path.
        folders->add(static_cast<CmObject*>(path));
        path->releaseRef();
    }
    // In place, as a manager answering the same list object would.
    void reset()
    {
        if (folders) folders->release();
        // A new list object takes the place of the old one, so a pointer fetched before a reset no
        // longer equals the folders field.
        folders = new UHostList;
        addFolder(u"/opt/plugins/qeb2");
    }

    UHostList* folders = nullptr;
    std::u16string shared;
    int32 resets = 0;
    bool refuseReset = false;
};

std::string shownText(QebPathController& controller, const char8* name)
{
    String text;
    controller.toStringOf(name, text);
    // A std::string can't be built from a null pointer, so a missing text becomes an empty one.
    return text.text8() ? text.text8() : "";
}

int32 shownCount(QebPathController& controller)
{
    auto* list = static_cast<UStringListValue*>(controller.findValue("pathList"));
    // -1 means there is no such value, which keeps it apart from a list that exists and holds 0
    // entries.
    return list ? list->count() : -1;
}

} // namespace

TEST(QebPathController, ShowsTheManagersFoldersAndMakesTheSelectedOneShared)
{
    auto* manager = new FolderKeepingManager;
    manager->addFolder(u"/home/user/qeb2");
    // Set before the controller is built, so the text checked below is what the controller read by
    // itself at construction.
    manager->shared = u"/opt/plugins/qeb2";
    auto* controller = new QebPathController(manager);
    EXPECT_EQ(shownCount(*controller), 2);
    EXPECT_EQ(shownText(*controller, "sharedPathString"), "/opt/plugins/qeb2");
    // The tags are written out as numbers, so renumbering them in the controller makes this test
    // fail.
    for (const auto& [name, tag] : {std::pair<const char8*, int32>{"assignSharedPath", 1000},
                                    {"sharedPathString", 1001},
                                    {"resetPaths", 1002}})
    {
        UValue* value = controller->findValue(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(value->getTag(), tag) << name;
    }

    // The second folder selected and assigned: the manager's shared folder
    // and the text follow.
    controller->findValue("pathList")->editValue(1);
    controller->findValue("assignSharedPath")->editValue(1);
    // Copying char16 units one by one into a char string works because these paths are plain
    // ASCII.
    EXPECT_EQ(std::string(manager->shared.begin(), manager->shared.end()), "/home/user/qeb2");
    EXPECT_EQ(shownText(*controller, "sharedPathString"), "/home/user/qeb2");

    // A refused reset leaves the list shown; a done one shows the manager's
    // list anew.
    manager->refuseReset = true;
    controller->findValue("resetPaths")->editValue(1);
    EXPECT_EQ(manager->resets, 1);
    EXPECT_EQ(shownCount(*controller), 2);
    manager->refuseReset = false;
    controller->findValue("resetPaths")->editValue(1);
    EXPECT_EQ(manager->resets, 2);
    // The folder added by the test is gone after the reset, and only the default one is left.
    EXPECT_EQ(shownCount(*controller), 1);
    // Compares pointers: the controller must have fetched the list again, since the reset put a
    // new object there.
    EXPECT_EQ(controller->getPathList(), manager->folders);

    // The controller holds the manager until it goes.
    manager->release();
    // The test's own reference is already gone, so this call works only because the controller
    // holds another.
    EXPECT_EQ(controller->getManager()->getFolderList()->getCount(), 1);
    controller->releaseRef();
}

TEST(QebPathController, WithoutAManagerTheControllerIsEmptyAndNoWindowOpens)
{
    auto* controller = new QebPathController(nullptr);
    // 0 and not -1: the list value exists without a manager, it is just empty.
    EXPECT_EQ(shownCount(*controller), 0);
    EXPECT_EQ(shownText(*controller, "sharedPathString"), "");
    // Both commands must do nothing when there is no manager to pass them to.
    controller->findValue("assignSharedPath")->editValue(1);
    controller->findValue("resetPaths")->editValue(1);
    EXPECT_EQ(controller->getPathList(), nullptr);
    controller->releaseRef();
    EXPECT_EQ(QebPathController::openWindow(nullptr), nullptr);
    // No such component is installed with the program.
    EXPECT_EQ(QebPathController::findManager(), nullptr);
}

TEST(QebPathController, ThePathsWindowShowsTheTemplateForTheManager)
{
    Platform::HeadlessDisplay display;
    // Has to be in place before a window is opened, and is taken away again at the end, before the
    // local display object goes out of scope.
    UPlatformDisplay::set(&display);
    // Skins of the test's own, the program's description put back after: a
    // skin merged into it would keep the template for the next round.
    UIDescription* before = UIWizard::instance()->peekDescription();
    // Held by a reference of the test's own, because another description is installed in the
    // wizard meanwhile.
    if (before) before->retain();
    // Done in a destructor so that a failing ASSERT, which returns from the body early, still puts
    // the description back.
    struct PutBack
    {
        UIDescription* before;
        ~PutBack()
        {
            UIWizard::instance()->setDescription(before);
            if (before) before->release();
        }
    } putBack{before};
    auto* manager = new FolderKeepingManager;
    UIWizard bare;
    bare.parseText("<skin><templates></templates></skin>");
    UIWizard::instance()->setDescription(bare.getDescription());
    EXPECT_EQ(QebPathController::openWindow(manager), nullptr) << "no template, no window";
    UIWizard withTemplate;
    withTemplate.parseText(
        "<skin><templates><template name='Qeb2xPlugManagerView' size='0,0,300,120'/></templates></skin>");
    UIWizard::instance()->setDescription(withTemplate.getDescription());
    UWindow* window = QebPathController::openWindow(manager);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->hasTitle(u"QEB 2.x Plug-in Paths"));
    // Width and height come from the template's size '0,0,300,120'.
    EXPECT_EQ(window->getFrameRect().getWidth(), 300);
    EXPECT_EQ(window->getFrameRect().getHeight(), 120);
    auto* controller = dynamic_cast<QebPathController*>(window->getController());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getManager(), manager);
    manager->release();
    // The window, and with it the controller and its manager, is closed while the display is still
    // set.
    UDesktop::closeAll();
    UPlatformDisplay::set(nullptr);
}

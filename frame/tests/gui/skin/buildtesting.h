#pragma once
// What the view builder tests share: a wizard of the test's own over a
// description parsed from skin text, and a controller that offers values,
// conditions and sub-controllers by name and records what the builder hands
// it.

#include "base/controller/icontroller.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/fcontroller.h"
#include "gui/views/uview.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace BuildTesting
{

class BuildController : public FController
{
public:
    ~BuildController() override
    {
        for (auto& entry : values)
            entry.second->releaseRef();
        for (auto& entry : subControllers)
            entry.second->releaseRef();
    }

    // Takes over the value's reference.
    UValue* addValue(const std::string& name, UValue* value)
    {
        values[name] = value;
        return value;
    }
    BuildController* addSubController(const std::string& name)
    {
        auto* sub = new BuildController;
        subControllers[name] = sub;
        return sub;
    }
    void addCondition(const std::string& name) { conditions.insert(name); }

    UValue* findValue(const char8* path) override
    {
        auto found = values.find(path ? path : "");
        return found != values.end() ? found->second : nullptr;
    }
    bool hasProperty(const char8* name) override { return name && conditions.count(name) != 0; }
    CmObject* queryValue(const char8* name) override
    {
        auto found = subControllers.find(name ? name : "");
        return found != subControllers.end() ? static_cast<CmObject*>(found->second) : nullptr;
    }
    UView* createSubView(FViewNode* node) override { return makeView ? makeView(node) : nullptr; }
    UView* verifyView(UView* view, FViewNode* node) override
    {
        created.push_back(node ? node->getName() : std::string());
        return viewCreated ? viewCreated(view, node) : view;
    }
    void reservedControllerSlot() override { ++templatesBuilt; }

    std::function<UView*(FViewNode*)> makeView;
    std::function<UView*(UView*, FViewNode*)> viewCreated;
    std::vector<std::string> created;
    int32 templatesBuilt = 0;

private:
    std::map<std::string, UValue*> values;
    std::map<std::string, BuildController*> subControllers;
    std::set<std::string> conditions;
};

// A wizard over the skin text (templates inside "<skin><templates>...").
class BuildFixture : public ::testing::Test
{
protected:
    void SetUp() override { UScheme::setCurrent(nullptr); }
    void TearDown() override
    {
        for (UView* view : roots)
            view->releaseRef();
        UScheme::setCurrent(nullptr);
    }

    void load(const std::string& templates, const std::string& resources = std::string())
    {
        wizard.parseText(
            ("<skin><resources>" + resources + "</resources><templates>" + templates + "</templates></skin>")
                .c_str());
    }
    // The template built for the controller; released at the end of the test.
    UView* build(const char* name, IController* with = nullptr)
    {
        UView* root = wizard.createView(name, with ? with : &controller, nullptr);
        if (root) roots.push_back(root);
        return root;
    }

    static std::string narrow(const Veltraxon::String& text)
    {
        Veltraxon::String copy(text);
        if (copy.isEmpty()) return std::string();
        copy.toMultiByte(65001);
        return copy.text8();
    }
    static std::string titleOf(UView* view) { return narrow(view->getTitle()); }
    static URect frameOf(UView* view) { return view->getFrameRect(); }

    UIWizard wizard;
    BuildController controller;
    std::vector<UView*> roots;
};

// Frames compare as (left, top, right, bottom).
inline std::vector<int32> rectOf(const URect& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace BuildTesting

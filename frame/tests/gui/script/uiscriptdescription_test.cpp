/*
 * Exercises scripts stored as nodes of a UI description, from lookup by name through compilation
 * and error reports to the load-time run. The helper hangs script nodes under the description's
 * root, and the scripts act in the fixture's current context, where later runs inspect the globals
 * they left.
 */
#include "base/files/fpath.h"
#include "gui/description/uidescription.h"
#include "gui/script/uiscript.h"
#include "scripttesting.h"

#include <string>

namespace
{

using namespace ScriptTesting;

FScriptNode* scriptDescriptionAdd(UIDescription& description, const char* name, const char* text)
{
    auto* node = new FScriptNode;
    node->setName(name);
    node->setText(text);
    description.getRoot()->getScripts()->addChild(node);
    return node;
}

class ScriptDescriptionTest : public ScriptFixture
{
};

TEST_F(ScriptDescriptionTest, ScriptsCompileOnceUnderTheFileAndTheirNameAndOnLoadRuns)
{
    createContext();
    auto* description = new UIDescription;
    const FPath path(u"/skins/Plain/skin.xml", 0);
    description->setSource(nullptr, &path);
    // The `typeof` guard starts the count at 0, so two runs of one compiled script leave 2.
    scriptDescriptionAdd(*description, "go", "var went = (typeof went === 'number' ? went : 0) + 1;");
    scriptDescriptionAdd(*description, "broken", "function (");
    scriptDescriptionAdd(*description, "onLoad", "var loaded = 1;");

    UIScript* go = description->getScript("go");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(description->getScript("go"), go) << "cached in the element";
    go->run(nullptr);
    go->run(nullptr);
    EXPECT_TRUE(run("if (went !== 2) throw went;"));

    EXPECT_EQ(description->getScript("broken"), nullptr);
    EXPECT_EQ(description->getScript("missing"), nullptr);
    // The broken script reports one line; the missing name reports nothing.
    const std::vector<std::string>& lines = console.delivered();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("skin.xml@broken(1): Error 5: 'SyntaxError' ", 0), 0u) << lines[0];

    // Reading an undeclared global throws, so a failed run shows that onLoad has not run yet.
    EXPECT_FALSE(run("loaded"));
    description->runOnLoad();
    EXPECT_TRUE(run("if (loaded !== 1) throw 1;"));
    description->releaseRef();
}

} // namespace

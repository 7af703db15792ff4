#pragma once
// What the filter editor tests share: the standard attributes, the value
// notices delivered as the idle pass would, and a dependent that logs the
// change codes an editor signals.

#include "attributes/attributetesting.h"

#include "media/filters/filtereditcontroller.h"

#include "base/notify/fdependencies.h"
#include "base/object/fclass.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"

#include <string>
#include <vector>

namespace FilterTesting
{

// Hears an object's change codes; holds it meanwhile.
class ChangeLog : public CmObject
{
public:
    explicit ChangeLog(CmObject* subject) : subject(subject)
    {
        subject->retain();
        subject->addDependent(this);
    }
    ~ChangeLog() override
    {
        subject->removeDependent(this);
        subject->releaseRef();
    }
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;
    void update(CmObject* sender, int32 code) override
    {
        if (sender == subject) codes.push_back(code);
    }

    CmObject* subject;
    std::vector<int32> codes;
};

// The deferred notices of the values, as the idle cycle delivers them.
inline void deliverNotices()
{
    FDependencies::instance()->flushDeferred();
}

inline std::string text(UValue* value)
{
    if (!value) return "<none>";
    Veltraxon::String out;
    value->toString(out);
    out.toMultiByte();
    return out.text8();
}

inline bool isRegistered(const char* className)
{
    return FClassRegistry::instance()->find(className) != nullptr;
}

// The sub-editors as "name:class", in order.
inline std::vector<std::string> subEditors(WzMedia::FilterEditController& editor)
{
    std::vector<std::string> out;
    for (int32 i = 0; i < editor.countSubEditors(); ++i)
        out.push_back(editor.getSubEditorName(i) + ":" + editor.getSubEditor(i)->className());
    return out;
}

// The filter panel's own part of a browser window, as a test template: the
// method menu, the reset button and the row container.
constexpr const char* kPanelTemplate = "FilterPanelTest";
constexpr const char* kPanelTemplateSize = "size='0,0,440,200'";
constexpr const char* kPanelTemplateBody = R"(<optmenu name="filterMethod" size="2,2,150,18"/>
<switch name="resetFilter" title="Reset" style="push" size="160,2,60,18"/>
<view name="extendedView" size="0,24,440,176" attach="left|right|top"/>)";

template <class T>
T* make(const char* className)
{
    CmObject* made = FClassRegistry::instance()->createInstance(className);
    EXPECT_NE(made, nullptr) << className;
    return static_cast<T*>(made);
}

class FilterEditorTest : public AttributeTesting::StandardRegistry
{
protected:
    void TearDown() override
    {
        deliverNotices();
        StandardRegistry::TearDown();
    }
};

} // namespace FilterTesting

#pragma once
// Recording doubles of the toolkit classes that have not landed yet. The
// construction table makes those classes through class makers found by
// name; a test installs RecordedClasses for the names it builds, and every
// such element then becomes a RecordedView holding the class name and the
// arguments the builder passed, with the frame and the bound value. The
// double answers isA for its recorded class too, so that the builder's
// class tests (a radio group keeps its children) see it as that class.
//
// Nothing here may reach production code: the program makes no view for
// those elements until the classes exist.

#include "base/object/cmobject.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/views/uview.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace GuiTesting
{

class RecordedView : public UView
{
public:
    explicit RecordedView(const UIClassArguments& arguments);

    const char* className() const override { return recordedClass.c_str(); }
    bool isTypeOf(const char* name) const override { return name && recordedClass == name; }
    bool isA(const char* name) const override { return (name && recordedClass == name) || UView::isA(name); }
    CmObject* clone() const override { return nullptr; }

    const std::string& getRecordedClass() const { return recordedClass; }
    const UIClassArguments& getArguments() const { return arguments; }
    UValue* getValue() const { return arguments.value; }

private:
    std::string recordedClass;
    UIClassArguments arguments;
};

// Installs the recording maker for the class names while it lives, and
// puts back what was installed before.
class RecordedClasses
{
public:
    // Every stand-in class of the construction table.
    RecordedClasses();
    explicit RecordedClasses(std::initializer_list<const char*> names);
    ~RecordedClasses();
    RecordedClasses(const RecordedClasses&) = delete;
    RecordedClasses& operator=(const RecordedClasses&) = delete;

    // Every class the construction table makes through class makers.
    static const std::vector<const char*>& standInClasses();

private:
    void install(const char* name);
    std::vector<std::pair<std::string, UIConstructionTable::ClassMaker>> saved;
};

// The view as its recording double, or null when it is none.
inline RecordedView* recorded(UView* view)
{
    return view ? dynamic_cast<RecordedView*>(view) : nullptr;
}

} // namespace GuiTesting

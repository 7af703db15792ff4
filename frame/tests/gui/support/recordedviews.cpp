/*
 * Makes recording views in place of toolkit classes by swapping the makers in the construction
 * table. The constructor of RecordedClasses saves each maker it replaces, and the destructor
 * restores them.
 */
#include "recordedviews.h"

namespace GuiTesting
{

namespace
{

UView* makeRecorded(const UIClassArguments& arguments)
{
    return new RecordedView(arguments);
}

} // namespace

RecordedView::RecordedView(const UIClassArguments& given)
    : UView(given.rect, given.title.isEmpty() ? nullptr : Veltraxon::String(given.title).text16()),
      recordedClass(given.className ? given.className : ""), arguments(given)
{
    // The copied arguments still point to the caller's class name; this makes them point to the
    // string the view owns.
    arguments.className = recordedClass.c_str();
}

RecordedClasses::RecordedClasses()
{
    for (const char* name : standInClasses())
        install(name);
}

RecordedClasses::RecordedClasses(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        install(name);
}

void RecordedClasses::install(const char* name)
{
    saved.emplace_back(name, UIConstructionTable::setClassMaker(name, &makeRecorded));
}

RecordedClasses::~RecordedClasses()
{
    // Goes backwards so that a name installed twice ends with its first saved maker, not with
    // makeRecorded.
    for (auto entry = saved.rbegin(); entry != saved.rend(); ++entry)
        UIConstructionTable::setClassMaker(entry->first.c_str(), entry->second);
}

const std::vector<const char*>& RecordedClasses::standInClasses()
{
    static const std::vector<const char*> names = {"UAlignView",       "UAlternateView", "URationalValueBox",
                                                   "UUpDownBox",       "UOptionToggle",  "UGraphicsView",
                                                   "UPathSelectorView"};
    return names;
}

} // namespace GuiTesting

#pragma once
// Small helpers of the editor controllers.
//
// MContextListValue: the value behind an editor's popup of edited parts; its
// number is the index of a context in an edit unit controller's list, its
// text the name of that context's part.
//
// MConstructorEventFilter: whether an editor constructor can open an event
// in a time view: the constructor edits the event, the view has a context for
// it whose edit methods take it, and that context's track is not locked.
//
// MTimeEditorActionFilter: makes an editor's undo history list only the
// actions that concern the editor: those whose commands changed one of its
// contexts' nodes or owners, the content of an event in such a node, or the
// tempo track.

#include "base/actions/gaction.h"
#include "base/values/uvalue.h"
#include "model/events/meventfilter.h"

class CmLinkedList;
class MEditorConstructor;
class MTimeEditController;
class MTimeView;

class MContextListValue : public UIntValue
{
    CM_DECLARE_CLASS_IDENTITY(MContextListValue, UIntValue)

    // Not held: the list belongs to the edit unit controller that made the
    // value and outlives it.
    explicit MContextListValue(const CmLinkedList* list);
    MContextListValue(const MContextListValue& other) = default;
    CmObject* clone() const override { return new MContextListValue(*this); }

    // The list's count minus 1; 0 without a list.
    int32 getMax() const override;
    // The name of the owner event of the context at the value's index; the
    // text stays as it is when there is nothing to name.
    void toString(Veltraxon::String& out) const override;

    const CmLinkedList* getList() const { return list; }
    // The list's owner goes: the value names nothing from now on.
    void detach() { list = nullptr; }

private:
    const CmLinkedList* list;
};

class MTimeEditorActionFilter : public GActionIdentifier
{
public:
    // Not held: the filtered history lives inside the controller.
    explicit MTimeEditorActionFilter(MTimeEditController* controller) : controller(controller) {}

    bool matches(GAction* action) override { return accepts(action); }
    bool accepts(GAction* action);

private:
    bool acceptsOne(GAction* action);
    MTimeEditController* controller;
};

class MConstructorEventFilter : public MEventFilter
{
public:
    // Neither is held: the filter lives for one search.
    MConstructorEventFilter(MEditorConstructor* constructor, MTimeView* view)
        : constructor(constructor), view(view)
    {
    }

    bool accepts(MEvent* event) override;

private:
    MEditorConstructor* constructor;
    MTimeView* view;
};

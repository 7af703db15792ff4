#pragma once
// Undoable one-element edits of a linked list: remove, insert at an index,
// append, and move before another element. Each announces the list changed
// (message 1) after doing and after undoing, so that every view of the list
// and the play-order engine follow.
//
// The list is not retained: it outlives the command in the undo history.
// When the list owns its elements (mode 1), the element is held by exactly
// one of the two: the list while it is in it, the command while it is out,
// and the command gives its reference back when it goes. Elements are found
// by identity: two chain items of the same range and repeats are equal, and
// must not stand for each other. An insert the list refuses fails, so that
// no history records it.

#include "base/containers/cmlinkedlist.h"
#include "model/commands/mcommand.h"

#include <cstring>

template <class List>
class MTemplateListCommandBase : public MCommand
{
public:
    MTemplateListCommandBase(List* list, CmObject* element)
        : list(list), owns(list && list->ownership == 1), element(element)
    {
    }
    MTemplateListCommandBase(const MTemplateListCommandBase&) = delete;
    MTemplateListCommandBase& operator=(const MTemplateListCommandBase&) = delete;
    ~MTemplateListCommandBase() override
    {
        if (held && element) element->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }

    CmObject* getElement() const { return element; }

protected:
    // The element's index by identity; -1 when it is not in the list.
    int32 indexOfElement() const
    {
        for (int32 i = 0; list && i < list->count(); ++i)
            if (list->at(i) == element) return i;
        return -1;
    }
    // Takes the very element out; the command keeps it alive when the list owns it.
    bool takeOut()
    {
        if (!list || indexOfElement() < 0) return false;
        if (owns) element->addRef();
        list->unlink(element);
        held = owns;
        return true;
    }
    // Puts it in at an index, appending beyond the end; the list takes the
    // command's reference over when it owns its elements.
    bool putIn(int32 index)
    {
        if (!list || !element) return false;
        const bool added =
            index >= 0 && index < list->count() ? list->insertAt(index, element) : list->append(element);
        if (added) held = false;
        return added;
    }
    void refuse()
    {
        clearFlags(kCommandUndoable);
        setFlags(kCommandFailed);
    }
    void announce()
    {
        if (list) list->changed(1);
    }

    List* list;
    bool owns;
    CmObject* element;
    // The command holds a reference of its own to the element.
    bool held = false;
};

template <class List>
class MTemplateListRemoveCommand : public MTemplateListCommandBase<List>
{
    using Base = MTemplateListCommandBase<List>;

public:
    MTemplateListRemoveCommand(List* list, CmObject* element) : Base(list, element) {}

    const char* className() const override { return "MTemplateListRemoveCommand"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "MTemplateListRemoveCommand") == 0;
    }
    bool isA(const char* name) const override { return isTypeOf(name) || MCommand::isA(name); }

    void doIt() override
    {
        index = Base::indexOfElement();
        if (!Base::takeOut()) return Base::refuse();
        Base::announce();
    }
    void undoIt() override
    {
        if (Base::indexOfElement() >= 0) return; // never taken out
        Base::putIn(index);
        Base::announce();
    }
    void redoIt() override { doIt(); }

    int32 getIndex() const { return index; }

private:
    int32 index = -1;
};

template <class List>
class MTemplateListInsertCommand : public MTemplateListCommandBase<List>
{
    using Base = MTemplateListCommandBase<List>;

public:
    // The command takes over the caller's reference of the element.
    MTemplateListInsertCommand(List* list, CmObject* element, int32 index) : Base(list, element), index(index)
    {
        Base::held = Base::owns;
    }

    const char* className() const override { return "MTemplateListInsertCommand"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "MTemplateListInsertCommand") == 0;
    }
    bool isA(const char* name) const override { return isTypeOf(name) || MCommand::isA(name); }

    void doIt() override
    {
        // 0 is the head, the count the tail; beyond that the list refuses.
        const bool inRange = Base::list && index >= 0 && index <= Base::list->count();
        if (!inRange || !Base::putIn(index)) return Base::refuse();
        Base::announce();
    }
    void undoIt() override
    {
        if (!Base::takeOut()) return;
        Base::announce();
    }
    void redoIt() override { doIt(); }

private:
    int32 index;
};

template <class List>
class MTemplateListAppendCommand : public MTemplateListCommandBase<List>
{
    using Base = MTemplateListCommandBase<List>;

public:
    // The command takes over the caller's reference of the element.
    MTemplateListAppendCommand(List* list, CmObject* element) : Base(list, element)
    {
        Base::held = Base::owns;
    }

    const char* className() const override { return "MTemplateListAppendCommand"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "MTemplateListAppendCommand") == 0;
    }
    bool isA(const char* name) const override { return isTypeOf(name) || MCommand::isA(name); }

    void doIt() override
    {
        if (!Base::putIn(-1)) return Base::refuse();
        Base::announce();
    }
    void undoIt() override
    {
        if (!Base::takeOut()) return;
        Base::announce();
    }
    void redoIt() override { doIt(); }
};

// Moves an element before another one of the list (to the end without one).
// Do and undo are one swap: the element that followed it becomes the place
// the next run moves it back before.
template <class List>
class MTemplateListMoveBeforeCommand : public MTemplateListCommandBase<List>
{
    using Base = MTemplateListCommandBase<List>;

public:
    MTemplateListMoveBeforeCommand(List* list, CmObject* element, CmObject* before)
        : Base(list, element), before(before)
    {
    }

    const char* className() const override { return "MTemplateListMoveBeforeCommand"; }
    bool isTypeOf(const char* name) const override
    {
        return name && std::strcmp(name, "MTemplateListMoveBeforeCommand") == 0;
    }
    bool isA(const char* name) const override { return isTypeOf(name) || MCommand::isA(name); }

    void doIt() override
    {
        const int32 at = Base::indexOfElement();
        if (at < 0 || before == Base::element) return Base::refuse();
        CmObject* follower = Base::list->at(at + 1);
        Base::takeOut();
        int32 target = -1;
        for (int32 i = 0; before && i < Base::list->count(); ++i)
            if (Base::list->at(i) == before) target = i;
        Base::putIn(target);
        before = follower;
        Base::announce();
    }
    void undoIt() override { doIt(); }
    void redoIt() override { doIt(); }

private:
    CmObject* before;
};

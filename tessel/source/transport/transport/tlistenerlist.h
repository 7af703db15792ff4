#pragma once
// TListenerList, the list of plain listener pointers behind the transport's
// broadcasts. It takes no references and accepts duplicates; a removal takes
// out the first entry of the pointer.
//
// A broadcast may reach a listener that adds or removes listeners, itself
// included. The walk therefore ends at the entry that was last when it began
// (listeners added meanwhile hear from the next broadcast on), and a removal
// during a walk only clears the entry: cleared entries are skipped and their
// nodes freed when the outermost walk ends. The list itself is not locked;
// its owner holds its lock around every call.

#include "base/containers/cmtlinkedlist.h"

template <class T>
class TListenerList
{
public:
    TListenerList() = default;
    // The live entries of `other`, in order.
    TListenerList(const TListenerList& other) { copyFrom(other); }
    TListenerList& operator=(const TListenerList& other)
    {
        if (&other != this)
        {
            list.removeAll();
            copyFrom(other);
        }
        return *this;
    }

    // False for null.
    bool add(T* listener) { return listener && list.add(listener); }

    // Takes out the first entry of the pointer; false when there is none.
    bool remove(T* listener)
    {
        if (!listener) return false;
        int32 index = 0;
        for (auto* node = list.getHead(); node; node = node->next, ++index)
        {
            if (node->value != listener) continue;
            if (walks > 0)
            {
                node->value = nullptr;
                cleared = true;
                return true;
            }
            return list.removeAt(index);
        }
        return false;
    }

    // Calls `call(listener)` for every entry present when the walk began
    // and not removed since.
    template <class Call>
    void forEach(Call call)
    {
        WalkScope scope(*this);
        auto* last = list.getTail();
        for (auto* node = list.getHead(); node; node = node->next)
        {
            if (node->value) call(node->value);
            if (node == last) break;
        }
    }

    int32 count() const
    {
        int32 live = 0;
        for (auto* node = list.getHead(); node; node = node->next)
            if (node->value) ++live;
        return live;
    }

private:
    struct WalkScope
    {
        explicit WalkScope(TListenerList& owner) : owner(owner) { ++owner.walks; }
        ~WalkScope()
        {
            if (--owner.walks == 0 && owner.cleared) owner.purge();
        }
        TListenerList& owner;
    };

    void purge()
    {
        cleared = false;
        while (list.remove(nullptr))
        {
        }
    }

    void copyFrom(const TListenerList& other)
    {
        for (auto* node = other.list.getHead(); node; node = node->next)
            if (node->value) list.add(node->value);
    }

    CmTLinkedList<T*> list;
    int32 walks = 0;
    bool cleared = false;
};

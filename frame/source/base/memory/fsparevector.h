#pragma once
// A per-thread spare block for a growing list: an archive that fills a long
// list and lets it go hands the block, emptied, to the next archive on the
// same thread. Growing a long list again in fresh pages (copies and page
// faults) costs more than the work that fills it.

#include <cstddef>
#include <vector>

template <class T>
class FSpareVector
{
public:
    // Gives `list` this thread's kept block when it is larger than its own.
    static void take(std::vector<T>& list)
    {
        std::vector<T>& kept = spare();
        if (kept.capacity() <= list.capacity()) return;
        list.clear();
        list.swap(kept);
    }

    // Empties `list` and keeps its block for the next taker on this thread,
    // when it is larger than the block kept and holds at most `largest` entries.
    static void keep(std::vector<T>& list, size_t largest)
    {
        list.clear();
        std::vector<T>& kept = spare();
        if (list.capacity() <= largest && list.capacity() > kept.capacity()) list.swap(kept);
    }

private:
    static std::vector<T>& spare()
    {
        thread_local std::vector<T> kept;
        return kept;
    }
};

#pragma once
// FLock: the recursive mutex that guards almost every shared structure.
// FGuard holds an FLock for the lifetime of a scope.

#include <mutex>

class FLock
{
public:
    // The name only helps when reading code; it is not kept.
    explicit FLock(const char* name = nullptr);
    ~FLock();

    FLock(const FLock&) = delete;
    FLock& operator=(const FLock&) = delete;

    // The thread that holds the lock may lock it again and must unlock it as often.
    void lock();
    void unlock();
    // True when the lock was taken without waiting.
    bool tryLock();

private:
    std::recursive_mutex mutex;
};

class FGuard
{
public:
    explicit FGuard(FLock& lock);
    ~FGuard();

    FGuard(const FGuard&) = delete;
    FGuard& operator=(const FGuard&) = delete;

private:
    FLock& lock;
};

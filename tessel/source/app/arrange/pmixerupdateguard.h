#pragma once
// Holds back the mixer's processing updates while the application changes many
// tracks at once: the engine is suspended for the guard's life and resumed
// once, later, by the mixer's idle pass. Guards nest: one made while updates
// were already held leaves them held.

class PMixerUpdateGuard
{
public:
    PMixerUpdateGuard();
    ~PMixerUpdateGuard();
    PMixerUpdateGuard(const PMixerUpdateGuard&) = delete;
    PMixerUpdateGuard& operator=(const PMixerUpdateGuard&) = delete;

private:
    bool wasClear = true;
};

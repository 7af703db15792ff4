#pragma once
// Holds back the mixer's IO updates while the application changes many tracks
// at once (a forced update still runs): the one that was asked for runs when
// the guard goes, and the engine, suspended for the guard's life, is resumed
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

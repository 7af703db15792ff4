#pragma once
// TEternalToProjectTransformer, the one global time transformer through which
// every mapping of running time to project time goes. It delegates to an
// active inner transformer (the cycle transformer, or a play-order engine
// while the play order is active) and, without one, applies its own constant
// offset (running time minus position at the last re-base).
//
// Mappings read under the read lock; re-bases and replacements take the write
// lock. setActive takes the global transport's listener lock first, so that
// no broadcast sees a half-installed transformer. The forwarders hold no lock
// while they call out: they take a reference on the active transformer under
// the read lock and call it afterwards, so a replacement never frees a
// transformer in use and a transformer may re-enter the global one.

#include "base/object/cmobject.h"
#include "base/threads/frwlock.h"
#include "transport/time/ttime.h"
#include "transport/transformer/ieternaltransformer.h"

class TEternalToProjectTransformer : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(TEternalToProjectTransformer, CmObject)

    TEternalToProjectTransformer() = default;
    // The same transformers (with references of its own) and offset.
    TEternalToProjectTransformer(const TEternalToProjectTransformer& other);
    TEternalToProjectTransformer& operator=(const TEternalToProjectTransformer&) = delete;
    ~TEternalToProjectTransformer() override;

    // The global transformer, made on first use and destroyed at exit.
    static TEternalToProjectTransformer& instance();

    // The transformer restored when the active one is removed (null clears it).
    void setDefault(IEternalTransformer* transformer);
    // Installs `transformer`, or the default when null, resetting it with
    // force; announces change 1 when a transformer was given.
    void setActive(IEternalTransformer* transformer);
    // Resets the active transformer, or takes the transport's running time
    // minus its position as the offset.
    void rebase(bool force);

    // The active transformer's change count; -1 without one.
    int32 getChangeCount();
    // True, storing the count in `last`, when it differs from `last`.
    bool hasChanged(int32& last);
    // Ends closer than 5e-6 s (1 sample in the samples domain) make no interval.
    static bool isValidInterval(double from, double to, const TTimeDomain& domain);
    // False for an invalid interval.
    bool getSlices(double from, double to, const TTimeDomain& domain, TProjectSlices& slices);
    double toProjectTime(double time, const TTimeDomain& domain);
    // A start flag at another place than the position.
    static bool isSliceJump(const TProjectSlice& slice, double position);

    // Forwarded to the active transformer; without one they do nothing and
    // answer 0.0, -1.0 and false.
    void locateTo(TTime& time);
    void boundaryReached();
    double getStartTime(const TTimeDomain& domain);
    double getEndTime(const TTimeDomain& domain);
    void cursorMoved(TTime& time);
    bool advance();

    // The active transformer with a reference for the caller, or null.
    IEternalTransformer* getActive();
    IEternalTransformer* getDefault();

private:
    static void exchange(IEternalTransformer*& slot, IEternalTransformer* transformer);
    // The transport's running time minus its position, in seconds.
    static double transportOffset();

    IEternalTransformer* active = nullptr;
    IEternalTransformer* fallback = nullptr;
    TTime offset;
    FRwLock lock{"EtTransformerLock"};
};

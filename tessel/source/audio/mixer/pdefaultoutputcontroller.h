#pragma once
// PDefaultOutputController stands for the main output of the mixer: views and
// remote controls bind to it rather than to one output channel. Everything is
// passed on to the mixer's first output channel; the values it hands out are
// proxies of that channel's values, re-linked when the outputs change, so a
// control keeps working when the first output channel is replaced.
//
// One instance serves the program (`getInstance`); GUI thread only.

#include "base/values/uvalueproxy.h"
#include "gui/values/fcontroller.h"

class QEBChannel;
class QEBMixerDevice;
class UValueContainer;

// An alias of output channel 0's value of its name (the linked value): it
// follows and drives it with a tag and controller of its own. Unlinked it
// keeps a number of its own: the last one it followed.
class PDefaultOutputProxyValue : public UAliasValue
{
    CM_DECLARE_CLASS_NO_RECORD(PDefaultOutputProxyValue, UAliasValue)

    PDefaultOutputProxyValue();
    // A copy is not linked; it keeps the number the original shows.
    PDefaultOutputProxyValue(const PDefaultOutputProxyValue& other);
    ~PDefaultOutputProxyValue() override;

    // Null unlinks. Dependents hear a change notice when the link changes.
    void link(UValue* value);
    // Drops the link to a value that is about to go, without taking over its
    // number: the proxy keeps its own.
    void forget();
    UValue* getLinked() const { return getTarget(); }

    // Unlinked, the proxy's own number.
    void setValue(int32 number) override;
    int32 getValue() const override;
    int32 getMin() const override;
    int32 getMax() const override;
    bool isEnabled() const override;
    void editValue(int32 number) override;
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
    void increment() override;
    void decrement() override;

private:
    // The number kept while unlinked; it tells nobody.
    UIntValue own;
};

class PDefaultOutputController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PDefaultOutputController, FController)

public:
    // Listens to `mixer` (may be null).
    explicit PDefaultOutputController(QEBMixerDevice* mixer);
    // Copies the proxies, linked to the same mixer's output channel 0.
    PDefaultOutputController(const PDefaultOutputController& other);
    PDefaultOutputController& operator=(const PDefaultOutputController&) = delete;
    ~PDefaultOutputController() override;
    CmObject* clone() const override { return new PDefaultOutputController(*this); }

    // The program's controller, made on first use for the current mixer
    // device (one made before any mixer serves the first that comes);
    // `releaseInstance` gives it up when the mixer goes.
    static PDefaultOutputController* getInstance();
    static void releaseInstance();
    // The mixer device going away: every controller serving it lets go of its
    // channels and stops listening, and the program's one is released.
    static void mixerDestroyed(QEBMixerDevice* mixer);

    // ----- IController, in slot order, each passed to output channel 0 -----
    tresult handleMessage(FMessage* message) override;
    // The same proxy for a name every time; null, and no proxy made, when
    // output channel 0 has no such value (or there is none).
    UValue* getValue(const char8* path) override;
    bool hasProperty(const char8* name) override;
    CmObject* queryValue(const char8* name) override;
    UView* createSubView(FViewNode* node) override;
    // Answers `view` without an output channel.
    UView* verifyView(UView* view, FViewNode* node) override;
    void reservedControllerSlot() override;

    // 9999 and 108 of the mixer re-link every proxy (unlink them when there
    // is no output channel left); 2 and 3 unlink them and end listening.
    void update(CmObject* sender, int32 code) override;

    QEBMixerDevice* getMixer() const { return mixer; }
    int32 countProxies() const;

private:
    QEBChannel* outputZero() const;
    // Output channel 0's controller interface, or null.
    IController* target() const;
    // Listens to the channel whose values the proxies follow (null: none).
    void follow(CmObject* channel);
    void relinkAll();
    void unlinkAll();
    void forgetAll();
    void stopListening();
    // Listens to `served` and links the proxies to its output channel 0.
    void attach(QEBMixerDevice* served);

    QEBMixerDevice* mixer = nullptr;
    CmObject* followedChannel = nullptr;
    UValueContainer* values = nullptr;
};

#pragma once
// PMidiRemote, the remote device that talks MIDI: one MIDI input port and one
// MIDI output port, the system ports they were last connected to remembered
// in the device's preference group, and the global transport followed.
//
// Events arrive on the input's delivery thread and are only queued there
// (one reference and one locked append each); the remote interprets them on
// the GUI thread in its "Idle" handling, which empties the queue in one step
// into a private list before calling `handleMidiEvent`, so that no handler
// runs under the queue's lock and events that arrive meanwhile wait for the
// next pass. Abstract: a subclass says what an event means.

#include "midi/imidieventreceiver.h"
#include "midi/pmidiportchooser.h"
#include "remote/premote.h"
#include "transport/transport/itransport.h"

#include <atomic>
#include <deque>
#include <mutex>

class PMidiEvent;
class PMidiInput;
class PMidiOutput;
class PPort;
class UView;

class PMidiRemote : public PRemote, public IMidiEventReceiver, public ITransport, public PMidiPortChooser
{
    CM_DECLARE_ABSTRACT_CLASS(PMidiRemote, PRemote)

    static constexpr const char8* kNotConnected = "Not Connected";

    explicit PMidiRemote(const char8* name = nullptr);
    PMidiRemote(const PMidiRemote& other) = delete;
    PMidiRemote& operator=(const PMidiRemote&) = delete;
    // Releases what is still queued; does not deactivate.
    ~PMidiRemote() override;

    // A copy would share the ports and the queue: none is offered.
    CmObject* clone() const override { return nullptr; }
    // The device's reaction to its own values is switched off.
    void update(CmObject* /*sender*/, int32 /*code*/) override {}
    // "Idle", "ReleaseLocks" and "ResetAll"; the rest as a device.
    bool notify(FMessage& message) override;
    // Kind 100: the setup pages stacked, the MIDI port selection above the
    // command page of the remote's buttons (when it has any).
    CmObject* createView(int32 kind, int32 flags) override;
    bool activatePorts() override;
    bool deactivatePorts() override;
    // The device's connect, and on success the connection remembered and
    // "ResetAll" posted.
    tresult connect(Veltraxon::FUnknown* other) override;

    // The input's delivery thread: 1 only when the remote keeps its input for
    // itself and that input is not the studio's merged input.
    int32 onMidiEvent(std::intptr_t context, PMidiEvent* event) override;

    // ----- Own virtual operations, in slot order -----
    virtual bool receive(std::intptr_t context, PMidiEvent* event);
    virtual void handleMidiEvent(PMidiEvent* event) = 0;
    virtual void releaseLocks() {}

    // ----- ITransport: a stop posts "ReleaseLocks" -----
    bool start() override { return true; }
    bool stop() override;
    bool locate(const TTime& /*position*/) override { return true; }
    bool setLocators(const TTime& /*left*/, const TTime& /*right*/) override { return true; }

    // The port selection of the setup pages (a `PMidiSetupView` on this
    // remote); without `retain` it holds no reference, for windows that the
    // remote closes itself when it goes.
    UView* createPortView(bool retain = true);
    // The stored system port of a direction.
    std::pair<std::string, std::string> getPortChoice(bool input) const override;
    // Stores the choice as a connection does and connects to that system
    // port; empty texts disconnect the direction. "ResetAll" is posted.
    void choosePort(bool input, const char8* device, const char8* port) override;

    bool connectInput(PPort* port);
    bool connectOutput(PPort* port);
    void updateMergedFlag();
    bool isInputMerged() const { return inputIsMerged.load(); }
    void setConsumeInput(bool state) { consumeInput.store(state); }

    void sendMidi(uint8 status, uint8 data1, uint8 data2);
    void sendController(uint8 channel, uint8 controller, uint8 value);
    // Up to and including the end-of-exclusive byte, within `size`.
    void sendSysex(const uint8* bytes, int32 size);

    PMidiInput* getMidiInput() const { return input; }
    PMidiOutput* getMidiOutput() const { return output; }
    int32 countQueuedEvents();

protected:
    // Every queued event through handleMidiEvent, oldest first.
    void handleQueuedEvents();
    // Posts the message to this remote; with `unique` a waiting one of the
    // same name makes it go.
    void post(const char8* name, bool unique);
    // The MIDI remote's own activation and deactivation (restart uses them
    // past the overrides of subclasses).
    bool activateMidiPorts();
    bool deactivateMidiPorts();

private:
    void releaseQueue();
    void reconnect(bool inputSide);

    std::mutex queueLock;
    std::deque<PMidiEvent*> eventQueue;
    std::atomic<bool> accepting{false};
    std::atomic<bool> consumeInput{false};
    std::atomic<bool> inputIsMerged{false};
    PMidiInput* input = nullptr;
    PMidiOutput* output = nullptr;
};

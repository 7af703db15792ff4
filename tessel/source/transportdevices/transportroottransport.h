#pragma once
// What the project root asks of the transport, answered by the transport
// device: the project's length bounds the device's time displays, and the
// active project's markers are the device's marker source. The device's
// start-up installs it into the model's seam; the model never sees the device.

#include "model/root/mroottransport.h"

#include <memory>

class MRootMarkerSource;

class TransportRootTransport final : public MRootTransport
{
public:
    TransportRootTransport();
    ~TransportRootTransport() override;

    // The one the start-up installs.
    static TransportRootTransport& instance();

    bool isRecording() override;
    double getPosition() override;
    void refreshLocators() override {}
    void setProjectLength(double seconds) override;
    void relocate() override;
    void projectActivated(MRoot* root) override;
    void projectDeactivated(MRoot* root) override;

    MRootMarkerSource* getMarkerSource() const { return markers.get(); }

private:
    std::unique_ptr<MRootMarkerSource> markers;
};

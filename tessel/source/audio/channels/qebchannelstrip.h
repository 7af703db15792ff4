#pragma once
// The audio channel's strip in the mixer window. Its controls are built from
// a named template of the GUI description, rebuilt whenever the channel's
// input/output arrangement changes (the channel's "ioChanged" value) so that
// the strip shows the controls the new arrangement needs. That change is
// often sent from inside one of the strip's own controls (a routing menu), so
// the rebuild waits for the next idle pass instead of destroying the control
// while its handler still runs.

#include "model/devices/channels/pchannelstrip.h"

#include <string>

class QEBChannel;

class QEBChannelStrip : public PChannelStrip
{
    CM_DECLARE_CLASS_IDENTITY(QEBChannelStrip, PChannelStrip)

    static constexpr const char8* kDefaultTemplate = "QEBChannelStrip";
    // Change messages of the channel's "ioChanged" value; the channel going
    // away sends the second too.
    static constexpr int32 kIOChangedMessage = 1;
    static constexpr int32 kValueGoneMessage = 2;
    // Posted to the strip itself; delivered in the idle pass.
    static constexpr const char8* kRebuildMessage = "QEBChannelStrip rebuild";

    // Null or empty template names the default template.
    explicit QEBChannelStrip(QEBChannel* channel = nullptr, const char8* templateName = nullptr);
    QEBChannelStrip(const QEBChannelStrip&) = delete;
    QEBChannelStrip& operator=(const QEBChannelStrip&) = delete;
    ~QEBChannelStrip() override;

    // Follows the new channel's "ioChanged" value and rebuilds; the same
    // channel again changes nothing, and null empties nothing (the strip
    // keeps its views until it gets another channel).
    void setChannel(PDeviceNode* node) override;
    const char8* getTemplateName() const { return templateName.c_str(); }

    // Replaces the strip's views by a fresh build of its template, keeping the
    // strip's top-left corner and taking the template's size. Without such a
    // template the strip keeps its views and frame.
    void rebuildFromTemplate();

    // A channel going away first leaves the strip without a channel.
    void update(CmObject* sender, int32 code) override;
    bool notify(FMessage& message) override;
    // Whether a rebuild waits for the idle pass.
    bool isRebuildPending() const { return rebuildPending; }

private:
    void detachFromValue();
    void postRebuild();
    void cancelRebuild();

    CmObject* ioChanged = nullptr; // the channel's value the strip depends on
    CmObject* followedChannel = nullptr; // its channel, heard for its going away
    std::string templateName;
    bool rebuildPending = false;
};

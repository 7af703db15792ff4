// Copy and paste of a span of a container's events.

#include "model/editing/meditmethods.h"

MTransferTrack* MEditMethods::createTransfer(MContext* /*context*/, double /*start*/, double /*length*/,
                                             int32 /*flags*/, int32 /*depthMode*/,
                                             MTransferGroupMap* /*groupMap*/)
{
    return nullptr;
}

bool MEditMethods::insertTransfer(MCommandPreparer* /*preparer*/, MContext* /*context*/, CmObject* /*transfer*/,
                                  const MTimeRangePair& /*range*/, int32 /*flags*/, int32 /*depthMode*/,
                                  MTransferGroupMap* /*groupMap*/)
{
    return false;
}

MTransferTrack* MAudioEditMethods::createTransfer(MContext* /*context*/, double /*start*/, double /*length*/,
                                                  int32 /*flags*/, int32 /*depthMode*/,
                                                  MTransferGroupMap* /*groupMap*/)
{
    return nullptr;
}

MTransferTrack* MAutomationTrackEditMethods::createTransfer(MContext* /*context*/, double /*start*/,
                                                            double /*length*/, int32 /*flags*/,
                                                            int32 /*depthMode*/, MTransferGroupMap* /*groupMap*/)
{
    return nullptr;
}

bool MAutomationTrackEditMethods::insertTransfer(MCommandPreparer* /*preparer*/, MContext* /*context*/,
                                                 CmObject* /*transfer*/, const MTimeRangePair& /*range*/,
                                                 int32 /*flags*/, int32 /*depthMode*/,
                                                 MTransferGroupMap* /*groupMap*/)
{
    return false;
}

MTransferTrack* MTempoTrackEditMethods::createTransfer(MContext* /*context*/, double /*start*/, double /*length*/,
                                                       int32 /*flags*/, int32 /*depthMode*/,
                                                       MTransferGroupMap* /*groupMap*/)
{
    return nullptr;
}

bool MTempoTrackEditMethods::insertTransfer(MCommandPreparer* /*preparer*/, MContext* /*context*/,
                                            CmObject* /*transfer*/, const MTimeRangePair& /*range*/,
                                            int32 /*flags*/, int32 /*depthMode*/, MTransferGroupMap* /*groupMap*/)
{
    return false;
}

MTransferTrack* MSignatureTrackEditMethods::createTransfer(MContext* /*context*/, double /*start*/,
                                                           double /*length*/, int32 /*flags*/,
                                                           int32 /*depthMode*/, MTransferGroupMap* /*groupMap*/)
{
    return nullptr;
}

bool MSignatureTrackEditMethods::insertTransfer(MCommandPreparer* /*preparer*/, MContext* /*context*/,
                                                CmObject* /*transfer*/, const MTimeRangePair& /*range*/,
                                                int32 /*flags*/, int32 /*depthMode*/,
                                                MTransferGroupMap* /*groupMap*/)
{
    return false;
}

bool MPlayRangeTrackEditMethods::insertTransfer(MCommandPreparer* /*preparer*/, MContext* /*context*/,
                                                CmObject* /*transfer*/, const MTimeRangePair& /*range*/,
                                                int32 /*flags*/, int32 /*depthMode*/,
                                                MTransferGroupMap* /*groupMap*/)
{
    return false;
}

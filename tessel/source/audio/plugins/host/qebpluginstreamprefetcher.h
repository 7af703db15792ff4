#pragma once
// The root's plug-in side of each block: it owns the context source whose
// template every plug-in operator copies. The root ticks it at the start of
// every block on the audio thread, which fills the template, and tells it the
// engine time once per preload pass, which refreshes the cached time
// segments from 3 s before to 3 s after the time once it has moved more than
// 1.5 s: the context is all a plug-in reads before its block.

#include "audio/plugins/host/qebprocesscontext.h"

#include <atomic>

class QebProcessRoot;

class QebPluginStreamPrefetcher
{
public:
    explicit QebPluginStreamPrefetcher(QebProcessRoot* root = nullptr)
    {
        feed.setRoot(root);
        context.setFeed(&feed);
    }
    QebPluginStreamPrefetcher(const QebPluginStreamPrefetcher&) = delete;
    QebPluginStreamPrefetcher& operator=(const QebPluginStreamPrefetcher&) = delete;

    void tick() QUIVRA_NONBLOCKING
    {
        ticks.fetch_add(1, std::memory_order_relaxed);
        context.fill();
    }
    void setEngineTime(double seconds)
    {
        engineTime = seconds;
        context.refresh(seconds);
    }

    int64 getTickCount() const { return ticks.load(std::memory_order_relaxed); }
    double getEngineTime() const { return engineTime; }
    QebContextSource& getContextSource() { return context; }

private:
    QebTransportContextFeed feed;
    QebContextSource context;
    std::atomic<int64> ticks{0};
    double engineTime = 0.0;
};

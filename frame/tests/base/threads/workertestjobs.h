/*
 * Lets a test hold a job inside its work and follow, from another thread, what happens to it.
 * TestJob writes the calls it gets to a JobLog as "what:id" and can wait on a TestLatch in its
 * first run; the test waits for the log entry, acts, then opens the latch. A job keeps a reference
 * to the log and a pointer to the latch, so both must outlive it.
 */
#pragma once
// Jobs and latches shared by the worker thread tests. Latches order threads;
// their time limit only turns a hang into a failure.

#include "base/threads/fworkerthread.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TestLatch
{
public:
    // There is no way to shut a latch again, so a wait that starts after open returns at once.
    void open()
    {
        std::lock_guard<std::mutex> guard(mutex);
        isOpen = true;
        condition.notify_all();
    }
    // False when the latch stayed shut for the guard time.
    bool wait()
    {
        std::unique_lock<std::mutex> guard(mutex);
        return condition.wait_for(guard, std::chrono::seconds(10), [&] { return isOpen; });
    }
    bool opened()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return isOpen;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool isOpen = false;
};

// What happened to which job, in order.
class JobLog
{
public:
    void add(const std::string& what, int id)
    {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(what + ":" + std::to_string(id));
        condition.notify_all();
    }
    std::vector<std::string> get()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return events;
    }
    int count(const std::string& what, int id)
    {
        std::lock_guard<std::mutex> guard(mutex);
        int n = 0;
        for (const auto& event : events)
            if (event == what + ":" + std::to_string(id)) ++n;
        return n;
    }
    // Waits until the event has been logged `times` times.
    bool waitFor(const std::string& what, int id, int times = 1)
    {
        // The whole list is counted again at each wake-up, so events logged before the call count
        // as well.
        std::unique_lock<std::mutex> guard(mutex);
        return condition.wait_for(guard, std::chrono::seconds(10),
                                  [&]
                                  {
                                      int n = 0;
                                      for (const auto& event : events)
                                          if (event == what + ":" + std::to_string(id)) ++n;
                                      return n >= times;
                                  });
    }
    std::vector<std::string> only(const std::string& what)
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<std::string> result;
        // The colon is part of the compared prefix: "work" finds "work:3" but would not find
        // "worker:3".
        for (const auto& event : events)
            if (event.compare(0, what.size() + 1, what + ":") == 0) result.push_back(event);
        return result;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    std::vector<std::string> events;
};

class TestJob : public FWorkClass
{
public:
    TestJob(JobLog& log, int id, TestLatch* holdFirstRun = nullptr) : log(log), id(id), hold(holdFirstRun) {}

    void work(uint32 argument) override
    {
        log.add("work", id);
        if (argument != 0) log.add("argument" + std::to_string(argument), id);
        // The run is counted even without a latch. A job that is cancelled and run again goes
        // straight through the second time.
        if (++runs == 1 && hold != nullptr) hold->wait();
        if (onWork) onWork();
    }
    void destroy() override
    {
        log.add("destroy", id);
        // Nothing may touch the job after this line, so the entry is logged first.
        delete this;
    }
    void cancel() override { log.add("cancel", id); }

    std::function<void()> onWork;

private:
    // Private, so that destroy is the one way to delete a job and each deletion shows in the log.
    ~TestJob() override = default;

    JobLog& log;
    int id;
    TestLatch* hold;
    int runs = 0;
};

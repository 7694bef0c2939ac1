/*
 * Keeps one process-wide queue of calls with increasing tickets, guarded by a mutex.
 * QueueSynchronize appends a call and then calls the wake-up outside the lock. CheckSynchronize,
 * on the main thread, takes calls off one at a time under the lock and runs each one unlocked. A
 * running call may therefore queue more calls, and other threads may remove waiting ones
 * meanwhile.
 */
#include "platform/core/MainThread.h"

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

struct TQueuedCall {
    TSyncTicket Ticket;
    std::function<void()> Call;
};

struct TMainQueue {
    std::mutex Lock;
    std::thread::id Main = std::this_thread::get_id();
    std::deque<TQueuedCall> Calls;
    // Tickets start at 1, so 0 is never issued.
    TSyncTicket Next = 1;
    std::function<void()> WakeUp;
    std::function<bool()> Step;  // main thread only
};

TMainQueue& Queue() {
    static TMainQueue queue;
    return queue;
}

// Started with the program, so the main thread is the one that runs the
// static initialisers.
const bool kMainThreadNoted = (Queue(), true);

// The wake-up is copied under the lock and called after the lock is released, so a wake-up that
// queues a call or replaces itself cannot deadlock on the non-recursive mutex.
void WakeMainThread() {
    std::function<void()> wakeUp;
    {
        std::lock_guard<std::mutex> guard(Queue().Lock);
        wakeUp = Queue().WakeUp;
    }
    if (wakeUp) wakeUp();
}

}  // namespace

bool IsMainThread() {
    std::lock_guard<std::mutex> guard(Queue().Lock);
    return std::this_thread::get_id() == Queue().Main;
}

void SetMainThreadToCurrent() {
    std::lock_guard<std::mutex> guard(Queue().Lock);
    Queue().Main = std::this_thread::get_id();
}

TSyncTicket QueueSynchronize(std::function<void()> call) {
    TSyncTicket ticket;
    {
        std::lock_guard<std::mutex> guard(Queue().Lock);
        ticket = Queue().Next++;
        Queue().Calls.push_back({ticket, std::move(call)});
    }
    WakeMainThread();
    return ticket;
}

bool RemoveSynchronize(TSyncTicket ticket) {
    std::lock_guard<std::mutex> guard(Queue().Lock);
    auto& calls = Queue().Calls;
    for (auto it = calls.begin(); it != calls.end(); ++it) {
        if (it->Ticket == ticket) {
            calls.erase(it);
            return true;
        }
    }
    return false;
}

bool CheckSynchronize() {
    if (!IsMainThread()) return false;
    bool ran = false;
    for (;;) {
        std::function<void()> call;
        bool more = false;
        {
            std::lock_guard<std::mutex> guard(Queue().Lock);
            if (Queue().Calls.empty()) break;
            // The call leaves the queue before it runs, which is why RemoveSynchronize returns
            // false for a call that has started.
            call = std::move(Queue().Calls.front().Call);
            Queue().Calls.pop_front();
            more = !Queue().Calls.empty();
        }
        ran = true;
        try {
            call();
        } catch (...) {
            if (more) WakeMainThread();
            throw;
        }
    }
    return ran;
}

void SetSynchronizeWakeUp(std::function<void()> wakeUp) {
    std::lock_guard<std::mutex> guard(Queue().Lock);
    Queue().WakeUp = std::move(wakeUp);
}

bool ProcessMessages() {
    // Step is read without the lock; it is set and called on the main thread only.
    std::function<bool()> step = Queue().Step;
    return step ? step() : false;
}

void SetProcessMessages(std::function<bool()> step) { Queue().Step = std::move(step); }

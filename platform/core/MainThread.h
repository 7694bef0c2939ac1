// The main thread's queue of calls handed over by worker threads, and the
// message step a long wait on the main thread takes between its slices.
//
// A worker queues a call and the main thread runs it, in order, when it
// next calls CheckSynchronize: the Qt side wakes the event loop for that,
// and code that waits on the main thread for a worker calls it while it
// waits. A queued call can be taken back while it has not started.
#pragma once

#include <cstdint>
#include <functional>

// The thread the calls run on: the one that started the program, unless
// another has been named.
bool IsMainThread();
void SetMainThreadToCurrent();

using TSyncTicket = std::uint64_t;

// Queues call for the main thread and wakes it; returns the call's ticket.
TSyncTicket QueueSynchronize(std::function<void()> call);
// Takes a queued call back; false when it has started (or never was).
bool RemoveSynchronize(TSyncTicket ticket);
// On the main thread: runs the queued calls, one at a time in order, also
// those queued meanwhile. Returns whether any ran. A call that raises ends
// the run: the error passes on and the rest wait for the next run (the
// wake-up is given again). Elsewhere nothing happens.
bool CheckSynchronize();
// How the main thread is woken when a call is queued (from any thread);
// none by default.
void SetSynchronizeWakeUp(std::function<void()> wakeUp);

// The message step: handles the main thread's waiting messages and says
// whether the program is quitting. Without one installed: nothing, false.
bool ProcessMessages();
void SetProcessMessages(std::function<bool()> step);

// Hands the main-thread queue (platform/core/MainThread.h) to Qt's event
// loop: a queued call wakes the loop, which runs the queue (an error goes
// to the error box); the message step of long waits on the main thread is
// processEvents, and it reports a quit once the application is quitting.
#pragma once

// Call once, with the application object made, on its thread.
void InstallQtMainThreadQueue();

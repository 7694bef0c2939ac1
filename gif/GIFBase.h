// The few parts of a class library that the GIF codec is built on: a
// persistent base with Assign, a graphic base with change and progress
// notification, a thread with suspend and resume, and the out-of-resources
// error. They live in their own namespace so they can never collide with
// another folder's classes of the same name at link time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"

class TCanvas;
class TStream;

namespace gifbase {

// Raised when a platform resource cannot be had (CheckGDIResult).
class EOutOfResources : public EOutOfMemory {
public:
    explicit EOutOfResources(const std::string& message) : EOutOfMemory(message) {}
};

// The silent error: raised to end an operation quietly (a progress handler
// that cancels), caught by whoever started it, and never shown.
class EAbort : public Exception {
public:
    explicit EAbort(const std::string& message = "Operation aborted") : Exception(message) {}
};

// Raised for an index outside a list.
class EListError : public Exception {
public:
    explicit EListError(const std::string& message) : Exception(message) {}
};

// An object that can copy itself from another one. Assign asks the source to
// AssignTo this object when it does not know the source's class itself; when
// neither side knows the other, EConvertError is raised.
class TPersistent : public TObject {
public:
    virtual void Assign(TObject* source);
    virtual void AssignTo(TObject* dest);
};

// Text of the conversion error raised when one object cannot take another.
std::string CannotAssignText(const TObject* source, const TObject* dest);

enum TProgressStage { psStarting, psRunning, psEnding };

// Progress of a long operation: sender, stage, percent done, whether the
// picture should be redrawn now, the part of the picture concerned (always
// empty here) and a text for the user.
using TProgressEvent = std::function<void(TObject* Sender, TProgressStage Stage, int PercentDone,
                                          bool RedrawNow, const TRect& R, const std::string& Msg)>;

// A picture that can be loaded, saved and assigned. Files are read through a
// checked file stream; saving writes a temporary file that replaces the
// target only when the whole picture was written.
class TGraphic : public TPersistent {
public:
    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

    virtual bool GetEmpty() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromFile(const std::string& fileName);
    virtual void SaveToFile(const std::string& fileName);
    virtual bool Equals(TGraphic* graphic);
    virtual void Changed(TObject* sender);
    // Draws the picture stretched into rect. A graphic that cannot be drawn
    // raises EConvertError (the default).
    virtual void Draw(TCanvas& canvas, const TRect& rect);

    void Progress(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow, const TRect& r,
                  const std::string& msg);

    bool Modified = false;
    bool PaletteModified = false;
    bool Transparent = false;
};

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A worker thread. It is created suspended: Resume starts it the first time
// and wakes it after Suspend; Suspend takes effect when Execute next calls
// CheckSuspended. Terminate sets a flag that Execute polls and takes back a
// call the thread has queued for the main thread but that has not started,
// so the thread goes on at once. When Execute has ended, the end handler
// OnTerminate runs on the main thread (queued, see platform/core/MainThread.h);
// then a thread with FreeOnTerminate deletes itself (joining its thread) and
// the error kept in FatalException, if any, is raised there, on the main
// thread. The destructor terminates, wakes and joins a started thread; a
// thread that was never resumed simply goes away. Priority is kept but has
// no effect: the threads run at the system's normal priority.
class TThread : public TObject {
public:
    TThread() = default;
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Resume();
    void Suspend();
    void Terminate();
    void WaitFor();  // returns at once when the thread never ran

    bool Terminated() const;
    bool Suspended() const;
    bool Finished() const;
    TThreadPriority Priority = tpNormal;
    bool FreeOnTerminate = false;
    TNotifyEvent OnTerminate;

protected:
    virtual void Execute() = 0;
    // Runs method on the main thread and returns when it has run, or when
    // Terminate took it back before it started. On the main thread it runs
    // at once. An error raised by method is raised here again.
    void Synchronize(const std::function<void()>& method);
    // Blocks while the thread is suspended; returns Terminated().
    bool CheckSuspended();
    // Call first in the destructor of a class that overrides Execute, so the
    // thread ends before the derived part goes away.
    void StopAndJoin();
    // An error of Execute to raise on the main thread after the end handler.
    std::exception_ptr FatalException;

private:
    struct TPendingCall;
    void Run();
    void DoTerminate();
    mutable std::mutex Lock;
    std::condition_variable Wake;
    std::thread Worker;
    bool Started = false;
    bool SuspendFlag = true;
    bool TerminateFlag = false;
    bool FinishedFlag = false;
    std::shared_ptr<TPendingCall> Pending;  // a call queued for the main thread
};

}  // namespace gifbase

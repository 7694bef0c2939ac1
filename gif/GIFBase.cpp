/*
 * Implements the base classes of gif/GIFBase.h. The thread keeps its flags and at most one pending
 * main-thread call under Lock, and signals changes through Wake. Synchronize queues a call with
 * QueueSynchronize, then waits on a shared record that either the queued call or Terminate marks
 * finished. Run ends by queueing DoTerminate on the main thread, and DoTerminate may delete the
 * object.
 */
#include "gif/GIFBase.h"

#include <typeinfo>

#include "platform/core/MainThread.h"
#include "platform/core/Stream.h"

namespace gifbase {

// typeid of the dereferenced pointer names the dynamic class, in the compiler's own spelling; a
// null pointer prints as nil.
std::string CannotAssignText(const TObject* source, const TObject* dest) {
    std::string from = source ? typeid(*source).name() : "nil";
    std::string to = dest ? typeid(*dest).name() : "nil";
    return "无法将 " + from + " 赋值给 " + to;
}

// A persistent source gets the first say through AssignTo. The base AssignTo raises, so unless one
// side overrides it, a persistent source also ends in EConvertError, naming the source and then
// this.
void TPersistent::Assign(TObject* source) {
    if (auto* p = dynamic_cast<TPersistent*>(source)) {
        p->AssignTo(this);
        return;
    }
    throw EConvertError(CannotAssignText(source, this));
}

void TPersistent::AssignTo(TObject* dest) { throw EConvertError(CannotAssignText(this, dest)); }

// ---- graphic

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    TAtomicFileStream stream(fileName);
    SaveToStream(stream);
    // Reached only when SaveToStream returned; on an exception Commit is skipped.
    stream.Commit();
}

bool TGraphic::Equals(TGraphic* graphic) { return graphic == this; }

void TGraphic::Draw(TCanvas&, const TRect&) { throw EConvertError(CannotAssignText(this, nullptr)); }

void TGraphic::Changed(TObject*) {
    // Set before OnChange so the handler already sees the graphic as modified.
    Modified = true;
    if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow, const TRect& r,
                        const std::string& msg) {
    if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

// ---- thread

struct TThread::TPendingCall {
    std::mutex Lock;
    std::condition_variable Done;
    TSyncTicket Ticket = 0;
    bool Finished = false;  // ran, or was taken back
    std::exception_ptr Error;
};

TThread::~TThread() { StopAndJoin(); }

void TThread::StopAndJoin() {
    Terminate();
    {
        std::lock_guard<std::mutex> guard(Lock);
        SuspendFlag = false;
    }
    Wake.notify_all();
    // A thread joining itself raises std::system_error, so the join is skipped when this runs on
    // the worker.
    if (Worker.joinable() && Worker.get_id() != std::this_thread::get_id()) Worker.join();
}

void TThread::Resume() {
    std::unique_lock<std::mutex> guard(Lock);
    SuspendFlag = false;
    if (!Started) {
        Started = true;
        guard.unlock();
        // Started is set under Lock before the thread exists, so only the first Resume creates a
        // worker; later calls only clear SuspendFlag and wake it.
        Worker = std::thread([this] { Run(); });
        return;
    }
    guard.unlock();
    Wake.notify_all();
}

void TThread::Suspend() {
    std::lock_guard<std::mutex> guard(Lock);
    SuspendFlag = true;
}

void TThread::Terminate() {
    std::shared_ptr<TPendingCall> pending;
    {
        std::lock_guard<std::mutex> guard(Lock);
        TerminateFlag = true;
        pending = Pending;
    }
    Wake.notify_all();
    // Only a call that RemoveSynchronize took back is marked finished here, which releases
    // Synchronize with no Error; a call already running marks itself finished when it is done.
    if (pending && RemoveSynchronize(pending->Ticket)) {
        std::lock_guard<std::mutex> guard(pending->Lock);
        pending->Finished = true;
        pending->Done.notify_all();
    }
}

void TThread::WaitFor() {
    if (Worker.joinable() && Worker.get_id() != std::this_thread::get_id()) Worker.join();
}

bool TThread::Terminated() const {
    std::lock_guard<std::mutex> guard(Lock);
    return TerminateFlag;
}

bool TThread::Suspended() const {
    std::lock_guard<std::mutex> guard(Lock);
    return SuspendFlag;
}

bool TThread::Finished() const {
    std::lock_guard<std::mutex> guard(Lock);
    return FinishedFlag;
}

bool TThread::CheckSuspended() {
    std::unique_lock<std::mutex> guard(Lock);
    Wake.wait(guard, [this] { return !SuspendFlag || TerminateFlag; });
    return TerminateFlag;
}

void TThread::Synchronize(const std::function<void()>& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    auto pending = std::make_shared<TPendingCall>();
    {
        // Queued under the thread's lock, so a Terminate either sees the
        // call and takes it back, or came first and the call is not queued.
        std::lock_guard<std::mutex> guard(Lock);
        if (TerminateFlag) return;
        // The lambda holds method by reference; that stays valid because this function does not
        // return until Finished is set.
        pending->Ticket = QueueSynchronize([pending, &method] {
            try {
                method();
            } catch (...) {
                pending->Error = std::current_exception();
            }
            std::lock_guard<std::mutex> done(pending->Lock);
            pending->Finished = true;
            pending->Done.notify_all();
        });
        Pending = pending;
    }
    {
        std::unique_lock<std::mutex> guard(pending->Lock);
        pending->Done.wait(guard, [&] { return pending->Finished; });
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        Pending.reset();
    }
    // An error raised by method resurfaces here, on the worker thread.
    if (pending->Error) std::rethrow_exception(pending->Error);
}

void TThread::Run() {
    try {
        // Exceptions of Execute are dropped here; FatalException holds only what Execute stored
        // itself.
        Execute();
    } catch (...) {
        // A thread body must not let an exception escape: it would end the
        // program. Painters keep their own trapped errors.
    }
    const bool endHandler = OnTerminate || FreeOnTerminate;
    {
        std::lock_guard<std::mutex> guard(Lock);
        FinishedFlag = true;
    }
    // The last use of this object on this thread: the end handler may free it.
    if (endHandler) QueueSynchronize([this] { DoTerminate(); });
}

void TThread::DoTerminate() {
    // Moved to a local first: delete this destroys the member, and the local copy is raised
    // afterwards.
    std::exception_ptr error = FatalException;
    FatalException = nullptr;
    try {
        if (OnTerminate) OnTerminate(this);
    } catch (...) {
        // The object is freed even when OnTerminate raises, and that error then replaces the kept
        // one.
        if (FreeOnTerminate) delete this;
        throw;
    }
    if (FreeOnTerminate) delete this;
    if (error) std::rethrow_exception(error);
}

}  // namespace gifbase

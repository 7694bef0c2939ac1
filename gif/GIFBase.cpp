#include "gif/GIFBase.h"

#include <typeinfo>

#include "platform/core/Stream.h"

namespace gifbase {

std::string CannotAssignText(const TObject* source, const TObject* dest) {
    std::string from = source ? typeid(*source).name() : "nil";
    std::string to = dest ? typeid(*dest).name() : "nil";
    return "无法将 " + from + " 赋值给 " + to;
}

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
    stream.Commit();
}

bool TGraphic::Equals(TGraphic* graphic) { return graphic == this; }

void TGraphic::Changed(TObject*) {
    Modified = true;
    if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, int percentDone, bool redrawNow, const TRect& r,
                        const std::string& msg) {
    if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

// ---- thread

TThread::~TThread() { StopAndJoin(); }

void TThread::StopAndJoin() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        TerminateFlag = true;
        SuspendFlag = false;
    }
    Wake.notify_all();
    if (Worker.joinable()) Worker.join();
}

void TThread::Resume() {
    std::unique_lock<std::mutex> guard(Lock);
    SuspendFlag = false;
    if (!Started) {
        Started = true;
        guard.unlock();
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
    {
        std::lock_guard<std::mutex> guard(Lock);
        TerminateFlag = true;
    }
    Wake.notify_all();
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

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        // A thread body must not let an exception escape: it would end the
        // program. Painters keep their own trapped errors.
    }
    std::lock_guard<std::mutex> guard(Lock);
    FinishedFlag = true;
}

}  // namespace gifbase

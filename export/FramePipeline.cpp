/*
 * Runs two-step frame jobs on worker threads. Each worker loops under one mutex and prefers the
 * front job's in-order step; otherwise it starts the Work of the first queued job. Submit blocks
 * while MaxJobs jobs are held. Finish waits for an empty queue or a stopped, idle pipeline. Abort
 * stops and waits until no step runs. Every state change notifies Changed.
 */
#include "export/FramePipeline.h"

#include <algorithm>

int FramePipeline::AutomaticWorkers() {
    // The user-interface thread renders, and the software GL rasterises
    // with threads of its own: leave them room.
    const int processors = int(std::thread::hardware_concurrency());
    // For example, 8 processors give 6, clamped to 4; 2 processors give 1. A hardware_concurrency
    // of 0 also gives 1.
    return std::clamp(processors - 2, 1, 4);
}

FramePipeline::FramePipeline(int workers, int depth) {
    workers = std::max(workers, 0);
    // For example, 3 workers with depth 0 allow 5 jobs at once.
    MaxJobs = depth > 0 ? depth : workers + 2;
    Threads.reserve(std::size_t(workers));
    for (int i = 0; i < workers; ++i) Threads.emplace_back([this] { Run(); });
}

FramePipeline::~FramePipeline() {
    // Abort comes first, so no new step starts. Quitting then wakes the idle workers, and each
    // returns once it finds nothing to run.
    Abort();
    {
        std::lock_guard<std::mutex> guard(Lock);
        Quitting = true;
    }
    Changed.notify_all();
    for (std::thread& t : Threads) t.join();
}

FramePipeline::Job* FramePipeline::NextQueued() {
    for (auto& job : Jobs)
        if (job->State == JobState::Queued) return job.get();
    return nullptr;
}

void FramePipeline::Stop(std::exception_ptr error) {
    // Only the first error stored is kept. Later failures still stop the pipeline but do not
    // replace it.
    if (error && !Error) Error = error;
    Stopped = true;
    Changed.notify_all();
}

void FramePipeline::RethrowLocked() {
    if (Error) std::rethrow_exception(Error);
}

// Runs a step with the lock let go; what the step held is freed before the
// lock is taken again.
std::exception_ptr FramePipeline::RunUnlocked(std::unique_lock<std::mutex>& lock, Step step) {
    lock.unlock();
    std::exception_ptr error;
    try {
        if (step) step();
    } catch (...) {
        error = std::current_exception();
    }
    step = nullptr;
    lock.lock();
    return error;
}

void FramePipeline::Run() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        // The front job's in-order step, once its work is done.
        if (!Stopped && !InOrderRunning && !Jobs.empty() && Jobs.front()->State != JobState::Queued &&
            Jobs.front()->State != JobState::Working) {
            Job& job = *Jobs.front();
            if (job.State == JobState::Failed) {
                Stop(job.Error);
                continue;
            }
            InOrderRunning = true;
            // Running counts this step, so Abort and Finish cannot clear Jobs while the job is
            // used outside the lock.
            ++Running;
            const std::exception_ptr error = RunUnlocked(lock, std::move(job.InOrder));
            InOrderRunning = false;
            --Running;
            if (error) Stop(error);
            else Jobs.pop_front();
            Changed.notify_all();
            continue;
        }
        if (Job* job = Stopped ? nullptr : NextQueued()) {
            job->State = JobState::Working;
            ++Running;
            const std::exception_ptr error = RunUnlocked(lock, std::move(job->Work));
            --Running;
            // A worked job waits here until it reaches the front.
            job->State = error ? JobState::Failed : JobState::Worked;
            job->Error = error;
            Changed.notify_all();
            continue;
        }
        if (Quitting) return;
        Changed.wait(lock);
    }
}

void FramePipeline::Submit(Step work, Step inOrder) {
    // With no workers, the steps run inline and their exceptions reach the caller directly.
    if (Threads.empty()) {
        if (work) work();
        if (inOrder) inOrder();
        return;
    }
    std::unique_lock<std::mutex> lock(Lock);
    Changed.wait(lock, [this] { return Stopped || int(Jobs.size()) < MaxJobs; });
    RethrowLocked();
    // Stopped by Abort without an error: the job is silently dropped.
    if (Stopped) return;
    auto job = std::make_unique<Job>();
    job->Work = std::move(work);
    job->InOrder = std::move(inOrder);
    Jobs.push_back(std::move(job));
    Changed.notify_all();
}

void FramePipeline::Finish() {
    std::unique_lock<std::mutex> lock(Lock);
    Changed.wait(lock, [this] { return Jobs.empty() || (Stopped && Running == 0); });
    // After a stop, the jobs left will never run. Clearing them lets Finish return, normally when
    // the stop came from Abort.
    if (Stopped) Jobs.clear();
    RethrowLocked();
}

void FramePipeline::Abort() {
    std::unique_lock<std::mutex> lock(Lock);
    Stopped = true;
    Changed.notify_all();
    // Waiting for running steps means what their closures refer to can be freed as soon as Abort
    // returns.
    Changed.wait(lock, [this] { return Running == 0; });
    Jobs.clear();
}

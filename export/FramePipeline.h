// Frames written while the next one renders. The export driver renders each
// frame on the user-interface thread and hands it over as a job of two
// steps:
//   Work     encoding (PNG, JPEG, colour reduction ...): on any of a few
//            worker threads, several frames at once;
//   InOrder  what must follow the frame order (appending to a movie or to a
//            GIF image): one job at a time, strictly in the order the jobs
//            were handed over, each after its own Work.
// At most Depth jobs are under way at once: Submit waits for room, so the
// memory held by frames stays flat however long the export is.
//
// A step that throws stops the pipeline. The error that counts is the one of
// the earliest job in frame order, as a sequential export would have met it:
// jobs after a failed one never reach InOrder, jobs not yet started are
// dropped. Submit and Finish rethrow that error on the calling thread.
// Abort (and the destructor) drop what has not started and wait for the
// steps that run, so whatever a job refers to may go once it returns.
//
// Each step gets everything it needs in its closure; the steps of one job
// run one after the other (Work, then InOrder, with a happens-before
// between them), and everything a job did is visible to the caller once
// Finish or Abort has returned.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FramePipeline {
public:
    using Step = std::function<void()>;

    // The worker count that suits the machine's processors.
    static int AutomaticWorkers();

    // With no workers every job runs at once inside Submit, on the calling
    // thread: the frames are written one after the other as they render.
    // depth 0 allows two jobs more than there are workers.
    explicit FramePipeline(int workers, int depth = 0);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Hands a job over, waiting while Depth jobs are under way. Either step
    // may be empty. Throws the pipeline's error once a job has failed (the
    // job given is then dropped).
    void Submit(Step work, Step inOrder);
    // Waits until every job has run both steps; throws the pipeline's error.
    void Finish();
    // Drops the jobs that have not started and waits for the steps that run.
    void Abort();

    int Workers() const { return int(Threads.size()); }
    int Depth() const { return MaxJobs; }

private:
    enum class JobState { Queued, Working, Worked, Failed };
    struct Job {
        Step Work;
        Step InOrder;
        JobState State = JobState::Queued;
        std::exception_ptr Error;
    };

    void Run();
    static std::exception_ptr RunUnlocked(std::unique_lock<std::mutex>& lock, Step step);
    // The next queued job, or null.
    Job* NextQueued();
    void Stop(std::exception_ptr error);  // with Lock held
    void RethrowLocked();                 // with Lock held

    std::mutex Lock;
    std::condition_variable Changed;
    // Jobs in frame order; the front one is the next for InOrder.
    std::deque<std::unique_ptr<Job>> Jobs;
    bool InOrderRunning = false;
    bool Stopped = false;   // failed or aborted: nothing new starts
    bool Quitting = false;  // the threads end
    std::exception_ptr Error;
    int Running = 0;  // steps running outside the lock
    int MaxJobs = 1;
    std::vector<std::thread> Threads;
};

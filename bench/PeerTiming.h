// Timing a job of ours beside the same job done by an independent tool, in
// the same run: each iteration times ours and then the peer, and the
// benchmark reports both means and their ratio (ours over the peer's; below
// 1 is faster than the peer).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

class PeerTiming {
public:
    using Clock = std::chrono::steady_clock;

    // Times one run of ours.
    template <class Job>
    void Ours(Job&& job) {
        const Clock::time_point start = Clock::now();
        job();
        OursSeconds += Seconds(start);
        ++OursRuns;
    }
    // Times one run of the peer's job.
    template <class Job>
    void PeerJob(Job&& job) {
        const Clock::time_point start = Clock::now();
        job();
        PeerSeconds += Seconds(start);
        ++PeerRuns;
    }
    // Times one run of a shell command; false when it failed.
    bool Peer(const std::string& command) {
        int status = 0;
        PeerJob([&] { status = std::system(command.c_str()); });
        return status == 0;
    }
    // The mean time of ours, in seconds.
    double OursMean() const { return OursRuns ? OursSeconds / OursRuns : 0; }
    // The counters: ours_ms, peer_ms and ratio.
    void Report(benchmark::State& state) const {
        if (OursRuns == 0 || PeerRuns == 0) return;
        const double ours = OursSeconds / OursRuns, peer = PeerSeconds / PeerRuns;
        state.counters["ours_ms"] = ours * 1e3;
        state.counters["peer_ms"] = peer * 1e3;
        state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    }

private:
    static double Seconds(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    double OursSeconds = 0, PeerSeconds = 0;
    int OursRuns = 0, PeerRuns = 0;
};

// The frame pipeline: frame order kept within its depth, and the earliest
// failure winning. Built into the export tests and, alone, under
// ThreadSanitizer (scripts/test).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "export/FramePipeline.h"

// Work finishing out of order (the early frames sleep longest) still reaches
// the in-order steps in frame order, with never more jobs under way than the
// depth.
TEST(FramePipeline, KeepsFrameOrderWithinItsDepth) {
    FramePipeline pipeline(3, 4);
    std::vector<int> order;  // written by the in-order steps only
    std::atomic<int> underWay{0}, most{0};
    for (int n = 0; n < 24; ++n) {
        pipeline.Submit(
            [n, &underWay, &most] {
                const int now = ++underWay;
                for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {}
                std::this_thread::sleep_for(std::chrono::milliseconds((24 - n) % 5));
            },
            [n, &order, &underWay] {
                order.push_back(n);
                --underWay;
            });
    }
    pipeline.Finish();
    std::vector<int> expected(24);
    for (int n = 0; n < 24; ++n) expected[std::size_t(n)] = n;
    EXPECT_EQ(order, expected);
    EXPECT_LE(most.load(), 4);
}

// The error that counts is the earliest frame's, as one thread would have
// met it, even when a later frame fails first; no in-order step runs from
// the failed frame on, and the error comes out of Finish (or Submit).
TEST(FramePipeline, StopsAtTheEarliestFailure) {
    for (const int workers : {0, 3}) {
        SCOPED_TRACE(workers);
        FramePipeline pipeline(workers);
        std::vector<int> order;
        std::string error;
        try {
            for (int n = 0; n < 10; ++n) {
                pipeline.Submit(
                    [n] {
                        if (n == 3) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(30));
                            throw std::runtime_error("three");
                        }
                        if (n == 4) throw std::runtime_error("four");
                    },
                    [n, &order] { order.push_back(n); });
            }
            pipeline.Finish();
        } catch (const std::exception& e) {
            error = e.what();
        }
        pipeline.Abort();
        EXPECT_EQ(error, "three");
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    }
}

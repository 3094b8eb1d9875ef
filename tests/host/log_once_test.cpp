// Lines written once: a line comes once however often it is asked for, from
// any number of threads at once, and the memory of what was written stays
// bounded (past its limit a line may come once more).
#include "host/log_once.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/host/stream_capture.h"

namespace kestrin {
namespace {

TEST(LogOnce, aLineIsWrittenOnceEvenFromManyThreads) {
    const test::StreamCapture err(std::cerr);
    EXPECT_TRUE(vornLogOnce("log once: alone"));
    EXPECT_FALSE(vornLogOnce("log once: alone"));
    std::vector<std::thread> threads;
    std::vector<int> written(8, 0);
    for (std::size_t t = 0; t < written.size(); ++t) {
        threads.emplace_back([&written, t] {
            for (int k = 0; k < 50; ++k) written[t] += vornLogOnce("log once: shared " + std::to_string(k)) ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) thread.join();
    int total = 0;
    for (const int n : written) total += n;
    EXPECT_EQ(total, 50);
    const std::string log = err.text();
    EXPECT_EQ(log.find("log once: alone\n"), log.rfind("log once: alone\n"));
    for (int k = 0; k < 50; ++k) {
        const std::string line = "log once: shared " + std::to_string(k) + "\n";
        EXPECT_NE(log.find(line), std::string::npos) << k;
        EXPECT_EQ(log.find(line), log.rfind(line)) << k;
    }
}

TEST(LogOnce, theMemoryIsBounded) {
    const test::StreamCapture err(std::cerr);
    EXPECT_TRUE(vornLogOnce("log once: first of many"));
    for (std::size_t k = 0; k < kVornLogOnceLimit; ++k) vornLogOnce("log once: many " + std::to_string(k));
    EXPECT_TRUE(vornLogOnce("log once: first of many"));
}

}  // namespace
}  // namespace kestrin

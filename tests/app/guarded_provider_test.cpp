// The session's guarded providers: the check slot brackets every call, runs
// once more when the call or its closing check fails, and an empty slot
// leaves the provider's behaviour exactly as it was.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "app/guarded_provider.h"

namespace kestrin {
namespace {

struct GuardLog {
    std::string calls;
    int failOnCheck = 0;  // the check run (1-based) that throws, 0: none
    int checks = 0;
};

VornCheckSlot loggingCheck(GuardLog& log) {
    return [&log] {
        ++log.checks;
        log.calls += 'c';
        if (log.checks == log.failOnCheck) {
            throw std::runtime_error("check failed");
        }
    };
}

TEST(GuardedProvider, bracketsEachCallAndSeesTheProviderAsItIsNow) {
    GuardLog log;
    VornCheckSlot slot = loggingCheck(log);
    std::function<int(int)> provider = [&log](int v) {
        log.calls += 'p';
        return v + 1;
    };
    const VornGuardedProvider<int(int)> guarded(&slot, &provider);
    EXPECT_EQ(guarded(4), 5);
    EXPECT_EQ(log.calls, "cpc");
    // The provider is read from the bundle at each call, not copied.
    provider = [](int v) { return v * 10; };
    EXPECT_EQ(guarded(4), 40);
}

TEST(GuardedProvider, aFailureRunsTheCheckOnceMoreAndKeepsItsException) {
    struct Case {
        const char* name;
        bool providerThrows;
        int failOnCheck;
        const char* calls;
        const char* message;
    };
    const Case cases[] = {
        {"provider fails", true, 0, "cpc", "provider failed"},
        {"closing check fails", false, 2, "cpcc", "check failed"},
        {"opening check fails", false, 1, "c", "check failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardLog log;
        log.failOnCheck = c.failOnCheck;
        VornCheckSlot slot = loggingCheck(log);
        std::function<std::string()> provider = [&log, &c]() -> std::string {
            log.calls += 'p';
            if (c.providerThrows) {
                throw std::runtime_error("provider failed");
            }
            return "value";
        };
        const VornGuardedProvider<std::string()> guarded(&slot, &provider);
        try {
            guarded();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(log.calls, c.calls);
    }
}

TEST(GuardedProvider, anEmptySlotIsThePlainProviderAndAnEmptyProviderIsABadCall) {
    VornCheckSlot slot;
    std::function<void(int&)> provider = [](int& v) { v = 7; };
    const VornGuardedProvider<void(int&)> guarded(&slot, &provider);
    int value = 0;
    guarded(value);
    EXPECT_EQ(value, 7);

    std::function<int()> empty;
    int checks = 0;
    VornCheckSlot counting = [&checks] { ++checks; };
    const VornGuardedProvider<int()> guardedEmpty(&counting, &empty);
    EXPECT_THROW(guardedEmpty(), std::bad_function_call);
    EXPECT_EQ(checks, 2);
}

}  // namespace
}  // namespace kestrin

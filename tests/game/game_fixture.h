// game_fixture.h: a fresh game for each simulation test, and handlers that log what the
// run-list delivers to them.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gamekit.h"
#include "runlist.h"

struct Delivery {
    int32_t record, message, extra;
    bool    operator==(const Delivery &o) const
    {
        return record == o.record && message == o.message && extra == o.extra;
    }
};
inline void PrintTo(const Delivery &d, std::ostream *os)
{
    *os << "{record " << d.record << ", message 0x" << std::hex << d.message << std::dec << ", extra " << d.extra
        << "}";
}

// Kind 0 logs every delivery and then runs the test's reaction, if any.
class GameTest : public ::testing::Test {
protected:
    static std::vector<Delivery>                                 &log()
    {
        static std::vector<Delivery> deliveries;
        return deliveries;
    }
    static std::function<void(int32_t, int32_t, int32_t)> &react()
    {
        static std::function<void(int32_t, int32_t, int32_t)> fn;
        return fn;
    }
    static void loggingHandler(int32_t message, int32_t extra, int32_t record)
    {
        log().push_back({record, message, extra});
        if (react()) react()(message, extra, record);
    }

    void SetUp() override
    {
        gameTestReset();
        log().clear();
        react() = nullptr;
        RunHandlerTable[0] = loggingHandler;
    }
    void TearDown() override
    {
        react() = nullptr;
        for (RunHandler &h : RunHandlerTable) h = nullptr;
    }
};

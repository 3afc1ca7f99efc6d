// childtest.h: a test that runs only as the child process another test starts, with an
// environment variable set and a filter naming it. In a normal run it is not registered at
// all, so it neither runs nor shows as a skipped test.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

// The factory returns the fixture, not the test's own class: GoogleTest takes the type it
// returns for the suite's fixture, which must be the same for every test of a suite.
template <class Fixture, class T>
bool registerChildTest(const char *variable, const char *suite, const char *name, const char *file, int line)
{
    if (!std::getenv(variable)) return false;
    testing::RegisterTest(suite, name, nullptr, nullptr, file, line, []() -> Fixture * { return new T; });
    return true;
}

// Like TEST_F(fixture, name), registered only where `variable` is set.
#define CHILD_TEST_F(fixture, name, variable)                                           \
    class fixture##_##name##_Child : public fixture {                                   \
    public:                                                                             \
        void TestBody() override;                                                       \
    };                                                                                  \
    [[maybe_unused]] const bool fixture##_##name##_registered =                         \
        registerChildTest<fixture, fixture##_##name##_Child>(variable, #fixture, #name, \
                                                             __FILE__, __LINE__);       \
    void fixture##_##name##_Child::TestBody()

#pragma once

#include "GeneratedHistory.h"

#include <gtest/gtest.h>

namespace alignetta::test {

// A test suite over one generated store, built before the suite's first test
// and removed after its last (a year of history takes a moment to write).
class GeneratedHistoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { generated = new GeneratedHistory; }
    static void TearDownTestSuite() {
        delete generated;
        generated = nullptr;
    }

    static inline GeneratedHistory* generated = nullptr;
};

}  // namespace alignetta::test

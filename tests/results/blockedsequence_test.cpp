/*
 * Drives BlockedSequence and a std::vector through the same random mix of inserts, range erases
 * and indexed reads, asserting equal sizes after every step and equal contents at the end. It then
 * builds a sorted sequence by inserting each value at upperBound, checking every position against
 * std::upper_bound, and finally checks assign and back.
 */
#include "results/blockedsequence.h"

#include <gtest/gtest.h>

#include <random>

using namespace harvexa;

// Random inserts, sorted inserts and range erases, checked against a plain vector.
TEST(BlockedSequence, BehavesLikeAVector)
{
    // A fixed seed makes every run replay the same steps, so any failure repeats.
    std::mt19937 random(7);
    BlockedSequence<int> sequence;
    std::vector<int> expected;
    for (int step = 0; step < 20'000; ++step) {
        const int action = int(random() % 10);
        // About six steps in ten insert, and an empty vector always inserts, because erase and
        // read need at least one element. The position runs from 0 to size, so appending at the
        // end is covered too.
        if (action < 6 || expected.empty()) {
            const std::size_t position = random() % (expected.size() + 1);
            sequence.insert(position, step);
            expected.insert(expected.begin() + std::ptrdiff_t(position), step);
        } else if (action < 9) {
            const std::size_t first = random() % expected.size();
            // The first + 1 term removes at least one element, up to 700, and the min keeps the
            // range from running past the end.
            const std::size_t last = std::min(expected.size(), first + 1 + random() % 700);
            sequence.erase(first, last);
            expected.erase(expected.begin() + std::ptrdiff_t(first), expected.begin() + std::ptrdiff_t(last));
        } else {
            const std::size_t i = random() % expected.size();
            ASSERT_EQ(sequence[i], expected[i]);
        }
        ASSERT_EQ(sequence.size(), expected.size());
    }
    EXPECT_EQ(sequence.toVector(), expected);
    // at() one past the last element must throw, not read.
    EXPECT_THROW(sequence.at(expected.size()), std::out_of_range);

    std::vector<int> sorted;
    BlockedSequence<int> ordered;
    for (int i = 0; i < 5'000; ++i) {
        const int value = int(random() % 1000);
        const auto less = [](int a, int b) { return a < b; };
        const std::size_t at = ordered.upperBound(value, less);
        ASSERT_EQ(at, std::size_t(std::upper_bound(sorted.begin(), sorted.end(), value) - sorted.begin()));
        ordered.insert(at, value);
        sorted.insert(sorted.begin() + std::ptrdiff_t(at), value);
    }
    EXPECT_EQ(ordered.toVector(), sorted);
    ordered.assign(sorted);
    EXPECT_EQ(ordered.toVector(), sorted);
    EXPECT_EQ(ordered.back(), sorted.back());
}

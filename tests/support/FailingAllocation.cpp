#include "FailingAllocation.h"

#include <cstddef>
#include <new>

namespace {

thread_local long allocationsBeforeFailure = -1;
thread_local testing_support::Allocations failingKind = testing_support::Allocations::All;

void CountDown(testing_support::Allocations kind) {
    if (allocationsBeforeFailure < 0) return;
    if (failingKind == testing_support::Allocations::Arrays && kind != failingKind) return;
    if (allocationsBeforeFailure-- == 0) throw std::bad_alloc();
}

}  // namespace

namespace testing_support {

void FailAllocation(long n, Allocations kind) {
    allocationsBeforeFailure = n;
    failingKind = kind;
}

}  // namespace testing_support

// operator new(std::size_t) and operator new[](std::size_t), as the linker names
// them: -Wl,--wrap=NAME sends every call of NAME to __wrap_NAME, and
// __real_NAME to the one the program would have called.
extern "C" {
void* __real__Znwm(std::size_t size);
void* __real__Znam(std::size_t size);

void* __wrap__Znwm(std::size_t size) {
    CountDown(testing_support::Allocations::All);
    return __real__Znwm(size);
}

void* __wrap__Znam(std::size_t size) {
    CountDown(testing_support::Allocations::Arrays);
    return __real__Znam(size);
}
}

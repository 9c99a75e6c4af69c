// Running out of memory on demand, for tests of what code leaves behind when an
// allocation fails. The test program's calls of operator new and new[] pass
// through here on to the allocator the program has (the C++ library's, or a
// sanitizer's, which keeps its own checks): the library failing_allocation has
// the linker send them here, so nothing replaces the allocator itself.
#pragma once

namespace testing_support {

enum class Allocations { All, Arrays };

// The n-th allocation of that kind from now on, on this thread, throws
// std::bad_alloc (0: the next one); -1: none does.
void FailAllocation(long n, Allocations kind = Allocations::All);

}  // namespace testing_support

// Reads the virtual-table index out of a pointer to a virtual member function
// (Itanium C++ ABI and its ARM variant), so tests can pin the slot order that
// separately built plug-ins call through.
//
//   EXPECT_EQ(VirtualSlot(&Kelvo::IPen::SetSize), 2);
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace KelvoTesting {

// The index of the function's pointer in the table, or -1 when pmf does not
// name a virtual function.
template <typename PMF>
int VirtualSlot(PMF pmf) {
    struct Representation {
        uintptr_t ptr;
        ptrdiff_t adj;
    } rep;
    static_assert(sizeof(PMF) == sizeof(Representation), "unexpected member pointer size");
    std::memcpy(&rep, &pmf, sizeof rep);
#if defined(__aarch64__) || defined(__arm__)
    // ARM keeps the virtual flag in the adjustment, the byte offset in ptr.
    if ((rep.adj & 1) == 0) return -1;
    return static_cast<int>(rep.ptr / sizeof(void*));
#else
    if ((rep.ptr & 1) == 0) return -1;
    return static_cast<int>((rep.ptr - 1) / sizeof(void*));
#endif
}

}  // namespace KelvoTesting

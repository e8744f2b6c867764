// Test-only bridge for the host tests: .C hands over every argument by address,
// so the two recurrence building blocks that take integers by value are called
// from here, in the library named by its path (already loaded by R), with the
// values read from the addresses.
#include <dlfcn.h>

namespace {

void* loaded(const char* path) { return dlopen(path, RTLD_LAZY | RTLD_NOLOAD); }

using Contained = int (*)(int, int, const int*, int, int);
using Update = void (*)(int, int, const int*, const int*, int, int*, int);

}  // namespace

extern "C" {

// Each bridge sets `found` to 1 once it has called the routine, and leaves it
// at 0 when the library is not loaded or does not export the routine.

// result: what isContainedInNeighbourhood returns.
void callIsContainedInNeighbourhood(const char** library, const int* candidate,
                                    const int* vectorIndex, const int* neighbourMatrix,
                                    const int* vectorCount, const int* listLength, int* result,
                                    int* found) {
    *found = 0;
    void* handle = loaded(*library);
    if (handle == nullptr) return;
    auto fn = reinterpret_cast<Contained>(dlsym(handle, "isContainedInNeighbourhood"));
    if (fn != nullptr) {
        *result = fn(*candidate, *vectorIndex, neighbourMatrix, *vectorCount, *listLength);
        *found = 1;
    }
    dlclose(handle);
}

void callUpdateLengthHistogram(const char** library, const int* startVector,
                               const int* startNeighbour, const int* neighbourMatrix,
                               const int* neighbourCounts, const int* vectorCount,
                               int* lengthHistogram, const int* minLength, int* found) {
    *found = 0;
    void* handle = loaded(*library);
    if (handle == nullptr) return;
    auto fn = reinterpret_cast<Update>(dlsym(handle, "updateLengthHistogram"));
    if (fn != nullptr) {
        fn(*startVector, *startNeighbour, neighbourMatrix, neighbourCounts, *vectorCount,
           lengthHistogram, *minLength);
        *found = 1;
    }
    dlclose(handle);
}
}

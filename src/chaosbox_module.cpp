// The R package's module chaosbox.so is built from the kernels in the subsystem
// folders (neighbours/, dimensions/, lyapunov/, phase_space/, recurrence/), the
// same sources the CMake build compiles; src/Makevars lists them. This file
// holds no code and is not compiled: it only marks src/ as the package's
// source directory.

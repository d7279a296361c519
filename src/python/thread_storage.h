#pragma once

namespace qiml::python {

// Makes the calling thread's storage of this library and of the C++ runtime
// (the state of a thread's first exception) exist before a call's work. A
// library loaded at run time gets its thread-local storage on a thread's
// first touch, from an allocation that ends the process when it fails; done
// here, while memory is still to be had, running out of memory later in the
// call raises MemoryError instead. Cheap once a thread has been prepared.
void prepare_thread_storage();

}  // namespace qiml::python

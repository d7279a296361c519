#include "python/thread_storage.h"

#include <cxxabi.h>

#include "error/render_context.h"

namespace qiml::python {
namespace {

// Touching any variable of this library's thread-local block allocates the
// whole block, so this flag also gives every other thread_local of the
// library its room. Those whose first use does more than take room (a
// destructor to register) are created in prepare_thread_storage.
thread_local bool prepared = false;

}  // namespace

void prepare_thread_storage() {
    if (prepared) [[likely]] return;
    prepare_error_render_context();
    // The runtime's per-thread exception state, needed by the first throw
    // (a std::bad_alloc) on this thread. The call is declared free of side
    // effects, so its result is kept where the compiler cannot drop it.
    abi::__cxa_eh_globals* volatile exception_state = abi::__cxa_get_globals();
    (void)exception_state;
    prepared = true;
}

}  // namespace qiml::python

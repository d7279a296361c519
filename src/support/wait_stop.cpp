#include "support/wait_stop.h"

#include <atomic>

#include "support/text_local_scope.h"

namespace qiml {

namespace {
std::atomic<WaitStopCheck> installed_check{nullptr};
}  // namespace

void install_wait_stop_check(WaitStopCheck check) {
    installed_check.store(check, std::memory_order_release);
}

bool wait_should_stop(WaitPoint point) {
    const WaitStopCheck check = installed_check.load(std::memory_order_acquire);
    if (check == nullptr) return false;
    // The check may run any code of the embedder, which may make texts and
    // pass them to other threads while this call's scope is still open.
    const TextLocalScopePause outside_the_call;
    return check(point);
}

}  // namespace qiml

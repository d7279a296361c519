#include "support/stream_read_stop.h"

#include <atomic>

#include "support/text_local_scope.h"

namespace qiml {

namespace {
std::atomic<StreamReadStopCheck> installed_check{nullptr};
}  // namespace

void install_stream_read_stop_check(StreamReadStopCheck check) {
    installed_check.store(check, std::memory_order_release);
}

bool stream_read_should_stop(StreamWait wait) {
    const StreamReadStopCheck check = installed_check.load(std::memory_order_acquire);
    if (check == nullptr) return false;
    // The check may run any code of the embedder, which may make texts and
    // pass them to other threads while this call's scope is still open.
    const TextLocalScopePause outside_the_call;
    return check(wait);
}

}  // namespace qiml

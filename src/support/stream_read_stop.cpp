#include "support/stream_read_stop.h"

#include <atomic>

namespace qiml {

namespace {
std::atomic<StreamReadStopCheck> installed_check{nullptr};
}  // namespace

void install_stream_read_stop_check(StreamReadStopCheck check) {
    installed_check.store(check, std::memory_order_release);
}

bool stream_read_should_stop(StreamWait wait) {
    const StreamReadStopCheck check = installed_check.load(std::memory_order_acquire);
    return check != nullptr && check(wait);
}

}  // namespace qiml

#include "error/colour.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "support/utf8.h"

namespace qiml {
namespace {

// A variable whose value is not valid UTF-8 counts as unset.
std::optional<std::string_view> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string_view text(value);
    if (!utf8::is_valid(text)) return std::nullopt;
    return text;
}

bool decide_colour() {
    if (auto force = env_text("CLICOLOR_FORCE"); force && *force != "0") return true;
    if (env_text("NO_COLOR")) return false;
    auto clicolor = env_text("CLICOLOR");
    bool allowed = !clicolor || *clicolor != "0";
    return allowed && isatty(STDOUT_FILENO) == 1;
}

}  // namespace

bool colour_enabled() {
    static const bool enabled = decide_colour();  // thread-safe one-time init
    return enabled;
}

}  // namespace qiml

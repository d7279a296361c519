// Any type path and any value text: resolution and validation end in success
// or an error, never a crash, hang or out-of-bounds read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pipeline/execution_descriptor/execution_context.h"
#include "types_qim/mod.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qiml::types_qim;
    static const qiml::ExecutionContext context("inline");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The path is the first line, the value the rest.
    const std::size_t newline = input.find('\n');
    const std::string_view path = input.substr(0, newline);
    const std::string_view value = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    auto view = resolve_builtin_view(path);
    auto owned = resolve_builtin(path);
    if (view.ok() != owned.ok()) __builtin_trap();
    if (view.ok()) {
        const qiml::Status a = as_type_qim(view.value()).validate(value, context);
        const qiml::Status b = owned.value()->validate(value, context);
        if (a.ok() != b.ok()) __builtin_trap();
        if (!a.ok()) (void)a.error().render_compiler_style();
    }
    (void)PhysicsTypes::from_name(input);
    (void)ListType::parse_items(input);
    (void)ListType::parse_inner(input);
    return 0;
}

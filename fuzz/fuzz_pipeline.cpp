// Evaluates arbitrary bytes with a whole pipeline and renders every error:
// nothing may crash, hang or read out of bounds. The run works in a scratch
// directory holding a few files to @import and @derive, loops included.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "error/render_context.h"
#include "pipeline/mod/pipeline.h"

namespace {

void write_file(const char* name, std::string_view content) {
    std::ofstream(name, std::ios::binary) << content;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/qiml-fuzz-pipeline-XXXXXX";
    if (::mkdtemp(pattern) == nullptr || ::chdir(pattern) != 0) abort();
    write_file("base.qiml", "@type Port = i32\n@schema S { a: i32, b*: Port, c*: list<string> }\n");
    write_file("lib.qiml", "a = 1\nb = { x = 2 }\n@derive base.qiml::S\n");
    write_file("self.qiml", "@import self.qiml\n@derive self.qiml\n");
    write_file("bad.qiml", "a b\n@foo\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qiml::set_error_render_context("raw_string", text);
    auto result = qiml::Pipeline().process(text);
    std::size_t total = 0;
    if (result.ok()) {
        for (const auto& [key, value] : result.value().map) total += key.size() + value.size();
    } else {
        for (const auto& error : result.error()) total += error.render_compiler_style().size();
    }
    return total == static_cast<std::size_t>(-1);
}

#include "aot/qim_compiler.h"

#include <memory>

#include "aot/archive_blob.h"
#include "aot/cache_install.h"
#include "aot/cache_paths.h"
#include "aot/cache_source.h"
#include "aot/compile_text.h"
#include "aot/system_call.h"
#include "error/render_context.h"
#include "support/file_io.h"

namespace qiml::aot {

Result<std::string, ErrorList> QimCompiler::cook(std::string_view source) {
    auto cooked = cook_and_open(source);
    if (!cooked.ok()) return std::move(cooked).error();
    return cache_path(source);
}

Result<FileDescriptor, ErrorList> QimCompiler::cook_and_open(std::string_view source) {
    // Nothing is opened, nor written beside it, unless the source is a regular file.
    auto source_info = stat_path(source);
    if (!source_info.ok()) return single_error(source_read_error(source, source_info.error().text));
    if (auto regular = require_regular_source(source, *source_info); !regular.ok()) {
        return single_error(std::move(regular).error());
    }
    // Taken before the read: a source written while it is read or compiled
    // then carries another time than the cache, which is thus stale.
    const struct timespec source_time = source_info->st_mtim;
    auto text = read_file_utf8(source);
    if (!text.ok()) return single_error(source_read_error(source, text.error().message));
    auto blob = [&] {
        // Reports rendered while the file is evaluated quote the file, not
        // the document the thread had in hand; the caller's pair comes back.
        ErrorRenderContextGuard guard = push_error_render_context(source, *text);
        return compile_text(*text);
    }();
    if (!blob.ok()) {
        // The errors point at lines of this file: they carry its name and
        // text, so they render against it whatever document is in hand.
        ErrorList errors = std::move(blob).error();
        auto origin = std::make_shared<const ErrorOrigin>(std::string(source), std::move(*text));
        for (QimlError& error : errors) error = std::move(error).with_origin_if_absent(origin);
        return errors;
    }
    auto bytes = archive_blob(*blob);
    if (!bytes.ok()) {
        return single_error(
            QimlError(DirectiveError{"cook", "failed to archive cooked output: " + bytes.error()}));
    }

    // The cache itself changes only by the rename at the end, in one step.
    const std::string cache = cache_path(source);
    auto installed = install_cache_file(temp_cache_path(cache), cache, *bytes, source_time);
    if (!installed.ok()) return single_error(std::move(installed).error());
    return std::move(*installed);
}

}  // namespace qiml::aot

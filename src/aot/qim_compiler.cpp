#include "aot/qim_compiler.h"

#include <memory>

#include "aot/archive_blob.h"
#include "aot/cache_freshness.h"
#include "aot/cache_install.h"
#include "aot/cache_paths.h"
#include "aot/cache_source.h"
#include "aot/compile_text.h"
#include "aot/source_record.h"
#include "aot/system_call.h"
#include "error/render_context.h"

namespace qiml::aot {

Result<std::string, ErrorList> QimCompiler::cook(std::string_view source) {
    auto cooked = cook_and_open(source, Reuse::Never);
    if (!cooked.ok()) return std::move(cooked).error();
    return cache_path(source);
}

namespace {

struct CompiledSource {
    SourceSnapshot snapshot;
    ArchiveBytes bytes;
};

Result<CompiledSource, ErrorList> compile_source(std::string_view source) {
    auto snapshot = read_source(source);
    if (!snapshot.ok()) return single_error(std::move(snapshot).error());
    auto blob = [&] {
        // Reports rendered while the file is evaluated quote the file, not
        // the document the thread had in hand; the caller's pair comes back.
        ErrorRenderContextGuard guard = push_error_render_context(source, snapshot->text);
        return compile_text(snapshot->text);
    }();
    if (!blob.ok()) {
        // The errors point at lines of this file: they carry its name and
        // text, so they render against it whatever document is in hand.
        ErrorList errors = std::move(blob).error();
        auto origin = std::make_shared<const ErrorOrigin>(std::string(source), std::move(snapshot->text));
        for (QimlError& error : errors) error = std::move(error).with_origin_if_absent(origin);
        return errors;
    }
    auto bytes = archive_blob(*blob);
    if (!bytes.ok()) {
        return single_error(
            QimlError(DirectiveError{"cook", "failed to archive cooked output: " + bytes.error()}));
    }
    return CompiledSource{std::move(*snapshot), std::move(*bytes)};
}

}  // namespace

Result<FileDescriptor, ErrorList> QimCompiler::cook_and_open(std::string_view source, Reuse reuse) {
    // Nothing is written beside the source unless it is a regular file.
    auto named = stat_path(source);
    if (!named.ok()) return single_error(source_read_error(source, named.error().text));
    if (auto regular = require_regular_source(source, *named); !regular.ok()) {
        return single_error(std::move(regular).error());
    }

    // Held from before the source is read until the cache is in place, so
    // that loads waiting for this cook find its cache and compile nothing.
    const std::string cache = cache_path(source);
    auto temp = TempCacheFile::hold(temp_cache_path(cache));
    if (!temp.ok()) {
        // A wait for another cook that the embedder stopped ends the cook now.
        if (temp.error().stopped) return single_error(std::move(temp.error().error));
        // The source's own faults come first, as they would with the file
        // created after the compile.
        auto compiled = compile_source(source);
        if (!compiled.ok()) return std::move(compiled).error();
        return single_error(std::move(temp.error().error));
    }
    if (reuse == Reuse::FreshCache) {
        auto look = look_at_cache(source, cache);
        if (!look.ok()) return single_error(std::move(look).error());
        if (look->state == CacheLook::State::Fresh) return std::move(look->file);
    }

    auto compiled = compile_source(source);
    if (!compiled.ok()) return std::move(compiled).error();
    const SourceSnapshot& snapshot = compiled->snapshot;
    const struct stat& read = snapshot.info;
    if (auto written = temp->write(compiled->bytes, read.st_mtim); !written.ok()) {
        return single_error(std::move(written).error());
    }
    // The record is confirmed when the source is known to hold what was
    // compiled at a moment when the file system's clock had passed its
    // change time, so that any change since moves that time: the source was
    // last changed before the temporary file was created, ahead of the read,
    // or, failing that, it is read again once the clock has passed.
    const bool confirmed = earlier(read.st_ctim, temp->created()) ||
                           (temp->wait_for_clock_past(read.st_ctim, read.st_mtim) &&
                            file_holds(snapshot.file.get(), read, snapshot.digest));
    // Without extended attributes the cache is judged by its time alone.
    write_source_record(temp->fd(), SourceRecord::of(read, snapshot.digest, confirmed));

    // The cache itself changes only by the rename at the end, in one step.
    auto installed = std::move(*temp).install_as(cache);
    if (!installed.ok()) return single_error(std::move(installed).error());
    return std::move(*installed);
}

}  // namespace qiml::aot

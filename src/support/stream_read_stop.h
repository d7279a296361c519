#pragma once

namespace qiml {

// The moments at which a read that may wait on a stream (a pipe, a FIFO, a
// terminal) asks whether to give up. A regular file never waits, so nothing
// asks before its reads.
enum class StreamWait {
    // Before each read that may block: a stop decided earlier in the same call
    // ends it at once, rather than letting it wait on a writer again.
    BeforeRead,
    // A signal interrupted the read: its handlers may run now.
    Interrupted,
};

// Answers true to make the read fail. It runs on the reading thread, inside
// the library call, and may run code of the embedder (signal handlers) that
// calls into the library again.
using StreamReadStopCheck = bool (*)(StreamWait);

// Installs the check for the whole process; null, the default, lets every read
// go on. Installing the same check again changes nothing.
void install_stream_read_stop_check(StreamReadStopCheck check);

// The installed check's answer; false when none is installed.
bool stream_read_should_stop(StreamWait wait);

}  // namespace qiml

#pragma once

#include <vector>

#include "support/text.h"

namespace qiml {

// While one is open on a thread, the text blocks that thread makes are
// local: no other thread can reach them yet, so copying and dropping them
// costs a plain counter update instead of an atomic one (an evaluation copies
// each key and value into several task lists, and the atomic updates were a
// large share of its time). Closing the outermost scope publishes them: every
// block still referenced becomes an ordinary shared block, and every block
// no longer referenced is freed then.
//
// Nothing made inside a scope may be handed to another thread before the
// scope closes. Scopes nest; only the outermost one publishes.
class TextLocalScope {
public:
    TextLocalScope();
    ~TextLocalScope();
    TextLocalScope(const TextLocalScope&) = delete;
    TextLocalScope& operator=(const TextLocalScope&) = delete;

private:
    void publish() noexcept;

    bool outermost_ = false;
    std::vector<void*> blocks_;
};

// While one lives, the thread is outside the scope that is open on it: the
// texts it makes are shared from the start, and a scope opened meanwhile is
// an outermost one. For code run from inside a library call that may hand
// texts to other threads before the call's scope closes (a callback into the
// embedder).
class TextLocalScopePause {
public:
    TextLocalScopePause() noexcept : paused_(text_detail::local_blocks) { text_detail::local_blocks = nullptr; }
    ~TextLocalScopePause() { text_detail::local_blocks = paused_; }
    TextLocalScopePause(const TextLocalScopePause&) = delete;
    TextLocalScopePause& operator=(const TextLocalScopePause&) = delete;

private:
    std::vector<void*>* paused_;
};

}  // namespace qiml

#pragma once

#include <cstdint>

#include "python/python_api.h"

namespace qiml::python {

// The calling thread's identity. Where the compiler can read the thread
// pointer (the address of the thread's control block, distinct for every
// live thread) from its register, that replaces two library calls on every
// method call.
inline std::uintptr_t current_thread_id() {
#if defined(__has_builtin) && (defined(__x86_64__) || defined(__aarch64__))
#if __has_builtin(__builtin_thread_pointer)
    return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer());
#else
    return PyThread_get_thread_ident();
#endif
#else
    return PyThread_get_thread_ident();
#endif
}

// Thread binding and shared/exclusive access of a wrapper object. An instance
// may be used only on the thread that created it, and a call that holds shared
// access (say, while converting an argument runs Python code) keeps an
// exclusive call on the same instance (close, a mutator) from running inside it.
struct ObjectAccess {
    std::uintptr_t owner_thread;
    Py_ssize_t holders;  // > 0: shared holders; -1: held exclusively; 0: free

    void bind_to_current_thread() {
        owner_thread = current_thread_id();
        holders = 0;
    }
    bool on_owner_thread() const { return owner_thread == current_thread_id(); }
};

// Raises the internal failure for use off the owner thread; always false.
bool refuse_foreign_thread(const char* class_name);

// Raises the internal failure when `access` is used off its owner thread.
// Inline: every call on an instance passes here.
inline bool check_owner_thread(const ObjectAccess& access, const char* class_name) {
    return access.on_owner_thread() || refuse_foreign_thread(class_name);
}

// Raises the RuntimeError of a shared access refused; the constructor's slow path.
void refuse_shared_access();

// Scoped access; check ok() after construction (a RuntimeError is set when
// the access conflicts with one already held).
class SharedAccess {
public:
    explicit SharedAccess(ObjectAccess& access) : access_(access), held_(access.holders >= 0) {
        if (held_) {
            ++access_.holders;
        } else {
            refuse_shared_access();
        }
    }
    ~SharedAccess() {
        if (held_) --access_.holders;
    }
    SharedAccess(const SharedAccess&) = delete;
    SharedAccess& operator=(const SharedAccess&) = delete;
    bool ok() const { return held_; }

private:
    ObjectAccess& access_;
    bool held_;
};

class ExclusiveAccess {
public:
    explicit ExclusiveAccess(ObjectAccess& access);
    ~ExclusiveAccess();
    ExclusiveAccess(const ExclusiveAccess&) = delete;
    ExclusiveAccess& operator=(const ExclusiveAccess&) = delete;
    bool ok() const { return held_; }

private:
    ObjectAccess& access_;
    bool held_;
};

// Reports, through the interpreter's unraisable hook, that an object bound to
// another thread was released here and its contents are left allocated.
void report_foreign_release(const char* class_name);

// Frees a thread-bound object's contents when it is released: on its owner
// thread they are deleted; on any other they are not ours to free and stay
// allocated for good, which is reported.
template <class Contents>
void release_contents(Contents*& contents, const ObjectAccess& access, const char* class_name) {
    if (contents == nullptr) return;
    if (access.on_owner_thread()) {
        delete contents;
    } else {
        report_foreign_release(class_name);
    }
    contents = nullptr;
}

}  // namespace qiml::python

#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <utility>

#include "error/errors_kept.h"
#include "error/qiml_error.h"

namespace qiml {

// The errors one evaluation collects, in the order added. Up to four are held
// in place without touching the heap (an error is one pointer wide); the
// fifth moves them all to a heap list. An evaluation that keeps only its
// first error drops every later one.
class ErrorAccumulator {
public:
    static constexpr std::size_t kInlineCapacity = 4;

    explicit ErrorAccumulator(ErrorsKept kept = ErrorsKept::All) : kept_(kept) {}
    ErrorAccumulator(ErrorAccumulator&& other) noexcept : kept_(other.kept_) { take(std::move(other)); }
    ErrorAccumulator& operator=(ErrorAccumulator&& other) noexcept {
        if (this != &other) {
            clear();
            kept_ = other.kept_;
            take(std::move(other));
        }
        return *this;
    }
    ErrorAccumulator(const ErrorAccumulator&) = delete;
    ErrorAccumulator& operator=(const ErrorAccumulator&) = delete;
    ~ErrorAccumulator() { clear(); }

    void push(QimlError error) {
        if (kept_ == ErrorsKept::First && !empty()) return;
        if (spilled_) {
            heap_.push_back(std::move(error));
            return;
        }
        if (inline_size_ < kInlineCapacity) {
            new (raw(inline_size_)) QimlError(std::move(error));
            ++inline_size_;
            return;
        }
        heap_.reserve(2 * kInlineCapacity);
        for (std::size_t i = 0; i < inline_size_; ++i) heap_.push_back(std::move(*slot(i)));
        destroy_inline();
        spilled_ = true;
        heap_.push_back(std::move(error));
    }

    ErrorsKept kept() const { return kept_; }
    std::size_t size() const { return spilled_ ? heap_.size() : inline_size_; }
    bool empty() const { return size() == 0; }
    // Whether the errors have moved to the heap.
    bool spilled() const { return spilled_; }
    const QimlError& operator[](std::size_t i) const { return spilled_ ? heap_[i] : *slot(i); }

    // Every error in order; absent when there is none.
    std::optional<ErrorList> finish() && {
        if (empty()) return std::nullopt;
        if (spilled_) {
            ErrorList list = std::move(heap_);
            heap_ = ErrorList();
            spilled_ = false;
            return list;
        }
        ErrorList list;
        list.reserve(inline_size_);
        for (std::size_t i = 0; i < inline_size_; ++i) list.push_back(std::move(*slot(i)));
        destroy_inline();
        return list;
    }

private:
    void* raw(std::size_t i) { return storage_ + i * sizeof(QimlError); }
    QimlError* slot(std::size_t i) { return std::launder(static_cast<QimlError*>(raw(i))); }
    const QimlError* slot(std::size_t i) const {
        return std::launder(reinterpret_cast<const QimlError*>(storage_ + i * sizeof(QimlError)));
    }
    void destroy_inline() {
        for (std::size_t i = 0; i < inline_size_; ++i) slot(i)->~QimlError();
        inline_size_ = 0;
    }
    void clear() {
        destroy_inline();
        heap_.clear();
        spilled_ = false;
    }
    void take(ErrorAccumulator&& other) {
        if (other.spilled_) {
            heap_ = std::move(other.heap_);
            other.heap_ = ErrorList();
            spilled_ = true;
            other.spilled_ = false;
            return;
        }
        for (std::size_t i = 0; i < other.inline_size_; ++i) {
            new (raw(i)) QimlError(std::move(*other.slot(i)));
        }
        inline_size_ = other.inline_size_;
        other.destroy_inline();
    }

    ErrorsKept kept_;
    alignas(QimlError) unsigned char storage_[kInlineCapacity * sizeof(QimlError)];
    std::size_t inline_size_ = 0;
    bool spilled_ = false;
    ErrorList heap_;
};

}  // namespace qiml

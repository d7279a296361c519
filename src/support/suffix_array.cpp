#include "support/suffix_array.h"

#include <algorithm>
#include <numeric>
#include <span>

namespace qiml {
namespace {

constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

// Sorts the suffixes of `s`, whose symbols are below `alphabet`, into `sa`
// (as long as `s`) by induced sorting. The text ends in a virtual sentinel
// smaller than every symbol. A suffix is S-type when it is smaller than the
// next one, else L-type; a leftmost S-type (LMS) suffix follows an L-type one.
// Sorted LMS suffixes place every other suffix in two passes, and the LMS
// suffixes are sorted by recursion on a text of at most half the length,
// built in the unused half of `sa`.
template <class Symbol>
void sort_suffixes(std::span<const Symbol> s, std::span<std::uint32_t> sa, std::size_t alphabet) {
    const std::size_t n = s.size();
    if (n == 0) return;
    PageVector<bool> is_s(n, false);  // the last suffix is greater than the sentinel after it
    for (std::size_t i = n - 1; i-- > 0;) is_s[i] = s[i] < s[i + 1] || (s[i] == s[i + 1] && is_s[i + 1]);
    const auto is_lms = [&](std::size_t i) { return i > 0 && is_s[i] && !is_s[i - 1]; };

    // starts[c] is where the suffixes that begin with symbol c start in `sa`.
    PageVector<std::uint32_t> starts(alphabet + 1, 0);
    for (const Symbol c : s) ++starts[static_cast<std::size_t>(c) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    PageVector<std::uint32_t> next(alphabet);
    const auto bucket_ends = [&] { std::copy(starts.begin() + 1, starts.end(), next.begin()); };

    // With the LMS suffixes at the ends of their buckets, L-type suffixes are
    // placed left to right at their buckets' fronts, each after the suffix
    // that follows it, then S-type ones right to left at their buckets' ends.
    const auto induce = [&] {
        std::copy(starts.begin(), starts.end() - 1, next.begin());
        sa[next[s[n - 1]]++] = static_cast<std::uint32_t>(n - 1);  // follows the sentinel, the least suffix
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t j = sa[i];
            if (j != kEmpty && j > 0 && !is_s[j - 1]) sa[next[s[j - 1]]++] = j - 1;
        }
        bucket_ends();
        for (std::size_t i = n; i-- > 0;) {
            const std::uint32_t j = sa[i];
            if (j != kEmpty && j > 0 && is_s[j - 1]) sa[--next[s[j - 1]]] = j - 1;
        }
    };

    // First the LMS substrings (from one LMS position to the next) are
    // sorted, with the LMS positions in text order.
    std::fill(sa.begin(), sa.end(), kEmpty);
    bucket_ends();
    std::size_t lms_count = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (is_lms(i)) {
            sa[--next[s[i]]] = static_cast<std::uint32_t>(i);
            ++lms_count;
        }
    }
    induce();
    if (lms_count == 0) return;  // a non-increasing text: the L-type pass sorted it all

    std::size_t sorted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (is_lms(sa[i])) sa[sorted++] = sa[i];
    }

    // Equal LMS substrings get one name. LMS positions are at least two
    // apart, so position p's name fits at lms_count + p / 2.
    const auto same_lms_substring = [&](std::size_t a, std::size_t b) {
        for (std::size_t d = 0;; ++d) {
            if (a + d == n || b + d == n) return false;  // the sentinel ends only one of them
            if (s[a + d] != s[b + d] || is_s[a + d] != is_s[b + d]) return false;
            if (d > 0 && is_lms(a + d)) return true;  // both end here: their types agree so far
        }
    };
    std::fill(sa.begin() + static_cast<std::ptrdiff_t>(lms_count), sa.end(), kEmpty);
    std::uint32_t names = 0;
    for (std::size_t k = 0; k < lms_count; ++k) {
        const std::uint32_t position = sa[k];
        if (k == 0 || !same_lms_substring(position, sa[k - 1])) ++names;
        sa[lms_count + position / 2] = names - 1;
    }
    // The names in text order make the reduced text, at the end of `sa`.
    for (std::size_t i = n, j = n; i-- > lms_count;) {
        if (sa[i] != kEmpty) sa[--j] = sa[i];
    }
    const std::span<std::uint32_t> reduced_sa = sa.first(lms_count);
    const std::span<const std::uint32_t> reduced = sa.last(lms_count);
    if (names < lms_count) {
        sort_suffixes<std::uint32_t>(reduced, reduced_sa, names);
    } else {
        for (std::size_t i = 0; i < lms_count; ++i) reduced_sa[reduced[i]] = static_cast<std::uint32_t>(i);
    }

    // The reduced text's order is the LMS suffixes' order: back to positions,
    // which take the reduced text's place.
    for (std::size_t i = 1, j = n - lms_count; i < n; ++i) {
        if (is_lms(i)) sa[j++] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t k = 0; k < lms_count; ++k) sa[k] = sa[n - lms_count + sa[k]];
    std::fill(sa.begin() + static_cast<std::ptrdiff_t>(lms_count), sa.end(), kEmpty);
    // Each moves to its bucket's end, which is never before its rank.
    bucket_ends();
    for (std::size_t k = lms_count; k-- > 0;) {
        const std::uint32_t position = sa[k];
        sa[k] = kEmpty;
        sa[--next[s[position]]] = position;
    }
    induce();
}

}  // namespace

PageVector<std::uint32_t> suffix_array(std::string_view text) {
    PageVector<std::uint32_t> sa(text.size());
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    sort_suffixes(bytes, std::span<std::uint32_t>(sa), 256);
    return sa;
}

}  // namespace qiml

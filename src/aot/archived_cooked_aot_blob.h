#pragma once

#include <cstddef>
#include <cstdint>

namespace qiml::aot {

// One array of a cache file as check_archive found it: its byte position in
// the file and its element count (bytes, for the string pool). A checked
// array lies wholly before the root record.
struct ArchivedArray {
    std::size_t start = 0;
    std::uint32_t count = 0;
};

// The root record of a cache file, read and checked by check_archive. Only
// the array bounds are checked; the version and every element's contents are
// left to the reader.
struct ArchivedCookedAotBlob {
    std::uint32_t version = 0;
    ArchivedArray string_blob;
    ArchivedArray nodes;
    ArchivedArray key_spans;
    ArchivedArray value_spans;
    ArchivedArray hash_table;
};

}  // namespace qiml::aot

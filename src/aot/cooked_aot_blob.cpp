#include "aot/cooked_aot_blob.h"

namespace qiml::aot {

CookedAotBlob CookedAotBlob::empty() {
    CookedAotBlob blob;
    blob.nodes.push_back(FlatNode{static_cast<std::uint32_t>(NodeKind::Root), NONE_INDEX, NONE_INDEX,
                                  NONE_INDEX});
    blob.key_spans.push_back(Span{0, 0});
    blob.value_spans.push_back(Span{0, 0});
    return blob;
}

}  // namespace qiml::aot

/* A clip's entry-point map as libbluray parsed it (bd_get_clpi), for the
 * one walk of bdmv_layout.h: the first stream's map, the one libbluray
 * seeks by. */
#ifndef BDMV_PARSED_MAP_H
#define BDMV_PARSED_MAP_H

#include <libbluray/clpi_data.h>

#include "bdmv_layout.h"

namespace bdmv {

class ParsedEntryMap {
public:
    explicit ParsedEntryMap(const CLPI_CL &clip)
        : map_(clip.cpi.num_stream_pid >= 1 && clip.cpi.entry != nullptr ? &clip.cpi.entry[0] : nullptr)
    {
        if (map_ != nullptr && (map_->coarse == nullptr || map_->fine == nullptr)) {
            map_ = nullptr;
        }
    }

    uint32_t coarseCount() const { return map_ != nullptr ? map_->num_ep_coarse : 0; }
    uint32_t fineCount() const { return map_ != nullptr ? map_->num_ep_fine : 0; }
    uint32_t coarseFineRef(uint32_t c) const
    {
        return map_->coarse[c].ref_ep_fine_id < 0 ? 0 : (uint32_t)map_->coarse[c].ref_ep_fine_id;
    }
    uint64_t coarseTime(uint32_t c) const { return (uint64_t)map_->coarse[c].pts_ep; }
    uint32_t coarsePacket(uint32_t c) const { return map_->coarse[c].spn_ep; }
    uint64_t fineTime(uint32_t f) const { return (uint64_t)map_->fine[f].pts_ep; }
    uint32_t finePacket(uint32_t f) const { return map_->fine[f].spn_ep; }

private:
    const CLPI_EP_MAP_ENTRY *map_;
};

} // namespace bdmv

#endif /* BDMV_PARSED_MAP_H */

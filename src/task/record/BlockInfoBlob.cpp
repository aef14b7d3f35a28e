/*
 * Flattens channel blocks into one byte column by appending fixed-width fields, passing over
 * blocks it cannot record.
 */
#include "task/record/BlockInfoBlob.h"

namespace ZkTorvane {

namespace {

void PutLittleEndian(uint64_t value, int bytes, std::vector<uint8_t>* pOut) {
    // Shifting takes the lowest byte first whatever the host's byte order: 400 (0x190) gives 90,
    // 01, then zeros.
    for (int i = 0; i < bytes; ++i) pOut->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> EncodeBlockInfo(std::span<const ChannelBlock> blocks) {
    std::vector<uint8_t> blob;
    for (const ChannelBlock& block : blocks) {
        if (block.channel < 0 || block.channel >= int32_t(kChannelCount) ||
            block.end <= block.begin)
            continue;
        PutLittleEndian(block.begin, 8, &blob);
        PutLittleEndian(block.end, 8, &blob);
        PutLittleEndian(uint32_t(block.channel), 4, &blob);
        PutLittleEndian(0, 4, &blob);
    }
    return blob;
}

}  // namespace ZkTorvane

// The templet page follows the sensor types the meter holds while the dialog is open.

#include <cstring>

#include "uFrameZOR8SensorTempletData.h"

void TFrameZOR8SensorTempletData::pTypesFollowed(const TSensorTypeSumData& ASensorTypes) {
    if (std::memcmp(&ASensorTypes, &FPart.SensorTypeSumData, sizeof ASensorTypes) == 0) return;
    FPart.SensorTypeSumData = ASensorTypes;
    pFillTypeLists();
    if (FSensorTempletIndex >= 0 && size_t(FSensorTempletIndex) < fCount()) pShowTemplet();
}

void TFrameZOR8SensorTempletData::pShortBlocksFollowed(const std::map<uint8_t, uint32_t>& AShort) {
    FPart.ShortBlocks = AShort;
    FWriteChain->SetShortBlocks(AShort);
}

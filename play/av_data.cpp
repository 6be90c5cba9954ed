/*
 * Creates, sizes and frees the items of the output pool. Construction can leave either pointer
 * null, which Prepare reports as false.
 */
#include "play/av_data.h"

#include <new>

#include "cardapi/picturo.h"

AV_DATA::AV_DATA() : buffer(new (std::nothrow) Buffer_t), sample(new (std::nothrow) MediaSample) {}

AV_DATA::~AV_DATA() {
    delete buffer;
    buffer = nullptr;
    // The library frees the sample's data first, while the struct that points to it still exists.
    if (sample) YTMedia_ReleaseSample(sample);
    delete sample;
    sample = nullptr;
}

bool AV_DATA::Prepare(uint32_t frame_capacity, const AUDIO_FORMAT& format, int audio_samples) {
    if (buffer == nullptr || sample == nullptr) return false;
    if (!buffer->Reserve(frame_capacity) || buffer->m_pData == nullptr || buffer->m_nCapacity < frame_capacity)
        return false;
    // Two bytes a sample in each of two planes: 1920 samples need 3840 bytes a plane.
    const uint32_t plane_bytes = uint32_t(audio_samples) * 2;
    return YTMedia_Audio_AllocSampleData(sample, &format, audio_samples) == PICTURO_OK && sample->planes[0] &&
           sample->planes[1] && sample->plane_bytes[0] >= plane_bytes && sample->plane_bytes[1] >= plane_bytes;
}

AV_DATA* AV_DATA::NewItem() { return new (std::nothrow) AV_DATA; }

void AV_DATA::DeleteItem(AV_DATA* item) { delete item; }

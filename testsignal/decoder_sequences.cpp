/*
 * Keeps a fixed table of decoder sequences and picks which of them suit a machine. The lookups by
 * id share one range check and read the table, while the adapter texts are reduced to two flags
 * that index a second table of id lists. All tables are constant, so no order of calls is needed.
 */
#include "testsignal/decoder_sequences.h"

#include <cwctype>

#include "testsignal/testsignal.h"

namespace {

struct SequenceRow {
    const wchar_t* name;
    int count;
    int kinds[VIDEO_SEQUENCE_MAX_KINDS];
};

// The row position is the sequence id, so the rows must stay in the order of the VIDEO_SEQUENCE_
// ids.
const SequenceRow kSequences[VIDEO_SEQUENCE_COUNT] = {
    {L"Nvidia->Intel QSV->CPU", 3, {VIDEO_DECODER_CUVID, VIDEO_DECODER_QSV, VIDEO_DECODER_SOFTWARE}},
    {L"Nvidia->CPU", 2, {VIDEO_DECODER_CUVID, VIDEO_DECODER_SOFTWARE}},
    {L"CPU", 1, {VIDEO_DECODER_SOFTWARE}},
    {L"Intel QSV->Nvidia->CPU", 3, {VIDEO_DECODER_QSV, VIDEO_DECODER_CUVID, VIDEO_DECODER_SOFTWARE}},
    {L"Intel QSV->CPU", 2, {VIDEO_DECODER_QSV, VIDEO_DECODER_SOFTWARE}},
};

// Index: NVIDIA seen (bit 0), Intel seen (bit 1).
const std::vector<int> kSupported[4] = {
    {VIDEO_SEQUENCE_CPU},
    {VIDEO_SEQUENCE_NVIDIA_CPU, VIDEO_SEQUENCE_CPU},
    {VIDEO_SEQUENCE_INTEL_CPU, VIDEO_SEQUENCE_CPU},
    {VIDEO_SEQUENCE_NVIDIA_INTEL_CPU, VIDEO_SEQUENCE_NVIDIA_CPU, VIDEO_SEQUENCE_CPU,
     VIDEO_SEQUENCE_INTEL_NVIDIA_CPU, VIDEO_SEQUENCE_INTEL_CPU},
};

bool InRange(int id) { return id >= 0 && id < VIDEO_SEQUENCE_COUNT; }

}  // namespace

const wchar_t* VideoSequenceName(int id) { return InRange(id) ? kSequences[id].name : nullptr; }

int VideoSequenceKinds(int id, const int** kinds) {
    // On a bad id *kinds is left untouched, so callers must check the count first.
    if (!InRange(id)) return 0;
    *kinds = kSequences[id].kinds;
    return kSequences[id].count;
}

std::vector<int> SupportedSequencesFor(const std::vector<std::wstring>& adapterDescriptions) {
    bool intel = false, nvidia = false;
    // Taken by value because the text is lower-cased in place.
    for (std::wstring d : adapterDescriptions) {
        for (wchar_t& c : d) c = wchar_t(std::towlower(wint_t(c)));
        if (d.find(L"intel") != std::wstring::npos)
            intel = true;
        else if (d.find(L"nvidia") != std::wstring::npos)
            nvidia = true;
    }
    // Intel alone gives index 2, hence ids 4 and 2.
    return kSupported[(intel ? 2 : 0) | (nvidia ? 1 : 0)];
}

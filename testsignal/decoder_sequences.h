// The video-decoder sequences: their names, the decoder kinds each tries, and which of them a
// machine can use, judged from the descriptions of its display adapters.
#pragma once

#include <string>
#include <vector>

enum { VIDEO_SEQUENCE_COUNT = 5, VIDEO_SEQUENCE_MAX_KINDS = 3 };

// NULL for an id outside 0 to 4.
const wchar_t* VideoSequenceName(int id);
// The decoder kinds of sequence id in the order tried; 0 for an id outside 0 to 4.
int VideoSequenceKinds(int id, const int** kinds);

// An adapter is Intel when its lower-cased description holds "intel", else NVIDIA when it
// holds "nvidia". Both seen: 0-4; NVIDIA only: 1, 2; Intel only: 4, 2; neither: 2.
std::vector<int> SupportedSequencesFor(const std::vector<std::wstring>& adapterDescriptions);

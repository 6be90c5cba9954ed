// The library's entry point and its six exports.
#include <windows.h>

#include <mutex>
#include <vector>

#include "testsignal/audio_generator.h"
#include "testsignal/decode/clip_decoder.h"
#include "testsignal/decoder_sequences.h"
#include "testsignal/display_adapters.h"
#include "testsignal/module_folder.h"
#include "testsignal/testsignal.h"
#include "testsignal/timecode_generator.h"
#include "testsignal/video_generator.h"
#include "testsignal/zeroed_new.h"

namespace {
// Filled by the first GetSupportVideoModuleSequence call and kept while the library stays loaded,
// so later adapter changes are not noticed.
std::vector<int> s_vecModuleSequence;
std::mutex s_mtxModuleSequence;
}  // namespace

// The folder is written at process attach only, before any other thread can read it.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) RecordModuleFolder(instance);
    return TRUE;
}

TESTSIGNAL_API IVideoGenerator* VideoGenerator_CreateInstance() { return NewZeroed<CVideoGenerator>(); }

TESTSIGNAL_API IAudioGenerator* AudioGenerator_CreateInstance() { return NewZeroed<CAudioGenerator>(); }

TESTSIGNAL_API ITimeCodeGenerator* TimeCodeGenerator_CreateInstance() { return NewZeroed<CTimeCodeGenerator>(); }

TESTSIGNAL_API IClipDecoder* ClipDecoder_CreateInstance() { return CreateClipDecoder(); }

TESTSIGNAL_API int GetSupportVideoModuleSequence(int* out, int capacity) {
    // Held through detection and copying, so two first callers cannot fill the list at the same
    // time.
    std::lock_guard<std::mutex> hold(s_mtxModuleSequence);
    // Every supported list holds at least the CPU sequence, so an empty vector can only mean that
    // detection has not run yet.
    if (s_vecModuleSequence.empty()) s_vecModuleSequence = SupportedSequencesFor(DisplayAdapterDescriptions());
    const int n = int(s_vecModuleSequence.size());
    // A short buffer gets nothing rather than a part. The count is returned either way, so a
    // caller can pass null first to learn the size.
    if (out && capacity >= n)
        for (int i = 0; i < n; ++i) out[i] = s_vecModuleSequence[i];
    return n;
}

TESTSIGNAL_API const wchar_t* GetVideoModuleSequenceName(int id) { return VideoSequenceName(id); }

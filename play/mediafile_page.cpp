/*
 * Feeds output frames from a clip decoder and loops the clip by swapping in a second one. Start
 * opens the front decoder and parks the cue thread; FillFrame reads from the front and, within the
 * last 5 s, resumes that thread to open the back decoder. At the clip's end FillFrame releases the
 * front and takes the back in its place. m_pBack is the handover between the two threads, and Stop
 * ends the cue thread before releasing either decoder.
 */
#include "play/mediafile_page.h"

#include <windowsx.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "cardapi/picturo.h"
#include "common/mediahelpers.h"
#include "play/output_resource.h"
#include "play/play_app.h"

namespace {

const int64_t kCueAhead = 450000;  // 5 s in 90 kHz ticks
enum { CUE_POLL_MS = 20, CUE_POLLS = 50, MSG_PATH_LONG = 100 };
const wchar_t kMediaFilter[] = L"All files (*.*)|*.*||";

// Whether `frames` output frames at num/den reach the end of a clip of `duration` 90 kHz ticks:
// the last frame of a clip is the one whose period reaches its duration.
bool FramesReachEnd(uint64_t frames, int32_t num, int32_t den, int64_t duration) {
    // Cross-multiplied to avoid rounding. A clip of 900000 ticks at 25/1 ends at frame 250, where
    // both sides are 22500000; frame 249 gives 22410000 and is still inside.
    return int64_t(frames) * 90000 * den >= duration * num;
}

// The frame's audio planes silent: never the item's old sound.
void Silence(MediaSample* audio) {
    for (int i = 0; i < 2; ++i)
        if (audio->planes[i]) std::memset(audio->planes[i], 0, audio->plane_bytes[i]);
}

}  // namespace

CDlgAVMediaFile::CDlgAVMediaFile(const ISendState* owner)
    : CAVDataDialog(IDD_DLG_AV_MEDIAFILE, owner),
      m_szPath{},
      m_nSequence(-1),
      m_pFront(nullptr),
      m_pBack(nullptr),
      m_nFrontFrames(0),
      m_audioFormat{2, 48000, 6, 0, 3},
      m_szText{} {}

CDlgAVMediaFile::~CDlgAVMediaFile() { Destroy(); }

BOOL CDlgAVMediaFile::OnInitDialog() {
    HWND combo = Item(IDC_COMBO_DECODER);
    // The first call only asks for the count; the second fills the ids. The loop respects both
    // results in case they differ.
    const int count = GetSupportVideoModuleSequence(nullptr, 0);
    if (count > 0) {
        std::vector<int> ids(static_cast<size_t>(count));
        const int n = GetSupportVideoModuleSequence(ids.data(), count);
        for (int i = 0; i < n && i < count; ++i) {
            const wchar_t* name = GetVideoModuleSequenceName(ids[size_t(i)]);
            int line = ComboBox_AddString(combo, name ? name : L"");
            // Start reads the id back from the item data, so the line number itself has no
            // meaning.
            ComboBox_SetItemData(combo, line, ids[size_t(i)]);
        }
        ComboBox_SetCurSel(combo, 0);
    }
    g_dictionary.TranslateWindow(Handle(), IDD_DLG_AV_MEDIAFILE);
    return TRUE;
}

void CDlgAVMediaFile::OnDestroy() { Stop(); }

void CDlgAVMediaFile::OnCommand(int id, int code) {
    if (id == IDC_BTN_MEDIAFILE && code == BN_CLICKED) BrowseForFile(Handle(), IDC_EDIT_MEDIAFILE, kMediaFilter, nullptr);
}

int32_t CDlgAVMediaFile::SetFormat(int32_t width, int32_t height, uint32_t fourcc, int32_t rate_num,
                                   int32_t rate_den) {
    // OpenDecoder and FillFrame work from m_format, so the format has to be set before Start.
    KeepFormat(width, height, fourcc, rate_num, rate_den);
    return 1;
}

// Serves both Start and the cue thread, so front and back decoders get the same module sequence,
// frame rate and audio format. The caller owns the result and must release it.
IClipDecoder* CDlgAVMediaFile::OpenDecoder(const wchar_t* path) {
    if (path == nullptr || path[0] == 0 || path[0] == L'\t') return nullptr;
    IClipDecoder* decoder = ClipDecoder_CreateInstance();
    if (decoder == nullptr) return nullptr;
    // -1 means that no sequence was chosen, and the decoder keeps its own.
    if (m_nSequence != -1) decoder->SetVideoModuleSequence(m_nSequence);
    if (decoder->Open(path, path, -1, -1) > 0) {
        decoder->SetFrameRate(m_format.rate_num, m_format.rate_den);
        decoder->SetAudioFormat(&m_audioFormat);
        decoder->Start();
        return decoder;
    }
    // A decoder that did not open the file is released here, so the caller has only null to
    // handle.
    decoder->Release();
    return nullptr;
}

int32_t CDlgAVMediaFile::Start() {
    wchar_t path[PAGE_PATH_CHARS];
    if (!ReadEditPath(Handle(), IDC_EDIT_MEDIAFILE, path,
                      g_dictionary.Text(IDD_DLG_AV_MEDIAFILE, MSG_PATH_LONG, L"The path is too long.")))
        return SOURCE_START_REFUSED;
    HWND combo = Item(IDC_COMBO_DECODER);
    const int line = ComboBox_GetCurSel(combo);
    // Set before OpenDecoder, which reads it now and again for each back decoder.
    m_nSequence = line < 0 ? -1 : int32_t(ComboBox_GetItemData(combo, line));
    // Opened on the calling thread, so an unusable file fails Start before the cue thread exists
    // or any control is disabled.
    IClipDecoder* decoder = OpenDecoder(path);
    if (decoder == nullptr) return SOURCE_START_FAILED;
    // Parked before the path is set, so its first pass opens nothing.
    m_cueThread.Start(&CDlgAVMediaFile::CueThread, this, 0);
    m_cueThread.Pause(TRUE);
    m_pFront = decoder;
    m_nFrontFrames = 0;
    wcscpy_s(m_szPath, path);
    EnableWindow(Item(IDC_EDIT_MEDIAFILE), FALSE);
    EnableWindow(Item(IDC_BTN_MEDIAFILE), FALSE);
    EnableWindow(combo, FALSE);
    return SOURCE_STARTED;
}

int32_t CDlgAVMediaFile::Stop() {
    // Emptied first, so a cue pass that has not yet tested the path opens nothing more.
    m_szPath[0] = 0;
    // Waits for an open of the back decoder that is under way.
    m_cueThread.StopEx(INFINITE, FALSE);
    // Only after the thread has ended can no new back decoder appear behind these releases.
    if (m_pFront) m_pFront->Release();
    if (m_pBack) m_pBack->Release();
    m_pFront = nullptr;
    m_pBack = nullptr;
    // Stop may also run without a window; the decoders are released either way.
    if (Handle()) {
        EnableWindow(Item(IDC_EDIT_MEDIAFILE), TRUE);
        EnableWindow(Item(IDC_BTN_MEDIAFILE), TRUE);
        EnableWindow(Item(IDC_COMBO_DECODER), TRUE);
    }
    return 1;
}

int32_t CDlgAVMediaFile::FillFrame(uint8_t* buffer, MediaSample* audio, uint64_t frame) {
    // The count is asked for each frame because it can vary at fractional rates. 1920 samples make
    // 3840 bytes per plane and, with two channels, 7680 in all.
    const int samples = GetAudioSamplesPerFrame(frame, m_format.rate_num, m_format.rate_den);
    audio->width = samples;
    audio->plane_bytes[0] = audio->plane_bytes[1] = uint32_t(samples) * 2;
    audio->data_bytes = audio->plane_bytes[0] * uint32_t(audio->channels);
    audio->pts_start = int64_t(frame);
    // The sizes are already set, so the caller gets a full frame of silence along with the 0.
    if (m_pFront == nullptr || m_pFront->GetState() != CLIP_STATE_STARTED) {
        Silence(audio);
        return 0;
    }
    // With a null buffer no picture is wanted, and only the sound is read.
    if (buffer) YTMedia_Video_InitSampleData(&m_wrapper, m_format.fourcc, 0, m_format.width, 0, m_format.height, buffer);
    const int read = m_pFront->ReadConverted(buffer ? &m_wrapper : nullptr, false, audio);
    ++m_nFrontFrames;
    // Stamped again, so pts_start is the output frame number whatever the read left there.
    audio->pts_start = int64_t(frame);
    if (read <= 0 || !(read & CLIP_READ_AUDIO)) Silence(audio);

    const int64_t position = m_pFront->GetPosition();
    const int64_t duration = m_pFront->GetDuration();
    // A clip shorter than 5 s passes this test from its first frame, so its back decoder is
    // requested at once.
    if (position < duration - kCueAhead) return 1;
    // A parked thread with no back decoder has either not been asked or failed to open one; in the
    // second case the next frame asks again.
    if (m_pBack == nullptr && m_cueThread.IsPaused()) {
        OutputDebugStringW(L"prepair cue back file \n");
        m_cueThread.Resume();
    }
    // The decoder's position is the start of the frame just read, and it repeats the last
    // picture past the end: the switch follows the clip's last frame, so none plays twice.
    if (!FramesReachEnd(m_nFrontFrames, m_format.rate_num, m_format.rate_den, duration)) return 1;
    if (m_pBack == nullptr) {
        OutputDebugStringW(L"wait for back file cue done \n");
        // Blocks the producer for at most 50 polls of 20 ms, about one second.
        for (int i = 0; i < CUE_POLLS && m_pBack == nullptr; ++i) Sleep(CUE_POLL_MS);
    }
    m_pFront->Release();
    // If the back decoder is still missing, the front becomes null and later calls deliver silence
    // and return 0. This frame was already read, so it still returns 1.
    m_pFront = m_pBack;
    m_pBack = nullptr;
    m_nFrontFrames = 0;
    OutputDebugStringW(m_pFront ? L"switch to back file \n" : L"back file cue faild \n");
    return 1;
}

void CDlgAVMediaFile::ShowCacheCount(uint32_t queued) {
    swprintf(m_szText, 255, L"Cache Count : %d", int(queued));
    SetWindowTextW(Item(IDC_STATIC_CACHE), m_szText);
}

DWORD WINAPI CDlgAVMediaFile::CueThread(void* param) {
    static_cast<CDlgAVMediaFile*>(param)->Cue();
    return 0;
}

void CDlgAVMediaFile::Cue() {
    while (m_cueThread.NextPass()) {
        // An empty path means stopped or not yet started; a back decoder not yet taken is never
        // overwritten.
        if (m_szPath[0] && m_pBack == nullptr) {
            IClipDecoder* back = OpenDecoder(m_szPath);
            if (back) {
                m_pBack = back;
                OutputDebugStringW(L"back file cue done \n");
            }
        }
        // Parks after each pass, successful or not, so one Resume from FillFrame means one
        // attempt.
        m_cueThread.PauseSelf();
    }
    OutputDebugStringW(L"***CDlgAVMediaFile::CueThread  线程退出***\r\n");
}

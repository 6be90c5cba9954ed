/*
 * Supplies the output test with generated pictures and sound chosen on a dialog page. Start and
 * the selection changes read the controls and pass the choices to a video and an audio generator;
 * FillFrame then asks both for the data of one frame. FillFrame runs on the producer thread, so
 * calls into the generators are made under m_lock. SetFormat has to come before the first frame,
 * as the page begins with a size of 0 by 0.
 */
#include "play/generator_page.h"

#include <windowsx.h>

#include "common/mediahelpers.h"
#include "play/output_resource.h"
#include "play/page_inputs.h"
#include "play/play_app.h"

namespace {

struct SIGNAL_ITEM {
    wchar_t name[50];
    int32_t id;
};

const SIGNAL_ITEM VideoPatternList[] = {
    {L"100% ColorBar", VIDEO_PATTERN_COLORBAR_100}, {L"75% ColorBar", VIDEO_PATTERN_COLORBAR_75},
    {L"SMPTE ColorBar", VIDEO_PATTERN_COLORBAR_SMPTE}, {L"TestPattern", VIDEO_PATTERN_TEST_PATTERN},
    {L"Image1", VIDEO_PATTERN_ONES}, {L"Image2", VIDEO_PATTERN_RAMP},
    {L"Image3", VIDEO_PATTERN_COUNTER}, {L"ImageFile", VIDEO_PATTERN_IMAGE_FILE},
};

const SIGNAL_ITEM AudioSignalList[] = {
    {L"Sine", AUDIO_SIGNAL_SINE}, {L"Sine1", AUDIO_SIGNAL_SINE_1K}, {L"Sawtooth", AUDIO_SIGNAL_SAWTOOTH},
    {L"0toMax", AUDIO_SIGNAL_ZERO_TO_MAX}, {L"0toN", AUDIO_SIGNAL_ZERO_TO_N}, {L"8Frame", AUDIO_SIGNAL_8_FRAME},
    {L"FrameIdx", AUDIO_SIGNAL_FRAME_INDEX}, {L"WaveFile", AUDIO_SIGNAL_WAVE_FILE},
};

// Message ids of the page's window in the dictionary.
enum { MSG_TONE_RANGE = 100, MSG_LEVEL_RANGE = 101, MSG_PATH_LONG = 102 };

const wchar_t kImageFilter[] =
    L"所有图片|*.tga;*.jpg;*.png;*.bmp;*.gif;*.tif;*.pcx;*.jp2;*.pgx;*.pnm;*.mng;*.psd||";
const wchar_t kWaveFilter[] = L"Wave File (.wav)|*.wav||";

template <size_t N>
void FillSignalCombo(HWND combo, const SIGNAL_ITEM (&list)[N], int32_t selected) {
    for (const SIGNAL_ITEM& item : list) {
        // The id is attached to the line that the box reports, so a selection is found by its id
        // and not by its place in the list.
        int line = ComboBox_AddString(combo, item.name);
        ComboBox_SetItemData(combo, line, item.id);
        if (item.id == selected) ComboBox_SetCurSel(combo, line);
    }
}

// The item data of the selected line, -1 without a selection.
int32_t SelectedId(HWND combo) {
    int line = ComboBox_GetCurSel(combo);
    return line < 0 ? -1 : int32_t(ComboBox_GetItemData(combo, line));
}

}  // namespace

CDlgAVGenerator::CDlgAVGenerator(const ISendState* owner)
    : CAVDataDialog(IDD_DLG_AV_GENERATOR, owner),
      m_pVideo(nullptr),
      m_pAudio(nullptr),
      m_nCount(0),
      m_bPatternChanged(0),
      m_nTone(1000) {}

// Runs here so that this class's OnDestroy can still be reached to release the generators.
CDlgAVGenerator::~CDlgAVGenerator() { Destroy(); }

BOOL CDlgAVGenerator::OnInitDialog() {
    FillSignalCombo(Item(IDC_COMBO_PATTERN), VideoPatternList, VIDEO_PATTERN_COLORBAR_SMPTE);
    FillSignalCombo(Item(IDC_COMBO_SIGNAL), AudioSignalList, AUDIO_SIGNAL_SINE);
    SetDlgItemInt(Handle(), IDC_EDIT_LEVEL, 20, TRUE);
    SetDlgItemInt(Handle(), IDC_EDIT_TONE, 1000, TRUE);
    // Either generator may be null. The page still opens, and Start then reports
    // SOURCE_START_FAILED.
    m_pVideo = VideoGenerator_CreateInstance();
    m_pAudio = AudioGenerator_CreateInstance();
    g_dictionary.TranslateWindow(Handle(), IDD_DLG_AV_GENERATOR);
    return TRUE;
}

void CDlgAVGenerator::OnDestroy() {
    // Keeps a generator from being released in the middle of a FillFrame. Later calls find the
    // null pointers and skip the work.
    ATLock_t hold(&m_lock);
    if (m_pVideo) m_pVideo->Release();
    if (m_pAudio) m_pAudio->Release();
    m_pVideo = nullptr;
    m_pAudio = nullptr;
}

void CDlgAVGenerator::OnCommand(int id, int code) {
    if (id == IDC_BTN_IMAGE && code == BN_CLICKED) {
        BrowseForFile(Handle(), IDC_EDIT_IMAGE, kImageFilter, nullptr);
    } else if (id == IDC_BTN_WAVE && code == BN_CLICKED) {
        BrowseForFile(Handle(), IDC_EDIT_WAVE, kWaveFilter, L"Select the wave file ...");
    } else if ((id == IDC_COMBO_PATTERN || id == IDC_COMBO_SIGNAL) && code == CBN_SELCHANGE) {
        OnSelectionChange(id);
    }
}

void CDlgAVGenerator::OnSelectionChange(int id) {
    // While stopped the choice takes effect at the next start.
    if (m_pOwner == nullptr || !m_pOwner->IsSending()) return;
    if (id == IDC_COMBO_PATTERN) {
        ApplyPattern();
        // Only a flag is set here; FillFrame resets the count, so the numbering restarts with a
        // frame.
        m_bPatternChanged = 1;
    } else {
        ApplySignal();
    }
}

bool CDlgAVGenerator::ReadPath(int id, wchar_t (&path)[PAGE_PATH_CHARS]) {
    return ReadEditPath(Handle(), id, path,
                        g_dictionary.Text(IDD_DLG_AV_GENERATOR, MSG_PATH_LONG, L"The path is too long."));
}

void CDlgAVGenerator::ApplyPattern() {
    if (m_pVideo == nullptr) return;
    const int32_t id = SelectedId(Item(IDC_COMBO_PATTERN));
    wchar_t path[PAGE_PATH_CHARS];
    // An over-long path has been refused at start; while sending it leaves the reset pattern.
    const bool have_path = id == VIDEO_PATTERN_IMAGE_FILE && ReadPath(IDC_EDIT_IMAGE, path);
    // The controls are read before the lock is taken, so the producer thread is not held up by
    // them.
    ATLock_t hold(&m_lock);
    if (id < 0) {
        m_pVideo->ResetPattern();
        return;
    }
    // The image is loaded only when there is a path. After a successful load the pattern still has
    // to be selected by the call below.
    if (id == VIDEO_PATTERN_IMAGE_FILE && (!have_path || !m_pVideo->LoadImage(path))) {
        m_pVideo->ResetPattern();
        return;
    }
    m_pVideo->SetPattern(id);
}

// Passes the chosen signal to the audio generator. No selection resets it and counts as success; a
// missing generator or an unusable wave file gives false, which makes Start fail.
bool CDlgAVGenerator::ApplySignal() {
    if (m_pAudio == nullptr) return false;
    const int32_t id = SelectedId(Item(IDC_COMBO_SIGNAL));
    wchar_t path[PAGE_PATH_CHARS];
    const bool have_path = id == AUDIO_SIGNAL_WAVE_FILE && ReadPath(IDC_EDIT_WAVE, path);
    ATLock_t hold(&m_lock);
    if (id < 0) {
        m_pAudio->Reset();
        return true;
    }
    if (id == AUDIO_SIGNAL_WAVE_FILE && (!have_path || !m_pAudio->SetWaveFile(path))) {
        m_pAudio->Reset();
        return false;
    }
    m_pAudio->SetSignalType(id);
    return true;
}

// Reads a signed number and accepts both limits. An empty field, other text and a number out of
// range all bring the same message, and value is then left as it was.
bool CDlgAVGenerator::ReadNumber(int id, int min, int max, int message, int* value) {
    BOOL ok = FALSE;
    const int n = int(GetDlgItemInt(Handle(), id, &ok, TRUE));
    if (ok && n >= min && n <= max) {
        *value = n;
        return true;
    }
    MessageBoxW(Handle(), g_dictionary.Text(IDD_DLG_AV_GENERATOR, message, L"The number is out of range."), kAppName,
                MB_OK | MB_ICONWARNING);
    return false;
}

int32_t CDlgAVGenerator::SetFormat(int32_t width, int32_t height, uint32_t fourcc, int32_t rate_num,
                                   int32_t rate_den) {
    KeepFormat(width, height, fourcc, rate_num, rate_den);
    ATLock_t hold(&m_lock);
    // The generator is set to the new size under the lock, so no frame is being filled while it
    // changes.
    if (m_pVideo) m_pVideo->Init(width, height, fourcc);
    return 1;
}

int32_t CDlgAVGenerator::Start() {
    int level = 0, tone = 0;
    wchar_t path[PAGE_PATH_CHARS];
    // Every typed value is checked before anything changes.
    if (!ReadNumber(IDC_EDIT_LEVEL, GENERATOR_LEVEL_MIN, GENERATOR_LEVEL_MAX, MSG_LEVEL_RANGE, &level) ||
        !ReadNumber(IDC_EDIT_TONE, GENERATOR_TONE_MIN, GENERATOR_TONE_MAX, MSG_TONE_RANGE, &tone) ||
        (SelectedId(Item(IDC_COMBO_PATTERN)) == VIDEO_PATTERN_IMAGE_FILE && !ReadPath(IDC_EDIT_IMAGE, path)) ||
        (SelectedId(Item(IDC_COMBO_SIGNAL)) == AUDIO_SIGNAL_WAVE_FILE && !ReadPath(IDC_EDIT_WAVE, path)))
        return SOURCE_START_REFUSED;
    if (m_pVideo == nullptr || m_pAudio == nullptr) return SOURCE_START_FAILED;
    // The result is not checked: an image that cannot be loaded leaves the reset pattern and the
    // start goes on, while a wave file that cannot be used makes it fail.
    ApplyPattern();
    m_nCount = 0;
    m_bPatternChanged = 0;
    {
        // The lock ends with this block because ApplySignal takes it itself. Init comes first, so
        // the signal is chosen on a generator that is already set up.
        ATLock_t hold(&m_lock);
        // The level is typed as a positive number and passed negated: 20 becomes -20.0.
        m_pAudio->Init(48000, 16, -double(level));
    }
    m_nTone = tone;
    return ApplySignal() ? SOURCE_STARTED : SOURCE_START_FAILED;
}

// Nothing runs between calls to FillFrame, so there is nothing to end.
int32_t CDlgAVGenerator::Stop() { return 1; }

uint64_t CDlgAVGenerator::GetCount() { return m_nCount; }

void CDlgAVGenerator::ResetCount() { m_nCount = 0; }

int32_t CDlgAVGenerator::FillFrame(uint8_t* buffer, MediaSample* audio, uint64_t frame) {
    ATLock_t hold(&m_lock);
    if (buffer && m_pVideo) m_pVideo->GetFrame(buffer, m_format.width, m_format.height);
    // The flag is read and cleared in one step, so a pattern change made at the same moment is not
    // lost. The frame that sees the flag sets the count to 0 and the next one makes it 1. Frames
    // without a picture buffer are counted too.
    if (InterlockedExchange(&m_bPatternChanged, 0))
        m_nCount = 0;
    else
        m_nCount = m_nCount + 1;
    if (audio == nullptr || m_pAudio == nullptr) return 1;
    // The frame number is needed because the count can vary: at 30000/1001 a frame lasts 1601.6
    // samples at 48 kHz, which no fixed whole number matches.
    const int samples = GetAudioSamplesPerFrame(frame, m_format.rate_num, m_format.rate_den);
    audio->width = samples;
    // Here the start time is the plain frame number, unlike the 90 kHz times of a captured sample.
    audio->pts_start = int64_t(frame);
    static_assert(sizeof audio->plane_bytes[0] == sizeof(int), "plane sizes are passed as int");
    m_pAudio->Fill(audio->planes, reinterpret_cast<int*>(audio->plane_bytes), 2, samples, m_nTone);
    return 1;
}

// The page has no display for the queue length, so the value is ignored.
void CDlgAVGenerator::ShowCacheCount(uint32_t) {}

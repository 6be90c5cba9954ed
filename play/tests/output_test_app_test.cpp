// The output test of QuorinPlay under Wine against the real service and a simulated card: the
// frames that arrive in the card's send record are checked against pictures and tones that the
// test makes itself with the test-signal library.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "cardapi/zrcrossapi.h"
#include "common/frame_checksum.h"
#include "play/tests/play_app_fixture.h"
#include "tests/support/sim_cards.h"
#include "testsignal/testsignal.h"

namespace {

using qctest::ComboLines;
using qctest::ChooseComboLine;
using qctest::WaitFor;
using qctest::WindowText;

// One card with two send ports: the first sends 10-bit video, the second does not.
const std::string kDescription = qctest::CSimCards_t()
    .Card(6, "{C7055A71-0017-4C2E-9A11-00000000B701}").Model("Play Out").Pci(0x0006, 1, "4&b7&0&0008")
    .Port().Send(3).Flags(0x20000)
    .Port().Send(3)
    .Text();

// The test's own copy of the control and command numbers in the program's dialogs. A control
// renumbered there is no longer found here, and the test fails at its first use. SAMPLES_25 is the
// sound of one frame at 25 fps: 48000 / 25 = 1920 samples in each channel.
enum {
    ID_OUTPUT_TEST = 1005,
    ID_PATTERN = 1141, ID_SIGNAL = 1146, ID_IMAGE = 1143, ID_LEVEL = 1151, ID_TONE = 1153,
    ID_START = 1210, ID_STOP = 1211, ID_STANDARD = 1213, ID_DEPTH = 1215, ID_TIMECODE = 1216,
    ID_OVERLAY = 1218, ID_PAGE_MEDIAFILE = 1220, ID_PORT = 1222, ID_MEDIAFILE = 1176, ID_PREVIEW = 20100,
    WIDTH = 1920, HEIGHT = 1080, SAMPLES_25 = 48000 / 25, FRAMES_CHECKED = 30,
};

// The fields of one line of the send record; a field that the line lacks reads empty.
struct RECORD_LINE {
    std::map<std::string, std::string> fields;
    std::string operator[](const char* name) const {
        const auto field = fields.find(name);
        return field == fields.end() ? std::string() : field->second;
    }
};

// The record's complete lines of that kind: the card may be writing the last one as it is read.
std::vector<RECORD_LINE> RecordLines(const std::string& record, const std::string& kind) {
    std::vector<RECORD_LINE> lines;
    // Cuts after the last line break. Without any break rfind gives npos, npos + 1 wraps to 0, and
    // the text is empty, so no half-written line is read.
    std::istringstream in(record.substr(0, record.rfind('\n') + 1));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != kind) continue;
        RECORD_LINE fields;
        while (words >> word) {
            // Splits at the first equals sign, so "index=3" is stored as index and 3, and a value
            // may hold further equals signs. A word without one is passed over.
            size_t eq = word.find('=');
            if (eq != std::string::npos) fields.fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        lines.push_back(fields);
    }
    return lines;
}

// Sixteen digits with leading zeros, the form of the sums in the send record, so that sums can be
// compared as text.
std::string Hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Whole-number arithmetic for a whole frame rate: 90 frames at 25 fps are 3 seconds and 15 frames,
// "00:00:03:15".
std::string Timecode(int frames, int fps) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%02d", frames / fps / 3600, frames / fps / 60 % 60, frames / fps % 60,
                  frames % fps);
    return buf;
}

// The 25 fps tone of the generator page: audio sums of frames 1, 2, ... of each plane.
std::vector<std::pair<std::string, std::string>> ToneSums(int frames, int level_db, int tone_hz) {
    IAudioGenerator* gen = AudioGenerator_CreateInstance();
    // The page takes the level as dB below full scale, so 20 becomes -20 here.
    gen->Init(48000, 16, -double(level_db));
    gen->SetSignalType(AUDIO_SIGNAL_SINE);
    std::vector<uint8_t> left(SAMPLES_25 * 2), right(SAMPLES_25 * 2);
    std::vector<std::pair<std::string, std::string>> sums;
    // One generator makes all the frames in turn, so whatever it carries from one block to the
    // next is in the sums as well. A new generator for each frame would start the tone afresh each
    // time.
    for (int i = 0; i < frames; ++i) {
        uint8_t* planes[2] = {left.data(), right.data()};
        int bytes[2] = {0, 0};
        gen->Fill(planes, bytes, 2, SAMPLES_25, tone_hz);
        // The sum covers the byte count that Fill reported and not the buffer's size, so a short
        // block gives another sum.
        sums.push_back({Hex(FrameChecksum(left.data(), size_t(bytes[0]))),
                        Hex(FrameChecksum(right.data(), size_t(bytes[1])))});
    }
    gen->Release();
    return sums;
}

std::vector<uint8_t> Picture(uint32_t fourcc, int pattern, size_t frame_bytes) {
    // The buffer starts at zero, so bytes of the frame that the generator leaves alone are zero in
    // the reference. The caller must give the full frame size for the format, as the generator is
    // told only width and height.
    std::vector<uint8_t> frame(frame_bytes);
    IVideoGenerator* gen = VideoGenerator_CreateInstance();
    gen->Init(WIDTH, HEIGHT, fourcc);
    gen->SetPattern(pattern);
    gen->GetFrame(frame.data(), WIDTH, HEIGHT);
    gen->Release();
    return frame;
}

// A clip of the build folder as this program opens it.
std::wstring ClipPath(const char* folder, const char* name) {
    // Wine shows the root of the host's file system as drive Z:, so folder "/build/clips" and name
    // "a.mkv" give "Z:\build\clips\a.mkv". Characters are widened one byte at a time, which suits
    // plain ASCII paths only.
    std::wstring path = L"Z:";
    for (const char* c = folder; *c; ++c) path += *c == '/' ? L'\\' : wchar_t(*c);
    path += L'\\';
    for (const char* c = name; *c; ++c) path += wchar_t(*c);
    return path;
}

struct FRAME_SUMS {
    std::string video, audio0, audio1;
};

// The clip played once through by a clip decoder as the media-file page sets it up: each
// frame's picture at 1920 x 1080 UYVY and its 25 fps share of stereo 48 kHz audio, for the
// frames that start within the clip's duration (frame n starts at n x 3600 ticks).
std::vector<FRAME_SUMS> ClipSums(const std::wstring& path) {
    std::vector<FRAME_SUMS> sums;
    IClipDecoder* clip = ClipDecoder_CreateInstance();
    // The same format as the session's send audio. With another one the sums could not match those
    // of the frames sent.
    const AUDIO_FORMAT format = {2, 48000, 6, 0, 3};
    if (clip->Open(path.c_str(), path.c_str(), -1, -1) <= 0) {
        clip->Release();
        // An unopened clip gives an empty list; the tests check the list's length before they use
        // it, as ExpectClipLoops divides by it.
        return sums;
    }
    clip->SetFrameRate(25, 1);
    clip->SetAudioFormat(&format);
    clip->Start();
    // UYVY takes two bytes for each pixel: 1920 x 2 x 1080 = 4147200 bytes.
    std::vector<uint8_t> frame(size_t(WIDTH) * 2 * HEIGHT);
    MediaSample picture, audio;
    YTMedia_Video_InitSampleData(&picture, FOURCC_UYVY, 0, WIDTH, 0, HEIGHT, frame.data());
    YTMedia_Audio_AllocSampleData(&audio, &format, SAMPLES_25 + 1);
    // The duration is in ticks of 1/90000 s: a clip of 6 s has 540000, and 540000 / 3600 gives 150
    // frames. The limit of 1000 ends the loop for a decoder that never leaves its started state.
    while (clip->GetState() == CLIP_STATE_STARTED && int64_t(sums.size()) * 3600 < clip->GetDuration() &&
           sums.size() < 1000) {
        // The sizes are set again before each read, so that each one asks for exactly one frame's
        // 1920 samples, whatever the read before left in them.
        audio.width = SAMPLES_25;
        audio.plane_bytes[0] = audio.plane_bytes[1] = SAMPLES_25 * 2;
        audio.data_bytes = audio.plane_bytes[0] * 2;
        clip->ReadConverted(&picture, false, &audio);
        sums.push_back({Hex(FrameChecksum(frame.data(), frame.size())),
                        Hex(FrameChecksum(audio.planes[0], SAMPLES_25 * 2)),
                        Hex(FrameChecksum(audio.planes[1], SAMPLES_25 * 2))});
    }
    // Only the sound's memory came from the library; the picture points into the vector.
    YTMedia_ReleaseSample(&audio);
    clip->Release();
    return sums;
}

// Drives the program from outside, through window messages and control texts, and judges it by the
// simulated card's send record. The window handles stay null until OpenOutputTest has found the
// dialogs, so a test calls that first.
class OutputTestAppTest : public CPlayAppFixture {
protected:
    OutputTestAppTest() : CPlayAppFixture(kDescription.c_str()), m_hMain(nullptr), m_hSend(nullptr), m_hPage(nullptr) {}

    // The program (in English unless told) with its output test dialog open; false when it did
    // not come.
    bool OpenOutputTest(int lang = 1033) {
        m_hMain = StartApp(m_app, lang, [](HWND main) { return IsWindowEnabled(GetDlgItem(main, ID_OUTPUT_TEST)); });
        if (m_hMain == nullptr) return false;
        // Posted and not sent, because the command opens a question that waits for an answer;
        // SendMessageW would not return before the question was closed, and nobody would be left
        // to close it.
        PostMessageW(m_hMain, WM_COMMAND, ID_OUTPUT_TEST, 0);
        HWND question = nullptr;
        // 0xFFFF is the id of the text in a standard message box, which is how the question is
        // found among the program's windows.
        if (!WaitFor([&] { return (question = qctest::FindProcessDialog(m_app.Id(), 0xFFFF)) != nullptr; })) return false;
        PostMessageW(question, WM_COMMAND, IDYES, 0);
        if (!WaitFor([&] { return (m_hSend = qctest::FindProcessDialog(m_app.Id(), ID_START)) != nullptr; })) return false;
        // Each page is a child window of the dialog; the generator page is known by its pattern
        // box. Later calls to Page read and set controls through this handle, even while another
        // page is shown.
        for (HWND c = GetWindow(m_hSend, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (GetDlgItem(c, ID_PATTERN)) m_hPage = c;
        }
        return m_hPage != nullptr;
    }

    HWND Send(int id) const { return GetDlgItem(m_hSend, id); }
    HWND Page(int id) const { return GetDlgItem(m_hPage, id); }

    void Choose(const std::wstring& port, const std::wstring& standard, const std::wstring& depth, bool overlay) {
        ASSERT_TRUE(ChooseComboLine(Send(ID_PORT), port));
        ASSERT_TRUE(ChooseComboLine(Send(ID_STANDARD), standard));
        ASSERT_TRUE(ChooseComboLine(Send(ID_DEPTH), depth)) << depth;
        // BM_SETCHECK changes the box without a click notification, so the test relies on the
        // program reading the box's state itself.
        SendMessageW(Send(ID_OVERLAY), BM_SETCHECK, overlay ? BST_CHECKED : BST_UNCHECKED, 0);
        ASSERT_TRUE(ChooseComboLine(Page(ID_PATTERN), L"100% ColorBar"));
    }

    // The buttons tell the state: Stop is enabled once a run is going, and Start once it has
    // ended. The command is posted so that a start which ends in a message box shows up as a
    // timeout here and does not block the test.
    bool StartSending() {
        PostMessageW(m_hSend, WM_COMMAND, ID_START, 0);
        return WaitFor([&] { return IsWindowEnabled(Send(ID_STOP)) != FALSE; });
    }

    bool StopSending() {
        PostMessageW(m_hSend, WM_COMMAND, ID_STOP, 0);
        return WaitFor([&] { return IsWindowEnabled(Send(ID_START)) != FALSE; });
    }

    // The frame lines of the last send once it holds `frames` of them.
    std::vector<RECORD_LINE> WaitForFrames(size_t frames, RECORD_LINE* begin, DWORD timeout_ms = 20000) {
        // The record holds all the sends so far. The last begin line names the newest one, and
        // only frame lines with its send number are kept. The list is rebuilt at each poll and
        // returned as it stands after a timeout, so callers must check its length before they
        // index it.
        std::vector<RECORD_LINE> mine;
        WaitFor([&] {
            std::string record = m_service->ReadSendRecord();
            std::vector<RECORD_LINE> begins = RecordLines(record, "begin");
            if (begins.empty()) return false;
            *begin = begins.back();
            mine.clear();
            for (const RECORD_LINE& f : RecordLines(record, "frame"))
                if (f["send"] == (*begin)["send"]) mine.push_back(f);
            return mine.size() >= frames;
        }, timeout_ms);
        return mine;
    }

    // Waits for a message box of the program with that text and closes it.
    bool ExpectMessage(const std::wstring& text) {
        HWND box = nullptr;
        // Labels of the output test may carry 0xFFFF too, so a dialog that has the Start button is
        // not taken for the message box.
        bool seen = WaitFor([&] {
            box = qctest::FindProcessDialog(m_app.Id(), 0xFFFF);
            return box && GetDlgItem(box, ID_START) == nullptr;
        });
        std::wstring shown = qctest::MessageBoxText(box);
        // The box is closed even if its text is wrong; left open, it would keep the dialog
        // disabled for the steps that follow.
        if (seen) PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(shown, text);
        // Waits until the box has gone, or the next call could find the same box and read its old
        // text.
        return seen && shown == text && WaitFor([&] { return !IsWindow(box); });
    }

    // Shows the media-file page and gives it the path; NULL when it did not show.
    HWND ShowMediaPage(const std::wstring& path) {
        PostMessageW(m_hSend, WM_COMMAND, ID_PAGE_MEDIAFILE, 0);
        HWND page = nullptr;
        WaitFor([&] {
            // The page must be visible as well as present, because a hidden page is also a child
            // of the dialog.
            for (HWND c = GetWindow(m_hSend, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                if (GetDlgItem(c, ID_MEDIAFILE) && IsWindowVisible(c)) page = c;
            return page != nullptr;
        });
        if (page) SetWindowTextW(GetDlgItem(page, ID_MEDIAFILE), path.c_str());
        return page;
    }

    // Sends the page's file until the card has taken `played` frames, and expects them to be
    // the clip's frames over and over, each with its own sound: no frame repeated or missing
    // at a seam.
    void ExpectClipLoops(HWND page, const std::vector<FRAME_SUMS>& once, size_t played) {
        Choose(L"Port 1", L"1080P 25", L"8 bit", false);
        ASSERT_TRUE(StartSending());
        // The file cannot be changed while it is being sent; the box opens again after the stop,
        // which the last check waits for.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, ID_MEDIAFILE)));
        RECORD_LINE begin;
        // The card takes frames at their real rate, so 160 frames at 25 fps need 6.4 s and more;
        // the limit of 60 s leaves room for a slow machine.
        std::vector<RECORD_LINE> frames = WaitForFrames(played, &begin, 60000);
        ASSERT_TRUE(StopSending());
        ASSERT_GE(frames.size(), played);
        for (size_t i = 0; i < played; ++i) {
            // The expected frame wraps round at the clip's length: for a clip of 150 frames, sent
            // frame 153 must be frame 3 of pass 2.
            const FRAME_SUMS& want = once[i % once.size()];
            const RECORD_LINE& f = frames[i];
            ASSERT_EQ(f["index"], std::to_string(i));
            // Picture and sound are compared together and the first mismatch ends the loop, since
            // one frame lost at a seam would shift all the later ones and bury the place where it
            // began.
            ASSERT_TRUE(f["video_sum"] == want.video && f["audio0_sum"] == want.audio0 &&
                        f["audio1_sum"] == want.audio1)
                << "sent frame " << i << " is not frame " << i % once.size() << " of pass " << i / once.size() + 1
                << " with its sound (video " << (f["video_sum"] == want.video ? "right" : "wrong") << ")";
        }
        EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(page, ID_MEDIAFILE)) != FALSE; }));
    }

    HWND m_hMain;
    HWND m_hSend;
    HWND m_hPage;
};

TEST_F(OutputTestAppTest, SendsBarsAndToneFrameByFrameAtEachStandardAndDepth) {
    ASSERT_TRUE(OpenOutputTest());
    EXPECT_EQ(ComboLines(Send(ID_PORT)), (std::vector<std::wstring>{L"Port 1", L"Port 2"}));
    EXPECT_EQ(ComboLines(Send(ID_DEPTH)), (std::vector<std::wstring>{L"8 bit", L"10 bit"}));
    EXPECT_EQ(WindowText(Send(ID_STANDARD)), L"1080P 25");
    const struct {
        const wchar_t* standard;
        const wchar_t* depth;
        uint32_t fourcc;
        const char* record_standard;
    } cases[] = {
        {L"1080I 50", L"8 bit", FOURCC_UYVY, "17"},
        {L"1080P 25", L"8 bit", FOURCC_UYVY, "25"},
        {L"1080I 50", L"10 bit", FOURCC_V210, "17"},
        {L"1080P 25", L"10 bit", FOURCC_V210, "25"},
    };
    // Computed once for all four cases, which also demands that each start begins the tone again
    // from its first frame. Nothing here sets level or tone on the page, so 20 dB and 1000 Hz must
    // be its initial values.
    const std::vector<std::pair<std::string, std::string>> tone = ToneSums(FRAMES_CHECKED, 20, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.standard) + L" " + c.depth);
        Choose(L"Port 1", c.standard, c.depth, false);
        ASSERT_TRUE(StartSending());
        RECORD_LINE begin;
        std::vector<RECORD_LINE> frames = WaitForFrames(FRAMES_CHECKED, &begin);
        ASSERT_TRUE(StopSending());
        ASSERT_GE(frames.size(), size_t(FRAMES_CHECKED));
        EXPECT_EQ(begin["standard"], c.record_standard);
        EXPECT_EQ(begin["port"], "0");
        // The size comes from the record because it depends on the depth: a line of 1920 pixels
        // takes 3840 bytes in UYVY and 5120 in v210. A field the record lacks gives 0.
        const size_t frame_bytes = std::strtoul(begin["frame_bytes"].c_str(), nullptr, 10);
        const std::string bars = Hex(FrameChecksum(Picture(c.fourcc, VIDEO_PATTERN_COLORBAR_100, frame_bytes).data(),
                                                     frame_bytes));
        for (size_t i = 0; i < size_t(FRAMES_CHECKED); ++i) {
            const RECORD_LINE& f = frames[i];
            // The card's index counts from 0 within one send. If a line is absent, comparing the
            // later sums would say nothing, so the loop ends here.
            ASSERT_EQ(f["index"], std::to_string(i));
            EXPECT_EQ(f["video"], std::to_string(frame_bytes)) << i;
            EXPECT_EQ(f["video_sum"], bars) << i;
            // One plane holds one channel: 1920 samples of two bytes, 3840 bytes.
            EXPECT_EQ(f["audio0"], std::to_string(SAMPLES_25 * 2)) << i;
            EXPECT_EQ(f["audio0_sum"], tone[i].first) << "frame " << i << " out of order or not the tone";
            EXPECT_EQ(f["audio1_sum"], tone[i].second) << i;
        }
        // The label shows the last frame sent: one frame number per block the card took.
        std::vector<RECORD_LINE> stops = RecordLines(m_service->ReadSendRecord(), "stop");
        ASSERT_FALSE(stops.empty());
        // The producer numbers its frames from 1, so the last frame's number equals the count of
        // blocks: 30 blocks must leave "00:00:01:05" on the label. The count is read after the
        // stop because the card may take more than the frames checked.
        const int blocks = std::atoi(stops.back()["blocks"].c_str());
        const std::wstring label = [&] {
            std::string t = Timecode(blocks, 25);
            return std::wstring(t.begin(), t.end());
        }();
        // The label is updated by a posted message, which may still be on its way when Start is
        // enabled again.
        EXPECT_TRUE(WaitFor([&] { return WindowText(Send(ID_TIMECODE)) == label; }, 5000))
            << blocks << " blocks, label shows " << std::string(label.begin(), label.end());
    }
}

TEST_F(OutputTestAppTest, BurnsInTheDateAndTimeAdvancingOneFramePerFrame) {
    ASSERT_TRUE(OpenOutputTest());
    Choose(L"Port 1", L"1080P 25", L"8 bit", true);
    // Read before the start, as the search below looks for the program's start second around it.
    const time_t before = time(nullptr);
    ASSERT_TRUE(StartSending());
    RECORD_LINE begin;
    std::vector<RECORD_LINE> frames = WaitForFrames(FRAMES_CHECKED, &begin);
    ASSERT_TRUE(StopSending());
    ASSERT_GE(frames.size(), size_t(FRAMES_CHECKED));
    const size_t frame_bytes = size_t(WIDTH) * 2 * HEIGHT;
    const std::vector<uint8_t> bars = Picture(FOURCC_UYVY, VIDEO_PATTERN_COLORBAR_100, frame_bytes);
    // 1920 x 1080: glyphs of 64 x 128 from (256, 760), 22 of them.
    ITimeCodeGenerator* tc = TimeCodeGenerator_CreateInstance();
    // Size and position must be those the program picks for this picture size, as a text shifted
    // by one pixel gives another sum.
    ASSERT_EQ(tc->Init(64, 128, FOURCC_UYVY), 1);
    // Builds the whole frame for a start second and a frame number: n = 30 is one second later
    // with frame 05. Draw writes into the picture, so each call begins with a fresh copy of the
    // bars.
    auto expected = [&](time_t start, int n) {
        std::vector<uint8_t> frame = bars;
        time_t t = start + n / 25;
        struct tm local = {};
        localtime_s(&local, &t);
        wchar_t text[40];
        swprintf(text, 40, L"%04d-%02d-%02d %02d:%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                 local.tm_hour, local.tm_min, local.tm_sec, n % 25);
        uint8_t* planes[4] = {frame.data(), nullptr, nullptr, nullptr};
        int strides[4] = {WIDTH * 2, 0, 0, 0};
        tc->Draw(planes, strides, FOURCC_UYVY, WIDTH, HEIGHT, 256, 760, text);
        return Hex(FrameChecksum(frame.data(), frame.size()));
    };
    // The start second is the program's: find it near the start.
    time_t start = 0;
    // Tries the eight seconds from before - 2 to before + 5 against the first frame, whose number
    // is 1. The second found is then used for all 30 frames, so a clock that slips by a frame
    // later in the run is not excused by a new search.
    for (time_t t = before - 2; t <= before + 5 && start == 0; ++t) {
        if (expected(t, 1) == frames[0]["video_sum"]) start = t;
    }
    ASSERT_NE(start, 0) << "the first frame shows no date-and-time text of its start";
    for (int i = 0; i < FRAMES_CHECKED; ++i) EXPECT_EQ(frames[size_t(i)]["video_sum"], expected(start, i + 1)) << i;
    tc->Release();
}

TEST_F(OutputTestAppTest, StopReturnsThePortToOtherProcessesAtOnce) {
    ASSERT_TRUE(OpenOutputTest());
    // The test process becomes a second client of the service, beside the program, to ask for the
    // same port.
    ASSERT_EQ(ZRCrossApi_SystemInit(nullptr), ZR_OK);
    ZRAPI_DEVICE_INFO* info = new ZRAPI_DEVICE_INFO();
    ASSERT_EQ(ZRCrossApi_GetDeviceinfo(info, ZRAPI_DEVICE_INFO_SIZE), ZR_OK);
    ZRAPI_HANDLE card = nullptr;
    ASSERT_EQ(ZRCrossApi_OpenCard(&card, &info->cards[0]), ZR_OK);
    // Asks for port 0, which the dialog lists as "Port 1", and gives it back at once if it was
    // granted. Otherwise a success would itself keep the port busy.
    auto begin_send = [&] {
        ZRAPI_SEND_PARAM param = {};
        param.video_standard = 25;
        param.fourcc = FOURCC_UYVY;
        param.video_sample_bits = 8;
        ZRAPI_HANDLE send = nullptr;
        int r = ZRCrossApi_BeginSend(&send, &param, ZRCROSSAPI_SEND_PARAM_SIZE, card, 0);
        if (r == 0) ZRCrossApi_StopSend(send);
        return r;
    };
    Choose(L"Port 1", L"1080P 25", L"8 bit", true);
    ASSERT_TRUE(StartSending());
    EXPECT_EQ(begin_send(), 8) << "the port is the output test's while it sends";
    ASSERT_TRUE(StopSending());
    // Asked once and without a wait: the port must be free by the time the Start button is
    // enabled, not some time later.
    EXPECT_EQ(begin_send(), 0);
    ZRCrossApi_CloseCard(card);
    ZRCrossApi_SystemUninit(nullptr);
    delete info;
}

TEST_F(OutputTestAppTest, RefusesBadNumbersAndTenBitOnAPortWithout) {
    ASSERT_TRUE(OpenOutputTest());
    // The path has 3 + 300 + 4 = 307 characters, beyond the 260 of MAX_PATH.
    const std::wstring long_path = L"C:\\" + std::wstring(300, L'a') + L".bmp";
    // Each row has one bad value and is otherwise valid, so its message can have only one cause.
    // The numbers stand just outside the ranges: 0 and 24001 for the tone, -1 and 91 for the
    // level; "x" is no number at all.
    const struct {
        const wchar_t* level;
        const wchar_t* tone;
        const wchar_t* pattern;
        const wchar_t* port_depth;  // "2" for 10 bit on port 2
        const wchar_t* message;
    } cases[] = {
        {L"20", L"0", L"100% ColorBar", L"", L"The tone must lie between 1 Hz and 24000 Hz."},
        {L"20", L"24001", L"100% ColorBar", L"", L"The tone must lie between 1 Hz and 24000 Hz."},
        {L"20", L"-5", L"100% ColorBar", L"", L"The tone must lie between 1 Hz and 24000 Hz."},
        {L"-1", L"1000", L"100% ColorBar", L"", L"The level must lie between 0 and 90 dB below full scale."},
        {L"91", L"1000", L"100% ColorBar", L"", L"The level must lie between 0 and 90 dB below full scale."},
        {L"x", L"1000", L"100% ColorBar", L"", L"The level must lie between 0 and 90 dB below full scale."},
        {L"20", L"1000", L"ImageFile", L"", L"The file path is too long."},
        {L"20", L"1000", L"100% ColorBar", L"2", L"This port cannot send 10-bit video."},
    };
    // An index of -1 clears the selection, which leaves the dialog without a standard.
    SendMessageW(Send(ID_STANDARD), CB_SETCURSEL, WPARAM(-1), 0);
    PostMessageW(m_hSend, WM_COMMAND, ID_START, 0);
    EXPECT_TRUE(ExpectMessage(L"Please select an output video standard."));
    ASSERT_TRUE(ChooseComboLine(Send(ID_STANDARD), L"1080P 25"));
    // The long path stays in its box for all the rows, so it also shows that the path is not
    // judged while the pattern is the colour bars.
    SetWindowTextW(Page(ID_IMAGE), long_path.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        SetWindowTextW(Page(ID_LEVEL), c.level);
        SetWindowTextW(Page(ID_TONE), c.tone);
        ASSERT_TRUE(ChooseComboLine(Page(ID_PATTERN), c.pattern));
        ASSERT_TRUE(ChooseComboLine(Send(ID_PORT), c.port_depth[0] ? L"Port 2" : L"Port 1"));
        ASSERT_TRUE(ChooseComboLine(Send(ID_DEPTH), c.port_depth[0] ? L"10 bit" : L"8 bit"));
        PostMessageW(m_hSend, WM_COMMAND, ID_START, 0);
        EXPECT_TRUE(ExpectMessage(c.message));
        // After a refusal the dialog must be ready for another start, as the next row uses the
        // same one.
        EXPECT_FALSE(IsWindowEnabled(Send(ID_STOP)));
        EXPECT_TRUE(IsWindowEnabled(Send(ID_START)));
    }
    // Checked after all the refusals together: the record must have no begin line at all, so none
    // of them opened a send and closed it again.
    EXPECT_TRUE(RecordLines(m_service->ReadSendRecord(), "begin").empty()) << "a refused start reached the card";
    // With good numbers again the same dialog sends.
    SetWindowTextW(Page(ID_LEVEL), L"20");
    SetWindowTextW(Page(ID_TONE), L"1000");
    // Takes the dialog back from port 2 at 10 bit, where the last refusal left it; level and tone
    // were set just before.
    Choose(L"Port 1", L"1080P 25", L"8 bit", false);
    ASSERT_TRUE(StartSending());
    RECORD_LINE begin;
    EXPECT_GE(WaitForFrames(5, &begin).size(), 5u);
    EXPECT_TRUE(StopSending());
}

// The messages of a refused start in simplified Chinese: the program's own texts (the English
// ones of the dictionary are checked with the other refusals).
TEST_F(OutputTestAppTest, RefusedStartsShowTheProgramsOwnTextsInSimplifiedChinese) {
    // 2052 is the Windows language number of simplified Chinese, as 1033 is that of US English.
    ASSERT_TRUE(OpenOutputTest(2052));
    SendMessageW(Send(ID_STANDARD), CB_SETCURSEL, WPARAM(-1), 0);
    PostMessageW(m_hSend, WM_COMMAND, ID_START, 0);
    // Compared letter for letter, spelling included, so a correction here alone makes the test
    // fail.
    EXPECT_TRUE(ExpectMessage(L"please select output video stardard"));
    ASSERT_TRUE(ChooseComboLine(Send(ID_STANDARD), L"1080P 25"));
    ASSERT_TRUE(ChooseComboLine(Send(ID_PORT), L"Port 2"));
    ASSERT_TRUE(ChooseComboLine(Send(ID_DEPTH), L"10 bit"));
    PostMessageW(m_hSend, WM_COMMAND, ID_START, 0);
    EXPECT_TRUE(ExpectMessage(L"设备不支持 10 bit输出"));
    // Back to a depth that port 2 can send, so that the refusal for 10 bit cannot come in place of
    // the one for the file.
    ASSERT_TRUE(ChooseComboLine(Send(ID_DEPTH), L"8 bit"));
    // The empty path is the bad input here: the page has no file to prepare.
    ASSERT_NE(ShowMediaPage(L""), nullptr);
    PostMessageW(m_hSend, WM_COMMAND, ID_START, 0);
    EXPECT_TRUE(ExpectMessage(L"媒体数据准备失败，请重新选择文件"));
}

// At the harness's screen size (QC_SCREEN): the preview spans the dialog's width and every
// control lies below it, inside the dialog, which fits the screen.
TEST_F(OutputTestAppTest, EveryControlLiesBelowThePreview) {
    ASSERT_TRUE(OpenOutputTest());
    SCOPED_TRACE(std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " x " + std::to_string(GetSystemMetrics(SM_CYSCREEN)));
    RECT client, preview;
    ASSERT_TRUE(GetClientRect(m_hSend, &client) && qctest::RectIn(Send(ID_PREVIEW), m_hSend, &preview));
    // A client rectangle starts at 0, so its right edge is the width; the preview leaves 4 pixels
    // of it.
    EXPECT_EQ(preview.right - preview.left, client.right - 4);
    int controls = 0;
    // The count is raised in the loop's header, so the preview, skipped by continue, is counted
    // too. Hidden children are listed as well, which puts the page that is not shown under the
    // same checks.
    for (HWND c = GetWindow(m_hSend, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++controls) {
        if (c == Send(ID_PREVIEW)) continue;
        RECT r, overlap;
        EXPECT_TRUE(qctest::RectIn(c, m_hSend, &r)) << "control " << GetDlgCtrlID(c) << " has gone";
        const std::wstring text = WindowText(c);
        const std::string name = std::to_string(GetDlgCtrlID(c)) + " " + std::string(text.begin(), text.end());
        // IntersectRect is true only for a shared area, so a control may touch the preview's lower
        // edge.
        EXPECT_FALSE(IntersectRect(&overlap, &r, &preview)) << name << " at " << r.top << ", preview to " << preview.bottom;
        EXPECT_TRUE(r.left >= 0 && r.right <= client.right && r.bottom <= client.bottom) << name << " outside the dialog";
    }
    EXPECT_GE(controls, 16);
    RECT dialog;
    // The outer rectangle, with title bar and frame, because the whole dialog has to fit the
    // screen's height.
    ASSERT_TRUE(qctest::ScreenRect(m_hSend, &dialog));
    EXPECT_LE(dialog.bottom - dialog.top, GetSystemMetrics(SM_CYSCREEN));
}

// Full screen from the output test hides the main window, not the output test, and covers the
// screen without holding it above every other window; Escape brings everything back.
TEST_F(OutputTestAppTest, PreviewFullScreenHidesTheMainWindowUntilEscape) {
    ASSERT_TRUE(OpenOutputTest());
    HWND preview = Send(ID_PREVIEW);
    RECT before;
    // Measured in the dialog's coordinates, so the comparison at the end still holds if the dialog
    // itself has moved on the screen.
    ASSERT_TRUE(qctest::RectIn(preview, m_hSend, &before));
    PostMessageW(preview, WM_LBUTTONDBLCLK, 0, 0);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Parent, size and the hidden main window change one after another in the other process, so
    // all of them are awaited together; a single look could fall between two steps.
    ASSERT_TRUE(WaitFor([&] {
        RECT r;
        return GetParent(preview) == nullptr && qctest::ScreenRect(preview, &r) && EqualRect(&r, &screen) &&
               !IsWindowVisible(m_hMain);
    }));
    EXPECT_TRUE(IsWindowVisible(m_hSend));
    EXPECT_FALSE(GetWindowLongW(preview, GWL_EXSTYLE) & WS_EX_TOPMOST);
    PostMessageW(preview, WM_KEYDOWN, VK_ESCAPE, 0);
    // Both signs of the return are awaited before the position is read, for the same reason.
    ASSERT_TRUE(WaitFor([&] { return GetParent(preview) == m_hSend && IsWindowVisible(m_hMain); }));
    RECT after;
    EXPECT_TRUE(qctest::RectIn(preview, m_hSend, &after) && EqualRect(&after, &before));
    EXPECT_TRUE(IsWindowVisible(m_hSend));
}

TEST_F(OutputTestAppTest, PlaysAMediaFileAndLoopsItWithoutAGap) {
    const std::wstring clip = ClipPath(QC_TEST_CLIPS, "ramp25_mpeg4.mkv");
    const std::vector<FRAME_SUMS> once = ClipSums(clip);
    // Guards the reference itself: with a clip that could not be opened or decoded, the comparison
    // would have nothing to compare against.
    ASSERT_GE(once.size(), 50u) << "the reference play of the clip";
    ASSERT_TRUE(OpenOutputTest());
    HWND page = ShowMediaPage(L"");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(IsWindowVisible(m_hPage));
    // A valid port, standard and depth leave the file as the only ground for a refusal.
    Choose(L"Port 1", L"1080P 25", L"8 bit", false);
    // No file, or one whose path begins with a tab: refused.
    for (const wchar_t* bad : {L"", L"\tZ:\\clip.mkv"}) {
        SetWindowTextW(GetDlgItem(page, ID_MEDIAFILE), bad);
        PostMessageW(m_hSend, WM_COMMAND, ID_START, 0);
        EXPECT_TRUE(ExpectMessage(L"The media data could not be prepared; please choose the file again."));
    }
    // Shorter than the cue's 5 s: the back file is cued on each pass's first frame.
    SetWindowTextW(GetDlgItem(page, ID_MEDIAFILE), clip.c_str());
    // Two full passes and ten frames more take in two seams: a clip of 50 frames is followed for
    // 110, up to frame 9 of pass 3.
    ExpectClipLoops(page, once, 2 * once.size() + 10);
    // Only the 14 characters of the label's fixed text are compared; the number behind them varies
    // with the run.
    EXPECT_EQ(WindowText(GetDlgItem(page, 1178)).compare(0, 14, L"Cache Count : "), 0);
}

TEST_F(OutputTestAppTest, CuesTheBackFileWhileALongClipPlaysAndSwitchesToItWithoutAGap) {
    // 6 s: frames that run ahead of the cue, the back file opened while the front one plays,
    // and the switch at the end. Every picture and every frame's sound differs from the others.
    const std::wstring clip = ClipPath(QC_PLAY_CLIPS, "long_ramp.mkv");
    const std::vector<FRAME_SUMS> once = ClipSums(clip);
    ASSERT_EQ(once.size(), 150u) << "the reference play of the clip: 6 s at 25 fps";
    // The comparison can show a repeated or swapped frame only if no two frames are alike. The
    // sets drop duplicates, so their sizes equal the frame count only when all pictures, and all
    // pairs of channel sums, differ.
    std::set<std::string> pictures, sounds;
    for (const FRAME_SUMS& f : once) {
        pictures.insert(f.video);
        sounds.insert(f.audio0 + f.audio1);
    }
    ASSERT_EQ(pictures.size(), once.size());
    ASSERT_EQ(sounds.size(), once.size());
    ASSERT_TRUE(OpenOutputTest());
    HWND page = ShowMediaPage(clip);
    ASSERT_NE(page, nullptr);
    // 160 frames: the whole clip, the one seam after frame 149 and the first ten frames of the
    // second pass.
    ExpectClipLoops(page, once, once.size() + 10);
}

}  // namespace

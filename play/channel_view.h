// CDlgChannel: the view of one capture port. It follows the port's signal, captures through
// the client library into two pools and has a render thread pair each frame with its audio
// and draw both into its display.
#pragma once

#include <windows.h>

#include "cardapi/zrcrossapi.h"
#include "common/dialog.h"
#include "common/thread.h"
#include "play/channel_timing.h"
#include "play/display_wnd.h"
#include "play/media_pool.h"

class CDlgChannel : public CDialog {
public:
    CDlgChannel();
    ~CDlgChannel() override;

    void Setup(const ZRAPI_CARD_INFO* card, ZRAPI_HANDLE card_handle, uint32_t port);
    void Restart();
    void Stop();

    bool IsCapturing() const { return m_hCapture != nullptr; }
    CAVDataDisplayWnd* Display() const { return m_pDisplay; }

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) override;
    void OnDestroy() override;

private:
    void Start();
    bool SizePools();
    INT_PTR OnSignalText(WPARAM wparam, LPARAM lparam);
    INT_PTR OnSignalChanged(WPARAM wparam, LPARAM lparam);
    INT_PTR OnSize(WPARAM wparam, LPARAM lparam);
    void OnVideo(const ZRAPI_CAPTURE_DATA* data);
    void OnAudio(const ZRAPI_CAPTURE_DATA* data);
    void Render();
    MEDIASAMPLEPOOLDATA* TakeAudioFor(const MediaSample* video);

    static void ZRAPI_CALL Port_SignalChangedCB(uint64_t value, void* ctx);
    static void ZRAPI_CALL Port_VideoCB(ZRAPI_CAPTURE_DATA* data, void* ctx);
    static void ZRAPI_CALL Port_AudioCB(ZRAPI_CAPTURE_DATA* data, void* ctx);
    static DWORD WINAPI RenderThread(void* param);

    CAVDataDisplayWnd* m_pDisplay;
    TThread_t m_renderThread;
    const ZRAPI_CARD_INFO* m_pCard;
    uint32_t m_nPort;
    ZRAPI_HANDLE m_hCard;
    ZRAPI_HANDLE m_hCapture;
    HWND m_hView;  // read by the signal callback
    bool m_bSignalNotify;
    bool m_bPoolError;
    ZRAPI_VIDEO_INFO m_videoInfo;
    ZRAPI_AUDIO_INFO m_audioInfo;
    AUDIO_FORMAT m_audioFormat;
    wchar_t m_szName[255];
    int32_t m_nWidth;
    int32_t m_nHeight;
    uint32_t m_nFourcc;
    int32_t m_nFrameBytes;
    CHANNEL_RATE m_rate;
    int32_t m_bProgressive;
    CAPTURE_CLOCK m_videoClock;
    CAPTURE_CLOCK m_audioClock;
    CMediaSamplePool m_videoPool;
    CMediaSamplePool m_audioPool;
    HANDLE m_hVideoEvent;
};

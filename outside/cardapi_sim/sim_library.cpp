#include "outside/cardapi_sim/sim_library.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "cardapi/fourcc.h"
#include "cardapi/zrresult.h"
#include "outside/cardapi_sim/sim_capture.h"
#include "outside/cardapi_sim/sim_maintenance.h"
#include "outside/cardapi_sim/sim_send.h"
#include "outside/cardapi_sim/simcard.h"
#include "outside/cardapi_sim/simcard_caps.h"
#include "outside/cardapi_sim/simcard_names.h"
#include "cardapi/zrflash.h"

namespace {

// A card handle: the card it opened, and in which of its arrivals.
class CSimCardHandle : public CSimObject {
public:
    CSimCardHandle(int card, uint32_t instance) : CSimObject(SIM_KIND_CARD), m_nCard(card), m_nInstance(instance) {}
    const int m_nCard;
    const uint32_t m_nInstance;
};

const uint32_t kMaxDescriptionBytes = 1 << 20;
const int32_t kTemperature = 45;  // degrees Celsius, as control 0 reads it
const uint32_t kMaxControlBytes = 2048;

const char* const kFailOpNames[SIM_FAIL_OPS] = {"open",  "capture", "send",   "setdata",
                                                 "erase", "program", "config", "create"};

bool SamePath(const wchar_t* a, const wchar_t* b) { return _wcsnicmp(a, b, ZRAPI_DEVICE_PATH_CHARS) == 0; }

// The folder of this DLL, with a trailing backslash.
void ModuleFolder(wchar_t* out) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleFolder), &self);
    DWORD n = GetModuleFileNameW(self, out, MAX_PATH);
    while (n > 0 && out[n - 1] != L'\\' && out[n - 1] != L'/') --n;
    out[n] = 0;
}

bool IsRelative(const wchar_t* path) {
    return path[0] != L'\\' && path[0] != L'/' && !(path[0] && path[1] == L':');
}

// Reads the whole file, by its size, as NUL-terminated text into *out. 0;
// ZR_ERR_DRIVER_NOT_LOADED when it cannot be read (GetLastError says why), ZR_ERR_MEMORY when
// it cannot be held, ZR_ERR_DEVICE_INIT when it is over kMaxDescriptionBytes or holds a NUL
// byte (text that could not be parsed whole); *problem then says which.
int ReadTextFile(const wchar_t* path, char** out, const char** problem) {
    *out = nullptr;
    *problem = "cannot be read";
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ZR_ERR_DRIVER_NOT_LOADED;
    LARGE_INTEGER size = {};
    char* text = nullptr;
    DWORD got = 0;
    int result = GetFileSizeEx(h, &size) ? ZR_OK : ZR_ERR_DRIVER_NOT_LOADED;
    if (!result && size.QuadPart > kMaxDescriptionBytes) {
        *problem = "is larger than 1 MiB";
        result = ZR_ERR_DEVICE_INIT;
    }
    if (!result && !(text = new (std::nothrow) char[size_t(size.QuadPart) + 1])) {
        *problem = "cannot be held in memory";
        result = ZR_ERR_MEMORY;
    }
    if (!result && (!ReadFile(h, text, DWORD(size.QuadPart), &got, nullptr) || got != size.QuadPart)) {
        result = ZR_ERR_DRIVER_NOT_LOADED;
    }
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!result) {
        text[got] = 0;
        if (std::strlen(text) != got) {
            *problem = "holds a NUL byte";
            result = ZR_ERR_DEVICE_INIT;
        }
    }
    if (result) {
        delete[] text;
        SetLastError(error);
        return result;
    }
    *out = text;
    return ZR_OK;
}

void Reply(char* reply, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Reply(char* reply, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(reply, size, format, args);
    va_end(args);
}

}  // namespace

CSimLibrary::CSimLibrary() : m_pDesc(nullptr), m_cards(), m_debug(), m_nSendIds(0) { m_szDescriptionPath[0] = 0; }

CSimLibrary::~CSimLibrary() {
    Uninit();
    delete m_pDesc;
}

void CSimLibrary::ResolvePath(const wchar_t* written, const wchar_t* default_suffix, wchar_t* out) const {
    const wchar_t* path = m_szDescriptionPath;
    if (!written[0]) {  // beside the description, named after it
        const wchar_t* dot = std::wcsrchr(path, L'.');
        const wchar_t* slash = std::wcsrchr(path, L'\\');
        size_t stem = dot && (!slash || dot > slash) ? size_t(dot - path) : std::wcslen(path);
        _snwprintf(out, MAX_PATH, L"%.*ls%ls", int(stem), path, default_suffix);
    } else if (IsRelative(written)) {
        const wchar_t* slash = std::wcsrchr(path, L'\\');
        size_t folder = slash ? size_t(slash - path + 1) : 0;
        _snwprintf(out, MAX_PATH, L"%.*ls%ls", int(folder), path, written);
    } else {
        _snwprintf(out, MAX_PATH, L"%ls", written);
    }
    out[MAX_PATH - 1] = 0;
}

int CSimLibrary::LoadDescription() {
    char* text = nullptr;
    const char* problem = nullptr;
    const int read = ReadTextFile(m_szDescriptionPath, &text, &problem);
    if (read == ZR_ERR_DRIVER_NOT_LOADED) {
        m_logger.Printf("description %ls %s (error %lu)\n", m_szDescriptionPath, problem, GetLastError());
        return read;
    }
    if (read) {
        m_logger.Printf("description %ls %s\n", m_szDescriptionPath, problem);
        return read;
    }
    const char* body = std::strncmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text;
    SIM_PARSE_ERROR error;
    bool ok = ParseDescription(body, m_pDesc, &error);
    delete[] text;
    if (!ok) {
        m_logger.Printf("description %ls line %d: %s\n", m_szDescriptionPath, error.line, error.text);
        return ZR_ERR_DEVICE_INIT;
    }
    return ZR_OK;
}

int CSimLibrary::Init(const ZRAPI_INIT_PARAM* param) {
    m_pDesc = new (std::nothrow) SIM_DESCRIPTION();
    if (!m_pDesc) return ZR_ERR_MEMORY;
    wchar_t written[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(SIMCARD_DESCRIPTION_VARIABLE, written, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        ModuleFolder(written);
        wcscat(written, SIMCARD_DEFAULT_DESCRIPTION);
    }
    if (!GetFullPathNameW(written, MAX_PATH, m_szDescriptionPath, nullptr)) wcscpy(m_szDescriptionPath, written);

    m_logger.SetTag(param->log_tag);
    // Appended to until the cards are claimed: it may be the log of the instance serving them.
    wchar_t path[MAX_PATH];
    ResolvePath(L"", L".log", path);
    m_logger.Open(path, true);
    int result = LoadDescription();
    if (result) return result;
    m_debug.log_level = m_pDesc->log_level;
    m_debug.capture_log = m_pDesc->capture_log;
    m_debug.send_log = m_pDesc->send_log;
    for (int i = 0; i < m_pDesc->card_count; ++i) {
        m_cards[i].present = m_pDesc->cards[i].present;
        m_cards[i].instance = 1;
        for (int p = 0; p < ZRAPI_MAX_PORTS; ++p) m_cards[i].ports[p].signal = m_pDesc->cards[i].signals[p];
        wchar_t suffix[32];
        _snwprintf(suffix, 32, L"_card%d_flash.bin", i);
        ResolvePath(L"", suffix, path);
        const uint64_t erase = uint64_t(GetExpectedEraseTime(m_pDesc->cards[i].info.card_type)) *
                               m_pDesc->flash_time_percent / 100;
        m_cards[i].flash.Setup(uint32_t(erase), path);
    }
    if (!m_callbacks.Start()) return ZR_ERR_MEMORY;

    // One control channel for each distinct serial; a repeated serial belongs to its first card.
    GUID serials[ZRAPI_MAX_CARDS];
    int cards[ZRAPI_MAX_CARDS];
    int count = 0;
    for (int i = 0; i < m_pDesc->card_count; ++i) {
        const GUID& s = m_pDesc->cards[i].info.serial;
        bool seen = SimCardSerialIsZero(s);
        for (int k = 0; k < count && !seen; ++k) seen = std::memcmp(&serials[k], &s, sizeof(GUID)) == 0;
        if (seen) continue;
        serials[count] = s;
        cards[count++] = i;
    }
    int taken = -1;
    if (!m_control.Start(serials, cards, count, &CSimLibrary::ControlHandler, this, &taken)) {
        if (taken < 0) {
            m_logger.Printf("control channel cannot be made (error %lu)\n", GetLastError());
            return ZR_ERR_MEMORY;
        }
        wchar_t text[SIMCARD_SERIAL_CHARS];
        SimCardSerialText(serials[taken], text);
        m_logger.Printf("card serial %ls is served by another process already\n", text);
        return ZR_ERR_INITIALISED;
    }
    // The cards are this instance's: their log and send record start empty.
    ResolvePath(m_pDesc->log_file, L".log", path);
    m_logger.Open(path, false);
    ResolvePath(m_pDesc->send_record, L"_send.txt", path);
    if (!m_record.Open(path)) {
        m_logger.Printf("send record %ls cannot be made (error %lu)\n", path, GetLastError());
        return ZR_ERR_DEVICE_INIT;
    }
    m_logger.Printf("init: %d cards from %ls (tag '%.64s', service %u, tool %u)\n", m_pDesc->card_count,
                    m_szDescriptionPath, param->log_tag, param->service_flag, param->tool_flag);
    return ZR_OK;
}

void CSimLibrary::Uninit() {
    m_control.Stop();
    for (int i = 0; m_pDesc && i < m_pDesc->card_count; ++i) {
        CSimCapture* captures[ZRAPI_MAX_PORTS];
        CSimSend* sends[ZRAPI_MAX_PORTS];
        int n = 0;
        {
            ATLock_t hold(&m_lock);
            n = CollectStreams(i, captures, sends);
            m_cards[i].open = nullptr;
        }
        StopStreams(n, captures, sends);
        m_callbacks.ClearCard(i);
    }
    m_callbacks.SetDeviceCallback(nullptr, nullptr);
    m_callbacks.Stop();
    if (!m_workers.WaitIdle(5000)) m_logger.Printf("uninit: a capture or send thread is still running\n");
    m_handles.Clear();
    for (SIM_CARD_STATE& card : m_cards) {
        for (SIM_PORT_STATE& port : card.ports) {
            for (SIM_CONTROL_VALUE& v : port.controls) {
                delete[] v.data;
                v = SIM_CONTROL_VALUE();
            }
        }
    }
    m_logger.Printf("uninit\n");
    m_record.Close();
    m_logger.Close();
}

int CSimLibrary::GetDeviceinfo(ZRAPI_DEVICE_INFO* info, uint32_t size) {
    if (!info) return ZR_ERR_PARAM;
    if (size != ZRAPI_DEVICE_INFO_SIZE) return ZR_ERR_PARAM_SIZE;
    ATLock_t hold(&m_lock);
    std::memset(info, 0, sizeof(*info));
    for (int i = 0; i < m_pDesc->card_count; ++i) {
        if (m_cards[i].present) info->cards[info->card_count++] = m_pDesc->cards[i].info;
    }
    return ZR_OK;
}

const wchar_t* CSimLibrary::CardDescription(uint32_t card_type) const {
    for (int i = 0; i < m_pDesc->card_count; ++i) {
        const SIM_CARD_DESC& c = m_pDesc->cards[i];
        if (c.info.card_type == card_type && c.model[0]) return c.model;
    }
    return SIMCARD_UNKNOWN_MODEL;
}

int CSimLibrary::TakeFailure(int card, SIM_FAIL_OP op) {
    SIM_CARD_STATE& c = m_cards[card];
    int32_t code = c.fail_code[op];
    if (code && c.fail_count[op] && --c.fail_count[op] == 0) c.fail_code[op] = 0;
    if (code) m_logger.Printf("card %d: %s fails with %d as told\n", card, kFailOpNames[op], code);
    return code;
}

int CSimLibrary::OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info) {
    if (!card || !info) return ZR_ERR_PARAM;
    ATLock_t hold(&m_lock);
    int i = 0;
    while (i < m_pDesc->card_count && !SamePath(m_pDesc->cards[i].info.device_path, info->device_path)) ++i;
    if (i == m_pDesc->card_count) return ZR_ERR_UNKNOWN_DEVICE;
    SIM_CARD_STATE& c = m_cards[i];
    if (!c.present) return ZR_ERR_DEVICE_REMOVED;
    if (c.open) return ZR_ERR_CARD_OPEN;
    int failure = TakeFailure(i, SIM_FAIL_OPEN);
    if (failure) return failure;
    CSimCardHandle* object = new (std::nothrow) CSimCardHandle(i, c.instance);
    if (!object) return ZR_ERR_MEMORY;
    ZRAPI_HANDLE h = m_handles.Insert(object);
    object->Release();
    if (!h) return ZR_ERR_MEMORY;
    c.open = h;
    *card = h;
    m_logger.Printf("card %d opened\n", i);
    return ZR_OK;
}

int CSimLibrary::CollectStreams(int card, CSimCapture** captures, CSimSend** sends) {
    int n = 0;
    for (SIM_PORT_STATE& port : m_cards[card].ports) {
        captures[n] = port.capture;
        sends[n] = port.send;
        if (port.capture) port.capture->AddRef();
        if (port.send) port.send->AddRef();
        port.capture = nullptr;
        port.send = nullptr;
        ++n;
    }
    return n;
}

void CSimLibrary::StopStreams(int count, CSimCapture** captures, CSimSend** sends) {
    for (int i = 0; i < count; ++i) {
        if (captures[i]) {
            captures[i]->Stop();
            captures[i]->Release();
        }
        if (sends[i]) {
            sends[i]->Stop();
            sends[i]->Release();
        }
    }
}

int CSimLibrary::CloseCard(ZRAPI_HANDLE card) {
    CSimCapture* captures[ZRAPI_MAX_PORTS];
    CSimSend* sends[ZRAPI_MAX_PORTS];
    int n = 0;
    int index = 0;
    {
        ATLock_t hold(&m_lock);
        CSimObject* object = m_handles.Take(card, SIM_KIND_CARD);
        if (!object) return ZR_ERR_PARAM;
        index = static_cast<CSimCardHandle*>(object)->m_nCard;
        object->Release();
        // A handle of an earlier arrival no longer owns the card or anything on it.
        if (m_cards[index].open != card) return ZR_OK;
        m_cards[index].open = nullptr;
        n = CollectStreams(index, captures, sends);
    }
    StopStreams(n, captures, sends);
    m_callbacks.ClearCard(index);
    m_logger.Printf("card %d closed\n", index);
    return ZR_OK;
}

int CSimLibrary::FindPort(ZRAPI_HANDLE card, int32_t port, int* index) {
    CSimObject* object = m_handles.Acquire(card, SIM_KIND_CARD);
    if (!object) return ZR_ERR_PARAM;
    const CSimCardHandle* h = static_cast<CSimCardHandle*>(object);
    const int i = h->m_nCard;
    const bool current = m_cards[i].present && m_cards[i].instance == h->m_nInstance;
    object->Release();
    if (!current) return ZR_ERR_DEVICE_REMOVED;
    if (port < 0 || uint32_t(port) >= m_pDesc->cards[i].info.port_count) return ZR_ERR_PARAM;
    *index = i;
    return ZR_OK;
}

int CSimLibrary::GetPortParam(const ZRAPI_CARD_INFO* info, int32_t port, uint32_t* value1, uint32_t* value2) {
    if (!info || !value1 || !value2) return ZR_ERR_PARAM;
    ATLock_t hold(&m_lock);
    for (int i = 0; i < m_pDesc->card_count; ++i) {
        const ZRAPI_CARD_INFO& c = m_pDesc->cards[i].info;
        if (!SamePath(c.device_path, info->device_path)) continue;
        if (port < 0 || uint32_t(port) >= c.port_count) return ZR_ERR_PARAM;
        *value1 = c.ports[port].flags;
        *value2 = uint32_t(c.ports[port].capture_caps) | uint32_t(c.ports[port].send_caps) << 8;
        return ZR_OK;
    }
    return ZR_ERR_UNKNOWN_DEVICE;
}

int CSimLibrary::GetMediaInfo(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio, ZRAPI_HANDLE card, int32_t port) {
    if (!video || !audio) return ZR_ERR_PARAM;
    ATLock_t hold(&m_lock);
    int i = 0;
    int r = FindPort(card, port, &i);
    if (r) return r;
    if (!m_pDesc->cards[i].info.ports[port].capture_caps) return ZR_ERR_NO_CAPTURE;
    FillVideoInfo(m_cards[i].ports[port].signal, video);
    *audio = {{2, 16, 48}};  // channels, bits, kHz of the embedded audio
    return ZR_OK;
}

int CSimLibrary::GetControl(void* data, uint32_t size, uint32_t id, ZRAPI_HANDLE card, int32_t port) {
    if (!data) return ZR_ERR_PARAM;
    ATLock_t hold(&m_lock);
    int i = 0;
    int r = FindPort(card, port, &i);
    if (r) return r;
    if (id == 0) {
        if (size != sizeof(int32_t)) return ZR_ERR_PARAM_SIZE;
        std::memcpy(data, &kTemperature, sizeof(kTemperature));
        return ZR_OK;
    }
    if (size == 0 || size > kMaxControlBytes) return ZR_ERR_PARAM_SIZE;
    for (const SIM_CONTROL_VALUE& v : m_cards[i].ports[port].controls) {
        if (!v.data || v.id != id) continue;
        if (v.size != size) return ZR_ERR_PARAM_SIZE;
        std::memcpy(data, v.data, size);
        return ZR_OK;
    }
    return ZR_ERR_PARAM;
}

int CSimLibrary::SetControl(const void* data, uint32_t size, uint32_t id, ZRAPI_HANDLE card, int32_t port) {
    if (!data) return ZR_ERR_PARAM;
    ATLock_t hold(&m_lock);
    int i = 0;
    int r = FindPort(card, port, &i);
    if (r) return r;
    if (id == 0) return ZR_ERR_NOT_SUPPORTED;  // the temperature is read only
    if (size == 0 || size > kMaxControlBytes) return ZR_ERR_PARAM_SIZE;
    SIM_CONTROL_VALUE* slot = nullptr;
    for (SIM_CONTROL_VALUE& v : m_cards[i].ports[port].controls) {
        if (v.data && v.id == id) slot = &v;
        if (!slot && !v.data) slot = &v;
    }
    if (!slot) return ZR_ERR_NO_CACHE;
    uint8_t* copy = new (std::nothrow) uint8_t[size];
    if (!copy) return ZR_ERR_MEMORY;
    std::memcpy(copy, data, size);
    delete[] slot->data;
    *slot = {id, size, copy};
    return ZR_OK;
}

int CSimLibrary::SetSignalCallback(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx, int32_t enable, ZRAPI_HANDLE card,
                                   int32_t port) {
    if (enable && !cb) return ZR_ERR_PARAM;
    int i = 0;
    {
        ATLock_t hold(&m_lock);
        int r = FindPort(card, port, &i);
        if (r) return r;
        if (!m_pDesc->cards[i].info.ports[port].capture_caps) return ZR_ERR_NO_CAPTURE;
    }
    // Not under m_lock: switching off waits for a running callback, which may call in here.
    int r = m_callbacks.SetSignalCallback(i, port, enable ? cb : nullptr, enable ? ctx : nullptr);
    if (r) m_logger.Printf("card %d port %d: the signal callback still runs 5 s after it was switched off\n", i, port);
    return r;
}

int CSimLibrary::BeginCapture(ZRAPI_HANDLE* capture, const ZRAPI_CAPTURE_PARAM* param, uint32_t size,
                              ZRAPI_HANDLE card, int32_t port) {
    if (!capture || !param) return ZR_ERR_PARAM;
    if (size != ZRAPI_CAPTURE_PARAM_SIZE) return ZR_ERR_PARAM_SIZE;
    if (param->video_sample_bits != 8 && param->video_sample_bits != 10) return ZR_ERR_PARAM;
    ATLock_t hold(&m_lock);
    int i = 0;
    int r = FindPort(card, port, &i);
    if (r) return r;
    SIM_PORT_STATE& state = m_cards[i].ports[port];
    if (!m_pDesc->cards[i].info.ports[port].capture_caps) return ZR_ERR_NO_CAPTURE;
    if (state.capture) return ZR_ERR_PORT_CAPTURING;
    if (state.send) return ZR_ERR_NO_SIMUL;
    r = TakeFailure(i, SIM_FAIL_CAPTURE);
    if (r) return r;
    SIM_STREAM_PLACE place = {i, uint32_t(port), m_pDesc->cards[i].info.serial, &m_workers, &m_logger};
    r = Launch(new (std::nothrow) CSimCapture(place, *param, state.signal, &state.input_generation), &state.capture,
               capture);
    if (r) return r;
    m_logger.Printf("card %d port %d: capture begins at %u bits, input %u\n", i, port, param->video_sample_bits,
                    state.signal.standard);
    return ZR_OK;
}

template <class T>
int CSimLibrary::Launch(T* object, T** slot, ZRAPI_HANDLE* out) {
    if (!object) return ZR_ERR_MEMORY;
    int r = object->Start();
    ZRAPI_HANDLE h = r ? nullptr : m_handles.Insert(object);
    if (!r && !h) {
        object->Stop();
        r = ZR_ERR_MEMORY;
    }
    if (!r) {
        *slot = object;  // the handle's reference keeps it
        *out = h;
    }
    object->Release();
    return r;
}

CSimStream* CSimLibrary::TakeStream(ZRAPI_HANDLE handle, SIM_KIND kind) {
    ATLock_t hold(&m_lock);
    CSimStream* object = static_cast<CSimStream*>(m_handles.Take(handle, kind));
    for (int i = 0; object && i < m_pDesc->card_count; ++i) {
        for (SIM_PORT_STATE& port : m_cards[i].ports) {
            if (port.capture == object) port.capture = nullptr;
            if (port.send == object) port.send = nullptr;
        }
    }
    return object;
}

int CSimLibrary::StopCapture(ZRAPI_HANDLE capture) {
    CSimCapture* object = static_cast<CSimCapture*>(TakeStream(capture, SIM_KIND_CAPTURE));
    if (!object) return ZR_ERR_PARAM;
    object->Stop();
    m_logger.Printf("capture stopped after %llu frames\n", static_cast<unsigned long long>(object->Frames()));
    object->Release();
    return ZR_OK;
}

int CSimLibrary::BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param, uint32_t size, ZRAPI_HANDLE card,
                           int32_t port) {
    if (!send || !param) return ZR_ERR_PARAM;
    if (size != ZRAPI_SEND_PARAM_SIZE) return ZR_ERR_PARAM_SIZE;
    const uint32_t bits = param->video_sample_bits;
    if (bits != 8 && bits != 10) return ZR_ERR_PARAM;
    if (param->fourcc && param->fourcc != (bits == 10 ? FOURCC_V210 : FOURCC_UYVY)) return ZR_ERR_PARAM;
    ATLock_t hold(&m_lock);
    int i = 0;
    int r = FindPort(card, port, &i);
    if (r) return r;
    const ZRAPI_CARD_INFO& info = m_pDesc->cards[i].info;
    SIM_PORT_STATE& state = m_cards[i].ports[port];
    if (!info.ports[port].send_caps) return ZR_ERR_NO_SEND;
    if (state.send) return ZR_ERR_PORT_SENDING;
    if (state.capture) return ZR_ERR_NO_SIMUL;
    if (!SimCardPortCanSendBits(info.ports[port], bits) || !SimCardCanSendStandard(info, param->video_standard)) {
        return ZR_ERR_NOT_SUPPORTED;
    }
    r = TakeFailure(i, SIM_FAIL_SEND);
    if (r) return r;
    SIM_STREAM_PLACE place = {i, uint32_t(port), info.serial, &m_workers, &m_logger};
    r = Launch(new (std::nothrow) CSimSend(place, *param, ++m_nSendIds, &m_record, m_pDesc->send_bench != 0), &state.send, send);
    if (r) return r;
    m_logger.Printf("card %d port %d: send %u begins, standard %u at %u bits\n", i, port, m_nSendIds,
                    param->video_standard, bits);
    return ZR_OK;
}

int CSimLibrary::StopSend(ZRAPI_HANDLE send) {
    CSimSend* object = static_cast<CSimSend*>(TakeStream(send, SIM_KIND_SEND));
    if (!object) return ZR_ERR_PARAM;
    object->Stop();
    m_logger.Printf("send stopped after %u blocks\n", object->Blocks());
    object->Release();
    return ZR_OK;
}

int CSimLibrary::SetData(const ZRAPI_SEND_DATA* data, uint32_t size, ZRAPI_HANDLE send) {
    if (!data) return ZR_ERR_PARAM;
    if (size != ZRAPI_SEND_DATA_SIZE) return ZR_ERR_PARAM_SIZE;
    CSimSend* object = static_cast<CSimSend*>(m_handles.Acquire(send, SIM_KIND_SEND));
    if (!object) return ZR_ERR_PARAM;
    int r = 0;
    {
        ATLock_t hold(&m_lock);
        const SIM_STREAM_PLACE& place = object->Place();
        const SIM_CARD_STATE& c = m_cards[place.card];
        // A send of an earlier arrival is off its port: stale, and no failure is meant for it.
        r = !c.present                           ? int(ZR_ERR_DEVICE_REMOVED)
            : c.ports[place.port].send != object ? int(ZR_ERR_PARAM)
                                                 : TakeFailure(place.card, SIM_FAIL_SETDATA);
    }
    if (!r) r = object->SetData(*data);  // hashing the frame needs no lock of the library
    object->Release();
    return r;
}

int CSimLibrary::SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx) {
    int r = m_callbacks.SetDeviceCallback(cb, ctx);
    if (r) m_logger.Printf("the device-changed callback still runs 5 s after it was switched off\n");
    return r;
}

bool CSimLibrary::ChangePresence(int card, bool present) {
    CSimCapture* captures[ZRAPI_MAX_PORTS];
    CSimSend* sends[ZRAPI_MAX_PORTS];
    int n = 0;
    {
        ATLock_t hold(&m_lock);
        SIM_CARD_STATE& c = m_cards[card];
        if (c.present == present) return false;
        c.present = present;
        ++c.instance;  // handles of the earlier arrival become stale
        c.open = nullptr;
        n = CollectStreams(card, captures, sends);
    }
    StopStreams(n, captures, sends);
    m_callbacks.ClearCard(card);
    m_logger.Printf("card %d %s\n", card, present ? "arrived" : "removed");
    m_callbacks.PostDeviceChange(present ? SIMCARD_DEVICE_ARRIVED : SIMCARD_DEVICE_REMOVED, uint64_t(card));
    return true;
}

int CSimLibrary::OnDeviceArrival(const wchar_t* device_path) {
    if (!device_path) return ZR_ERR_PARAM;
    if (!IsCardClassPath(device_path)) return ZR_ERR_NOT_SUPPORTED;
    int arrived = -1;
    {
        ATLock_t hold(&m_lock);
        for (int i = 0; i < m_pDesc->card_count && arrived < 0; ++i) {
            if (SamePath(m_pDesc->cards[i].info.device_path, device_path)) arrived = i;
        }
    }
    m_logger.Printf("device arrival %ls\n", device_path);
    // Every arrival is passed on, that of a card present already too.
    if (arrived < 0 || !ChangePresence(arrived, true)) {
        m_callbacks.PostDeviceChange(SIMCARD_DEVICE_ARRIVED, uint64_t(arrived));
    }
    return ZR_OK;
}

int CSimLibrary::MaintenanceCount() {
    ATLock_t hold(&m_lock);
    int n = 0;
    for (int i = 0; i < m_pDesc->card_count; ++i) n += m_cards[i].present ? 1 : 0;
    return n;
}

IZRMaintance* CSimLibrary::CreateMaintenance(int index) {
    ATLock_t hold(&m_lock);
    int i = 0;
    for (int seen = -1; i < m_pDesc->card_count; ++i) {
        if (m_cards[i].present && ++seen == index) break;
    }
    if (index < 0 || i == m_pDesc->card_count || TakeFailure(i, SIM_FAIL_CREATE)) return nullptr;
    ZRAPI_CARD_INFO info = m_pDesc->cards[i].info;
    if (m_cards[i].serial_written) info.serial = m_cards[i].written_serial;
    return new (std::nothrow) CSimMaintenance(this, i, info);
}

bool CSimLibrary::MaintenanceOpen(int card, bool open) {
    ATLock_t hold(&m_lock);
    SIM_CARD_STATE& c = m_cards[card];
    if (!open) {
        c.maintenance_open = false;
        return true;
    }
    if (!c.present || c.open || c.maintenance_open || TakeFailure(card, SIM_FAIL_OPEN)) return false;
    c.maintenance_open = true;
    m_logger.Printf("card %d opened for maintenance\n", card);
    return true;
}

uint32_t CSimLibrary::MaintenanceRegister(int card, uint32_t offset, const uint32_t* value) {
    ATLock_t hold(&m_lock);
    SIM_CARD_STATE& c = m_cards[card];
    if (!c.maintenance_open) return 0;
    if (!value) return c.flash.Read(offset);
    if (offset == FLASH_REG_CONTROL && *value == FLASH_CONTROL_START && !c.flash.Active()) {
        c.flash.FailErase(TakeFailure(card, SIM_FAIL_ERASE) != 0);
        c.flash.FailProgram(TakeFailure(card, SIM_FAIL_PROGRAM) != 0);
    }
    c.flash.Write(offset, *value);
    if (offset == FLASH_REG_CONTROL && *value == 0 && c.flash.Lost()) {
        m_logger.Printf("card %d: flash session lost %u words\n", card, c.flash.Lost());
    }
    return 0;
}

GUID CSimLibrary::MaintenanceSerial(int card, const GUID* serial) {
    ATLock_t hold(&m_lock);
    SIM_CARD_STATE& c = m_cards[card];
    if (serial) {
        c.written_serial = *serial;
        c.serial_written = true;
        SaveMaintenance(card);
    }
    return c.serial_written ? c.written_serial : m_pDesc->cards[card].info.serial;
}

int CSimLibrary::MaintenancePortConfig(int card, uint8_t port_config) {
    ATLock_t hold(&m_lock);
    const int failure = TakeFailure(card, SIM_FAIL_CONFIG);
    if (failure) return failure;
    m_pDesc->cards[card].info.port_config = port_config;
    SaveMaintenance(card);
    return ZR_OK;
}

void CSimLibrary::SaveMaintenance(int card) {
    wchar_t suffix[32];
    wchar_t path[MAX_PATH];
    _snwprintf(suffix, 32, L"_card%d.txt", card);
    ResolvePath(L"", suffix, path);
    const SIM_CARD_STATE& c = m_cards[card];
    wchar_t serial[SIMCARD_SERIAL_CHARS];
    SimCardSerialText(c.serial_written ? c.written_serial : m_pDesc->cards[card].info.serial, serial);
    char text[128];
    const int n = std::snprintf(text, sizeof(text), "serial=%ls port_config=0x%02X\n", serial,
                                m_pDesc->cards[card].info.port_config);
    HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD put = 0;
    WriteFile(h, text, DWORD(n), &put, nullptr);
    CloseHandle(h);
}

int CSimLibrary::ControlSignal(int card, const WORDS_t& words, char* reply, uint32_t size) {
    uint32_t port = 0;
    SIM_SIGNAL signal;
    if (words.Count() < 3 || !ParseNumber(words[1], ZRAPI_MAX_PORTS - 1, &port) ||
        !ParseSignal(words.From(2), &signal)) {
        Reply(reply, size, "usage: signal PORT ID | signal PORT 4097 W H PROG NUM DEN");
        return ZR_ERR_PARAM;
    }
    {
        ATLock_t hold(&m_lock);
        const ZRAPI_CARD_INFO& info = m_pDesc->cards[card].info;
        if (port >= info.port_count || !info.ports[port].capture_caps) {
            Reply(reply, size, "port %u cannot capture", port);
            return ZR_ERR_NO_CAPTURE;
        }
        if (!m_cards[card].present) {
            Reply(reply, size, "card removed");
            return ZR_ERR_DEVICE_REMOVED;
        }
        SIM_PORT_STATE& state = m_cards[card].ports[port];
        if (std::memcmp(&state.signal, &signal, sizeof(signal)) == 0) {
            Reply(reply, size, "port %u signal %u unchanged", port, signal.standard);
            return ZR_OK;
        }
        state.signal = signal;
        InterlockedIncrement(&state.input_generation);
    }
    m_logger.Printf("card %d port %u: input signal %u\n", card, port, signal.standard);
    m_callbacks.PostSignalChange(card, int(port), signal.standard);
    Reply(reply, size, "port %u signal %u", port, signal.standard);
    return ZR_OK;
}

int CSimLibrary::ControlPresence(int card, const WORDS_t& words, char* reply, uint32_t size) {
    const bool present = std::strcmp(words[0], "add") == 0;
    ChangePresence(card, present);
    Reply(reply, size, "card %s", present ? "present" : "removed");
    return ZR_OK;
}

int CSimLibrary::ControlFail(int card, const WORDS_t& words, char* reply, uint32_t size) {
    int op = 0;
    while (op < SIM_FAIL_OPS && words.Count() > 1 && std::strcmp(words[1], kFailOpNames[op]) != 0) ++op;
    int32_t code = 0;
    uint32_t count = 0;
    if (op == SIM_FAIL_OPS || (words.Count() != 3 && words.Count() != 4) || !ParseSigned(words[2], &code) ||
        (words.Count() == 4 && !ParseNumber(words[3], 0xFFFFFFFFu, &count))) {
        Reply(reply, size, "usage: fail open|capture|send|setdata|erase|program|config|create CODE [COUNT]");
        return ZR_ERR_PARAM;
    }
    ATLock_t hold(&m_lock);
    m_cards[card].fail_code[op] = code;
    m_cards[card].fail_count[op] = code ? count : 0;
    Reply(reply, size, "%s fails with %d", kFailOpNames[op], code);
    return ZR_OK;
}

int CSimLibrary::ControlStatus(int card, const WORDS_t&, char* reply, uint32_t size) {
    ATLock_t hold(&m_lock);
    const SIM_CARD_STATE& c = m_cards[card];
    int n = std::snprintf(reply, size, "present=%d open=%d", c.present ? 1 : 0, c.open ? 1 : 0);
    for (uint32_t p = 0; p < m_pDesc->cards[card].info.port_count && n > 0 && uint32_t(n) < size; ++p) {
        const SIM_PORT_STATE& s = c.ports[p];
        n += std::snprintf(reply + n, size - n, " p%u:signal=%u,capturing=%d,sending=%d,frames=%llu,blocks=%u", p,
                           s.signal.standard, s.capture ? 1 : 0, s.send ? 1 : 0,
                           static_cast<unsigned long long>(s.capture ? s.capture->Frames() : 0),
                           s.send ? s.send->Blocks() : 0);
    }
    return ZR_OK;
}

int CSimLibrary::Control(int card, const char* command, char* reply, uint32_t reply_size) {
    struct COMMAND {
        const char* name;
        int (CSimLibrary::*run)(int, const WORDS_t&, char*, uint32_t);
    };
    static const COMMAND kCommands[] = {
        {"signal", &CSimLibrary::ControlSignal}, {"remove", &CSimLibrary::ControlPresence},
        {"add", &CSimLibrary::ControlPresence},  {"fail", &CSimLibrary::ControlFail},
        {"status", &CSimLibrary::ControlStatus},
    };
    WORDS_t words(command);
    if (words.Count() > 0) {
        for (const COMMAND& c : kCommands) {
            if (std::strcmp(words[0], c.name) == 0) return (this->*c.run)(card, words, reply, reply_size);
        }
    }
    Reply(reply, reply_size, "commands: signal, remove, add, fail, status");
    return ZR_ERR_UNKNOWN_COMMAND;
}

int CSimLibrary::ControlHandler(void* ctx, int card, const char* command, char* reply, uint32_t size) {
    return static_cast<CSimLibrary*>(ctx)->Control(card, command, reply, size);
}

/*
 * Each call checks its arguments first and then does its work as one step of the card table,
 * through WithCard or WithPort, so that the checks of a port and the change to it belong together.
 * Anything that may take long or wait for another thread, such as stopping a stream, hashing a
 * frame or waiting for a callback, is done outside the step. Streams are handed out as handles by
 * Launch and looked up again by handle and kind. A port carries either a capture or a send, not
 * both at once.
 */
#include "outside/cardapi_sim/sim_card_api.h"

#include <cstring>
#include <new>

#include "cardapi/fourcc.h"
#include "cardapi/zrresult.h"
#include "outside/cardapi_sim/sim_capture.h"
#include "outside/cardapi_sim/sim_send.h"
#include "outside/cardapi_sim/simcard.h"
#include "outside/cardapi_sim/simcard_caps.h"

namespace {

const int32_t kTemperature = 45;  // degrees Celsius, as control 0 reads it
// Bounds both what a caller can have stored per control and the size of a single allocation in
// SetControl.
const uint32_t kMaxControlBytes = 2048;

}  // namespace

int CSimCardApi::GetDeviceinfo(ZRAPI_DEVICE_INFO* info, uint32_t size) {
    if (!info) return ZR_ERR_PARAM;
    // The size has to match exactly, so a caller built with another layout of the record is turned
    // away before anything is written to it.
    if (size != ZRAPI_DEVICE_INFO_SIZE) return ZR_ERR_PARAM_SIZE;
    m_pCards->ListPresent(info);
    return ZR_OK;
}

// Searches all described cards, present or not, and the first one of the type with a model name
// wins. The result points to text the caller must not free.
const wchar_t* CSimCardApi::CardDescription(uint32_t card_type) const {
    const SIM_DESCRIPTION* description = m_pCards->Description();
    for (int i = 0; i < m_pCards->Count(); ++i) {
        const SIM_CARD_DESC& c = description->cards[i];
        if (c.info.card_type == card_type && c.model[0]) return c.model;
    }
    return SIMCARD_UNKNOWN_MODEL;
}

int CSimCardApi::OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info) {
    if (!card || !info) return ZR_ERR_PARAM;
    // The card is found by its path alone; the other fields of info are not looked at.
    const int i = m_pCards->FindPath(info->device_path);
    return i < 0 ? int(ZR_ERR_UNKNOWN_DEVICE) : m_pCards->Open(i, card);
}

int CSimCardApi::CloseCard(ZRAPI_HANDLE card) { return m_pCards->Close(card); }

int CSimCardApi::GetPortParam(const ZRAPI_CARD_INFO* info, int32_t port, uint32_t* value1, uint32_t* value2) {
    if (!info || !value1 || !value2) return ZR_ERR_PARAM;
    const int i = m_pCards->FindPath(info->device_path);
    if (i < 0) return ZR_ERR_UNKNOWN_DEVICE;
    return m_pCards->WithCard(i, [&](SIM_CARD_REF& c) -> int {
        // The port is checked here because WithCard is given just the card. On success value2
        // packs both capabilities, capture in the low byte and send above it: capture 3 and send 1
        // give 3 + 256 = 259.
        if (port < 0 || uint32_t(port) >= c.info.port_count) return ZR_ERR_PARAM;
        *value1 = c.info.ports[port].flags;
        *value2 = uint32_t(c.info.ports[port].capture_caps) | uint32_t(c.info.ports[port].send_caps) << 8;
        return ZR_OK;
    });
}

int CSimCardApi::GetMediaInfo(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio, ZRAPI_HANDLE card, int32_t port) {
    if (!video || !audio) return ZR_ERR_PARAM;
    return m_pCards->WithPort(card, port, [&](SIM_CARD_REF& c, SIM_PORT_STATE& state) -> int {
        // A port without capture is refused before either record is written. Otherwise the current
        // signal is reported whether or not a capture is running.
        if (!c.info.ports[port].capture_caps) return ZR_ERR_NO_CAPTURE;
        FillVideoInfo(state.signal, video);
        *audio = {{2, 16, 48}};  // channels, bits, kHz of the embedded audio
        return ZR_OK;
    });
}

int CSimCardApi::GetControl(void* data, uint32_t size, uint32_t id, ZRAPI_HANDLE card, int32_t port) {
    if (!data) return ZR_ERR_PARAM;
    return m_pCards->WithPort(card, port, [&](SIM_CARD_REF&, SIM_PORT_STATE& state) -> int {
        // Control 0 is answered from the constant and has no entry in the port's list; other ids
        // can be read only if a value is stored for them.
        if (id == 0) {
            if (size != sizeof(int32_t)) return ZR_ERR_PARAM_SIZE;
            std::memcpy(data, &kTemperature, sizeof(kTemperature));
            return ZR_OK;
        }
        if (size == 0 || size > kMaxControlBytes) return ZR_ERR_PARAM_SIZE;
        for (const SIM_CONTROL_VALUE& v : state.controls) {
            if (!v.data || v.id != id) continue;
            // No partial reads: a value stored with 4 bytes and asked for with 8 is an error, and
            // nothing is copied.
            if (v.size != size) return ZR_ERR_PARAM_SIZE;
            std::memcpy(data, v.data, size);
            return ZR_OK;
        }
        return ZR_ERR_PARAM;
    });
}

int CSimCardApi::SetControl(const void* data, uint32_t size, uint32_t id, ZRAPI_HANDLE card, int32_t port) {
    if (!data) return ZR_ERR_PARAM;
    return m_pCards->WithPort(card, port, [&](SIM_CARD_REF&, SIM_PORT_STATE& state) -> int {
        if (id == 0) return ZR_ERR_NOT_SUPPORTED;  // the temperature is read only
        if (size == 0 || size > kMaxControlBytes) return ZR_ERR_PARAM_SIZE;
        SIM_CONTROL_VALUE* slot = nullptr;
        for (SIM_CONTROL_VALUE& v : state.controls) {
            // An entry that already has the id wins over a free one, even if the free one comes
            // first. With a free entry, then id 7, then another free entry, setting 7 picks the
            // second, so an id is not stored twice.
            if (v.data && v.id == id) slot = &v;
            if (!slot && !v.data) slot = &v;
        }
        // Reached when the id is new and each entry is taken; replacing a stored id still works
        // then.
        if (!slot) return ZR_ERR_NO_CACHE;
        // The copy is made before the old value is deleted, so running out of memory leaves the
        // stored value as it was. The port's state owns the new array; for a free entry the delete
        // gets a null pointer and does nothing.
        uint8_t* copy = new (std::nothrow) uint8_t[size];
        if (!copy) return ZR_ERR_MEMORY;
        std::memcpy(copy, data, size);
        delete[] slot->data;
        *slot = {id, size, copy};
        return ZR_OK;
    });
}

int CSimCardApi::SetSignalCallback(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx, int32_t enable, ZRAPI_HANDLE card,
                                   int32_t port) {
    if (enable && !cb) return ZR_ERR_PARAM;
    // Filled in by the step, because the handle is turned into a card index there and the index is
    // needed again after it.
    int i = 0;
    // Checked and switched in one step of the table: a card that leaves afterwards takes the
    // new registration with it.
    int r = m_pCards->WithPort(card, port, [&](SIM_CARD_REF& c, SIM_PORT_STATE&) -> int {
        i = c.index;
        if (!c.info.ports[port].capture_caps) return ZR_ERR_NO_CAPTURE;
        // Asked before the switch, so a call that fails this way leaves the earlier registration
        // in force.
        const int failure = m_pCards->TakeFailure(c.index, SIM_FAIL_SIGNALCB);
        if (failure) return failure;
        m_pCallbacks->SetSignalCallback(i, port, enable ? cb : nullptr, enable ? ctx : nullptr);
        return ZR_OK;
    });
    if (r) return r;
    m_pCards->HoldSignalSwitch(i);
    if (enable) return ZR_OK;
    // Not in the step: a running callback, which this waits for, may call in here.
    r = m_pCallbacks->WaitSignalIdle(i, port);
    // The registration is gone even when this is reported, but the caller must not yet free what
    // ctx points to.
    if (r) m_pLogger->Printf("card %d port %d: the signal callback still runs 5 s after it was switched off\n", i, port);
    return r;
}

int CSimCardApi::BeginCapture(ZRAPI_HANDLE* capture, const ZRAPI_CAPTURE_PARAM* param, uint32_t size,
                              ZRAPI_HANDLE card, int32_t port) {
    if (!capture || !param) return ZR_ERR_PARAM;
    if (size != ZRAPI_CAPTURE_PARAM_SIZE) return ZR_ERR_PARAM_SIZE;
    if (param->video_sample_bits != 8 && param->video_sample_bits != 10) return ZR_ERR_PARAM;
    // A port already capturing and a port busy sending give different errors. The failure is asked
    // for after these checks, so a call they refuse does not reach it.
    return m_pCards->WithPort(card, port, [&](SIM_CARD_REF& c, SIM_PORT_STATE& state) -> int {
        if (!c.info.ports[port].capture_caps) return ZR_ERR_NO_CAPTURE;
        if (state.capture) return ZR_ERR_PORT_CAPTURING;
        if (state.send) return ZR_ERR_NO_SIMUL;
        int r = m_pCards->TakeFailure(c.index, SIM_FAIL_CAPTURE);
        if (r) return r;
        SIM_STREAM_PLACE place = {c.index, uint32_t(port), c.info.serial, m_pWorkers, m_pLogger};
        // The capture copies the parameters and the signal but keeps the address of
        // input_generation, through which it notices a later change of the input. If the
        // allocation fails, Launch is handed a null pointer.
        r = m_pCards->Launch(new (std::nothrow) CSimCapture(place, *param, state.signal, &state.input_generation),
                             &state.capture, capture);
        if (r) return r;
        m_pLogger->Printf("card %d port %d: capture begins at %u bits, input %u\n", c.index, port,
                          param->video_sample_bits, state.signal.standard);
        return ZR_OK;
    });
}

int CSimCardApi::StopCapture(ZRAPI_HANDLE capture) {
    // The cast relies on the kind passed along: a send handle must not come back as a capture.
    CSimCapture* object = static_cast<CSimCapture*>(m_pCards->TakeStream(capture, SIM_KIND_CAPTURE));
    if (!object) return ZR_ERR_PARAM;
    // Stopped outside any step, because a capture callback that is still running may itself call
    // in here. The object is read once more for the log, so Release has to come last.
    object->Stop();
    m_pLogger->Printf("capture stopped after %llu frames\n", static_cast<unsigned long long>(object->Frames()));
    object->Release();
    return ZR_OK;
}

int CSimCardApi::BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param, uint32_t size, ZRAPI_HANDLE card,
                           int32_t port) {
    if (!send || !param) return ZR_ERR_PARAM;
    if (size != ZRAPI_SEND_PARAM_SIZE) return ZR_ERR_PARAM_SIZE;
    const uint32_t bits = param->video_sample_bits;
    if (bits != 8 && bits != 10) return ZR_ERR_PARAM;
    // A fourcc of 0 leaves the format to the bit depth. A given one must agree with it: V210 for
    // 10 bits, UYVY for 8.
    if (param->fourcc && param->fourcc != (bits == 10 ? FOURCC_V210 : FOURCC_UYVY)) return ZR_ERR_PARAM;
    const bool bench = m_pCards->Description()->send_bench != 0;
    return m_pCards->WithPort(card, port, [&](SIM_CARD_REF& c, SIM_PORT_STATE& state) -> int {
        if (!c.info.ports[port].send_caps) return ZR_ERR_NO_SEND;
        if (state.send) return ZR_ERR_PORT_SENDING;
        if (state.capture) return ZR_ERR_NO_SIMUL;
        if (!SimCardPortCanSendBits(c.info.ports[port], bits) || !SimCardCanSendStandard(c.info, param->video_standard)) {
            return ZR_ERR_NOT_SUPPORTED;
        }
        int r = m_pCards->TakeFailure(c.index, SIM_FAIL_SEND);
        if (r) return r;
        SIM_STREAM_PLACE place = {c.index, uint32_t(port), c.info.serial, m_pWorkers, m_pLogger};
        // The number is raised within the step, so the log line below names this send and not one
        // begun at the same time on another port. A launch that fails may use up a number.
        r = m_pCards->Launch(new (std::nothrow) CSimSend(place, *param, ++m_nSendIds, m_pRecord, bench), &state.send,
                             send);
        if (r) return r;
        m_pLogger->Printf("card %d port %d: send %u begins, standard %u at %u bits\n", c.index, port, m_nSendIds,
                          param->video_standard, bits);
        return ZR_OK;
    });
}

int CSimCardApi::StopSend(ZRAPI_HANDLE send) {
    CSimSend* object = static_cast<CSimSend*>(m_pCards->TakeStream(send, SIM_KIND_SEND));
    if (!object) return ZR_ERR_PARAM;
    // The same order as in StopCapture: taken off by handle, stopped outside the step, read for
    // the log and released last.
    object->Stop();
    m_pLogger->Printf("send stopped after %u blocks\n", object->Blocks());
    object->Release();
    return ZR_OK;
}

int CSimCardApi::SetData(const ZRAPI_SEND_DATA* data, uint32_t size, ZRAPI_HANDLE send) {
    if (!data) return ZR_ERR_PARAM;
    if (size != ZRAPI_SEND_DATA_SIZE) return ZR_ERR_PARAM_SIZE;
    // From here on each way out must pass the Release below. Holding the object also keeps place,
    // a reference into it, usable after the step.
    CSimSend* object = static_cast<CSimSend*>(m_pCards->AcquireStream(send, SIM_KIND_SEND));
    if (!object) return ZR_ERR_PARAM;
    const SIM_STREAM_PLACE& place = object->Place();
    int r = m_pCards->WithCard(place.card, [&](SIM_CARD_REF& c) -> int {
        // A send of an earlier arrival is off its port: stale, and no failure is meant for it.
        if (!c.state.present) return ZR_ERR_DEVICE_REMOVED;
        if (c.state.ports[place.port].send != object) return ZR_ERR_PARAM;
        return m_pCards->TakeFailure(c.index, SIM_FAIL_SETDATA);
    });
    // The send may be stopped between the step and this call; the object held here still exists
    // then.
    if (!r) r = object->SetData(*data);  // hashing the frame needs no step of the table
    object->Release();
    return r;
}

int CSimCardApi::SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx) {
    // Waits, for up to 5 s, only when cb is null; setting a callback returns 0 at once.
    int r = m_pCallbacks->SetDeviceCallback(cb, ctx);
    if (r) m_pLogger->Printf("the device-changed callback still runs 5 s after it was switched off\n");
    return r;
}

int CSimCardApi::OnDeviceArrival(const wchar_t* device_path) {
    if (!device_path) return ZR_ERR_PARAM;
    if (!IsCardClassPath(device_path)) return ZR_ERR_NOT_SUPPORTED;
    // A path no card is described for gives a negative index. It is not an error: ChangePresence
    // is passed over and the index is posted widened to 64 bits, so -1 arrives as
    // 18446744073709551615.
    const int arrived = m_pCards->FindPath(device_path);
    m_pLogger->Printf("device arrival %ls\n", device_path);
    // Every arrival is passed on, that of a card present already too.
    if (arrived < 0 || !m_pCards->ChangePresence(arrived, true)) {
        m_pCallbacks->PostDeviceChange(SIMCARD_DEVICE_ARRIVED, uint64_t(arrived));
    }
    return ZR_OK;
}

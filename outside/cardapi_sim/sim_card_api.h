// The card API's operations (the ZRApi_ exports) over the card table: each checks its
// arguments and the card's port and acts in one step of the table.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "outside/cardapi_sim/sim_callbacks.h"
#include "outside/cardapi_sim/sim_card_table.h"
#include "outside/cardapi_sim/sim_logger.h"
#include "outside/cardapi_sim/sim_workers.h"
#include "outside/logging/line_file.h"

// Turns the card API's calls into steps on the shared card table and its helpers. OpenCard fills
// in the card handle that the port calls take, while BeginCapture and BeginSend fill in handles of
// their own, which StopCapture, SetData and StopSend take without a card or port. The object keeps
// the five pointers it is given and has no destructor that frees them, so what they point to must
// outlive its last call. Apart from these pointers its only state is the send counter.
class CSimCardApi {
public:
    // record: the send record, open from init to uninit.
    CSimCardApi(CSimCardTable* cards, CSimCallbacks* callbacks, CSimWorkers* workers, CSimLogger* logger,
                CLineFile* record)
        : m_pCards(cards),
          m_pCallbacks(callbacks),
          m_pWorkers(workers),
          m_pLogger(logger),
          m_pRecord(record),
          m_nSendIds(0) {}
    // A copy would carry its own send counter over the same table, so both could count out the
    // same number.
    CSimCardApi(const CSimCardApi&) = delete;
    CSimCardApi& operator=(const CSimCardApi&) = delete;

    int GetDeviceinfo(ZRAPI_DEVICE_INFO* info, uint32_t size);
    const wchar_t* CardDescription(uint32_t card_type) const;
    int OpenCard(ZRAPI_HANDLE* card, const ZRAPI_CARD_INFO* info);
    int CloseCard(ZRAPI_HANDLE card);
    int GetPortParam(const ZRAPI_CARD_INFO* info, int32_t port, uint32_t* value1, uint32_t* value2);
    int GetMediaInfo(ZRAPI_VIDEO_INFO* video, ZRAPI_AUDIO_INFO* audio, ZRAPI_HANDLE card, int32_t port);
    int GetControl(void* data, uint32_t size, uint32_t id, ZRAPI_HANDLE card, int32_t port);
    int SetControl(const void* data, uint32_t size, uint32_t id, ZRAPI_HANDLE card, int32_t port);
    int SetSignalCallback(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx, int32_t enable, ZRAPI_HANDLE card, int32_t port);
    int BeginCapture(ZRAPI_HANDLE* capture, const ZRAPI_CAPTURE_PARAM* param, uint32_t size, ZRAPI_HANDLE card,
                     int32_t port);
    int StopCapture(ZRAPI_HANDLE capture);
    int BeginSend(ZRAPI_HANDLE* send, const ZRAPI_SEND_PARAM* param, uint32_t size, ZRAPI_HANDLE card,
                  int32_t port);
    int SetData(const ZRAPI_SEND_DATA* data, uint32_t size, ZRAPI_HANDLE send);
    int StopSend(ZRAPI_HANDLE send);
    int SetDeviceChangedNotify(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx);
    int OnDeviceArrival(const wchar_t* device_path);

private:
    CSimCardTable* const m_pCards;
    CSimCallbacks* const m_pCallbacks;
    CSimWorkers* const m_pWorkers;
    CSimLogger* const m_pLogger;
    CLineFile* const m_pRecord;
    // A plain integer: only the table's lock keeps two sends begun at once from getting the same
    // number.
    uint32_t m_nSendIds;  // counted in the table's steps
};

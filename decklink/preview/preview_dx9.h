// CZRDX9ScreenPreviewHelper: draws the last frame given to it onto the back buffer of a host's
// Direct3D 9 device. Frames, converted to A8R8G8B8, wait in system-memory surfaces, which a
// device reset leaves alone; the default-pool surface that a stretch needs and the back buffer
// are taken inside Render and let go before it returns, so the helper never stands in the way
// of the host's Reset.
#pragma once

#include <d3d9.h>

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"
#include "service/lock.h"

class CZRDX9ScreenPreviewHelper : public IDeckLinkDX9ScreenPreviewHelper, public CComObject_t {
public:
    // The creator of the class table's Direct3D 9 preview row.
    static HRESULT CreateInstance(REFIID riid, void** ppv);

    CZRDX9ScreenPreviewHelper() = default;
    ~CZRDX9ScreenPreviewHelper() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    HRESULT STDMETHODCALLTYPE Initialize(void* device) override;
    HRESULT STDMETHODCALLTYPE Render(RECT* rc) override;
    HRESULT STDMETHODCALLTYPE SetFrame(IDeckLinkVideoFrame* theFrame) override;
    HRESULT STDMETHODCALLTYPE Set3DPreviewFormat(BMD3DPreviewFormat previewFormat) override;

private:
    void ReleaseAll();
    // Makes m_pCurrent a surface of this geometry: the current one, the spare one, or a new one.
    HRESULT SelectSurface(UINT width, UINT height);

    // SetFrame runs on the output engine's thread, Render on the host's.
    TLock_t m_lock;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DSurface9* m_pCurrent = nullptr;  // system memory, holds the last frame
    IDirect3DSurface9* m_pSpare = nullptr;    // system memory, the geometry before the current one
};

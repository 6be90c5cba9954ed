/*
 * Writes an image file to the selected card on a worker thread and shows how it goes. OnWriteErom
 * reads the file, opens the card and starts WriteEromWorker with a JOB; the worker reports by
 * posted WM_FLASH_NOTIFY messages, which OnFlashNotify handles on the dialog's thread. A non-NULL
 * m_hWorker means a write is under way: writing, new serial numbers, closing and log-off are
 * refused until EndFlash clears it. The image, the job and the cards therefore outlive the worker.
 */
#include "tools/flash/flash_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <mmsystem.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "cardapi/zrapi.h"
#include "tools/common/card_lines.h"
#include "tools/flash/flash_texts.h"
#include "tools/flash/flash_writer.h"
#include "tools/flash/resource.h"

namespace {

class CWorkerClock : public IFlashClock {
public:
    // The :: is needed, as a plain Sleep would call this method again without end.
    void Sleep(uint32_t ms) override { ::Sleep(ms); }
};

}  // namespace

// What the worker needs; the status text is handed to the dialog under the lock.
struct CZRFlashDlg::JOB final : public IFlashReport {
    HWND dialog;
    // card and image are borrowed from the dialog. The worker uses these copies, so choosing
    // another card in the list during a write does not redirect it.
    IZRMaintance* card;
    const uint8_t* image;
    uint32_t size;
    CRITICAL_SECTION lock;
    wchar_t status[256];

    JOB() : dialog(nullptr), card(nullptr), image(nullptr), size(0), status() { InitializeCriticalSection(&lock); }
    ~JOB() { DeleteCriticalSection(&lock); }
    // Posted, not sent: EndFlash makes the dialog's thread wait for the worker, and a worker
    // waiting in a sent message would then never end.
    void Progress(int position) override { PostMessageW(dialog, WM_FLASH_NOTIFY, FLASH_NOTIFY_PROGRESS, position); }
    void Status(const wchar_t* text) override {
        EnterCriticalSection(&lock);
        // At most 255 characters are copied, and the last element stays 0 from the constructor, so
        // a cut text is still terminated.
        wcsncpy(status, text, 255);
        LeaveCriticalSection(&lock);
        PostMessageW(dialog, WM_FLASH_NOTIFY, FLASH_NOTIFY_STATUS, 0);
    }
    // Gives the newest text. When several Status calls come before the dialog handles a notice,
    // the earlier texts are never shown.
    void CopyStatus(wchar_t* out, size_t chars) {
        EnterCriticalSection(&lock);
        _snwprintf(out, chars, L"%ls", status);
        out[chars - 1] = 0;
        LeaveCriticalSection(&lock);
    }
};

CZRFlashDlg::CZRFlashDlg(const CLangDictionary* dictionary, ISystemShutdown* shutdown)
    : CDialog(IDD_ZRFLASH_DIALOG),
      m_pDictionary(dictionary),
      m_pShutdown(shutdown),
      m_nSelected(-1),
      m_hWorker(nullptr),
      m_pJob(nullptr),
      m_pImage(nullptr),
      m_nImageSize(0),
      m_nStartTime(0) {}

CZRFlashDlg::~CZRFlashDlg() {
    FreeImage();
    delete m_pJob;
}

const wchar_t* CZRFlashDlg::Text(int id) const {
    return FlashText(*m_pDictionary, FLASH_TEXT_WINDOW, id);
}

void CZRFlashDlg::Say(int id, UINT type) {
    MessageBoxW(Handle(), Text(id), L"QuorinFlash", type);
}

BOOL CZRFlashDlg::OnInitDialog() {
    HICON icon = LoadIconW(Module(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, LPARAM(icon));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, LPARAM(icon));
    m_cards = CreateCardObjects(Item(IDC_LIST_CARD));
    if (!m_cards.empty()) {
        EnableWindow(Item(IDC_LIST_CARD), TRUE);
        SendDlgItemMessageW(Handle(), IDC_LIST_CARD, LB_SETCURSEL, 0, 0);
        // Setting the selection by message raises no LBN_SELCHANGE, so the first card's lines are
        // filled in here.
        OnCardSelChange();
    }
    // Positions count hundredths of a percent, the scale ShowProgress and the worker's final 10000
    // rely on.
    SendDlgItemMessageW(Handle(), IDC_PROGRESS, PBM_SETRANGE32, 0, 10000);
    SetDlgItemTextW(Handle(), IDC_STATIC_STATUS, L"Idle...");
    SetDlgItemTextW(Handle(), IDC_STATIC_PERCENT, L"0%");
    SetDlgItemTextW(Handle(), IDC_STATIC_TIME, L"");
    return TRUE;
}

// NULL stands both for no selection and for a listed card that is unavailable.
IZRMaintance* CZRFlashDlg::SelectedCard() const {
    return m_nSelected >= 0 && size_t(m_nSelected) < m_cards.size() ? m_cards[m_nSelected] : nullptr;
}

void CZRFlashDlg::OnCardSelChange() {
    const int selected = int(SendDlgItemMessageW(Handle(), IDC_LIST_CARD, LB_GETCURSEL, 0, 0));
    if (selected < 0 || selected == m_nSelected) return;
    m_nSelected = selected;
    IZRMaintance* card = SelectedCard();
    wchar_t line[160];
    CardVersionLine(card ? card->GetDeviceInfo() : nullptr, kFlashVersionFormat, line, 160);
    SetDlgItemTextW(Handle(), IDC_STATIC_VERSION, line);
    ShowSerialNumber();
}

void CZRFlashDlg::ShowSerialNumber() {
    IZRMaintance* card = SelectedCard();
    if (!card) {
        SetDlgItemTextW(Handle(), IDC_STATIC_SN, L"No Serial Number");
        return;
    }
    // The record is used without a test because CreateCardObjects kept only cards that had one. An
    // all-zero serial is shown as none.
    const GUID& g = card->GetDeviceInfo()->serial;
    static const GUID kNone = {};
    wchar_t line[96] = L"No Serial Number";
    if (std::memcmp(&g, &kNone, sizeof g) != 0) {
        _snwprintf(line, 96, L"Device SN : %08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2,
                   g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                   g.Data4[7]);
        line[95] = 0;
    }
    SetDlgItemTextW(Handle(), IDC_STATIC_SN, line);
}

void CZRFlashDlg::OnBrowse() {
    wchar_t path[MAX_PATH] = L"";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Handle();
    ofn.lpstrFilter = L"Bin File (.bin)\0*.bin\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER;
    // A cancelled dialog leaves the path in the edit field as it was.
    if (GetOpenFileNameW(&ofn)) SetDlgItemTextW(Handle(), IDC_EDIT_PATH, path);
}

// Must not run while the worker does, since the job points at the same buffer. A second call does
// nothing.
void CZRFlashDlg::FreeImage() {
    delete[] m_pImage;
    m_pImage = nullptr;
    m_nImageSize = 0;
}

void CZRFlashDlg::EnableButtons(bool enable) {
    EnableWindow(Item(IDC_BTN_WRITE), enable);
    EnableWindow(Item(IDC_BTN_BROWSE), enable);
}

// Each check that fails shows its message and leaves before the worker exists, so a new attempt
// can follow at once. The card is opened only after the whole file has been read.
void CZRFlashDlg::OnWriteErom() {
    if (m_hWorker) {
        Say(FLASH_MSG_BUSY);
        return;
    }
    ShowProgress(0);
    SetDlgItemTextW(Handle(), IDC_STATIC_STATUS, L"Preparing...");
    SetDlgItemTextW(Handle(), IDC_STATIC_TIME, L"");
    if (m_nSelected < 0) {
        Say(FLASH_MSG_NO_CARD);
        return;
    }
    wchar_t path[MAX_PATH] = L"";
    GetDlgItemTextW(Handle(), IDC_EDIT_PATH, path, MAX_PATH);
    // Sharing for reading only keeps others from writing to the file while it is read.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Say(FLASH_MSG_OPEN_FILE);
        return;
    }
    FreeImage();
    LARGE_INTEGER size = {};
    uint32_t rounded = 0;
    const bool sized = GetFileSizeEx(file, &size) && CheckImageSize(uint64_t(size.QuadPart), &rounded);
    // The buffer has the rounded size and starts zeroed, so bytes past the end of the file are 0.
    // If memory runs out, read is false and the operator gets the read error.
    if (sized) m_pImage = new (std::nothrow) uint8_t[rounded]();
    DWORD got = 0;
    const bool read = m_pImage && ReadFile(file, m_pImage, DWORD(size.QuadPart), &got, nullptr) &&
                      got == DWORD(size.QuadPart);
    CloseHandle(file);
    if (!sized) {
        Say(FLASH_MSG_IMAGE_SIZE);
        return;
    }
    if (!read) {
        FreeImage();
        Say(FLASH_MSG_READ_FILE);
        return;
    }
    m_nImageSize = rounded;
    IZRMaintance* card = SelectedCard();
    if (!card || !card->Open()) {
        Say(FLASH_MSG_OPEN_CARD);
        return;
    }
    // The job of the last write is kept until here; its worker has ended, as m_hWorker was NULL on
    // entry.
    delete m_pJob;
    m_pJob = new (std::nothrow) JOB;
    if (m_pJob) {
        m_pJob->dialog = Handle();
        m_pJob->card = card;
        m_pJob->image = m_pImage;
        m_pJob->size = m_nImageSize;
        m_nStartTime = timeGetTime();
        m_hWorker = CreateThread(nullptr, 0, &CZRFlashDlg::WriteEromWorker, m_pJob, 0, nullptr);
    }
    // Covers both a job that could not be allocated and a thread that could not start; the card
    // opened above is closed again.
    if (!m_hWorker) {
        card->Close();
        Say(FLASH_MSG_OPEN_CARD);
        return;
    }
    // The worker's notices wait in the queue until this handler returns, so even a very quick
    // finish enables the buttons after this line.
    EnableButtons(false);
}

DWORD WINAPI CZRFlashDlg::WriteEromWorker(void* param) {
    JOB* job = static_cast<JOB*>(param);
    CWorkerClock clock;
    const FLASH_RESULT result = WriteFlashImage(job->card, job->image, job->size, &clock, job);
    // Indexed by FLASH_RESULT, so the order must follow that enum; two of its results share the
    // programming timeout notice.
    static const WPARAM kCodes[] = {FLASH_NOTIFY_FINISHED, FLASH_NOTIFY_ERASE_TIMEOUT, FLASH_NOTIFY_PROGRAM_TIMEOUT,
                                    FLASH_NOTIFY_PROGRAM_TIMEOUT};
    // Must stay the worker's last use of the job, because the dialog waits for the thread and
    // cleans up once it gets this.
    PostMessageW(job->dialog, WM_FLASH_NOTIFY, kCodes[result], result == FLASH_WRITTEN ? 10000 : 0);
    return 0;
}

// Called once per worker, from its final notice. The job is left for the next write or the
// destructor.
void CZRFlashDlg::EndFlash() {
    WaitForSingleObject(m_hWorker, INFINITE);  // it has posted its last notice and is ending
    CloseHandle(m_hWorker);
    m_hWorker = nullptr;
    FreeImage();
}

// A position of 4321 shows as 43.21%. The elapsed time is shown only while a worker exists, so the
// reset to 0 before a write does not touch it.
void CZRFlashDlg::ShowProgress(int position) {
    SendDlgItemMessageW(Handle(), IDC_PROGRESS, PBM_SETPOS, position, 0);
    wchar_t text[64];
    _snwprintf(text, 64, L"%.2f%%", position * 100.0 / 10000.0);
    SetDlgItemTextW(Handle(), IDC_STATIC_PERCENT, text);
    if (!m_hWorker) return;
    _snwprintf(text, 64, L"Total cost %.2f Seconds", (timeGetTime() - m_nStartTime) / 1000.0);
    SetDlgItemTextW(Handle(), IDC_STATIC_TIME, text);
}

INT_PTR CZRFlashDlg::OnFlashNotify(WPARAM code, LPARAM value) {
    wchar_t status[256] = L"";
    if (m_pJob) m_pJob->CopyStatus(status, 256);
    switch (code) {
    case FLASH_NOTIFY_PROGRESS:
        ShowProgress(int(value));
        break;
    case FLASH_NOTIFY_STATUS:
        SetDlgItemTextW(Handle(), IDC_STATIC_STATUS, status);
        break;
    case FLASH_NOTIFY_FINISHED:
        // Has to come before EndFlash, which clears m_hWorker; otherwise the final time would not
        // be shown.
        if (value > 0) ShowProgress(int(value));
        SetDlgItemTextW(Handle(), IDC_STATIC_STATUS, status);
        // The worker is ended before the operator is asked, so that OnQueryEndSession no longer
        // refuses the shutdown requested here.
        EndFlash();
        if (MessageBoxW(Handle(), Text(FLASH_MSG_POWER_OFF), Text(FLASH_MSG_UPDATED_CAPTION),
                        MB_YESNO | MB_ICONWARNING) == IDYES &&
            !m_pShutdown->Request(false))
            Say(FLASH_MSG_POWER_OFF_BY_HAND);
        SetDlgItemTextW(Handle(), IDC_STATIC_STATUS, L"Idle...");
        EnableButtons(true);
        break;
    case FLASH_NOTIFY_ERASE_TIMEOUT:
    case FLASH_NOTIFY_PROGRAM_TIMEOUT:
        // The card may not start again: the operator chooses whether to restart now.
        EndFlash();
        SetDlgItemTextW(Handle(), IDC_STATIC_STATUS,
                        code == FLASH_NOTIFY_ERASE_TIMEOUT ? L"Erase timed out" : L"Programming timed out");
        if (MessageBoxW(Handle(), Text(FLASH_MSG_RESTART_WARNING),
                        Text(FLASH_MSG_FAILED_CAPTION), MB_YESNO | MB_ICONWARNING) == IDYES &&
            !m_pShutdown->Request(true))
            Say(FLASH_MSG_RESTART_BY_HAND);
        break;
    default:
        break;
    }
    return 0;
}

// The new serial counts as written only if it reads back the same. back starts as zeros, so a read
// that fills nothing is reported as a failure.
void CZRFlashDlg::OnNewSerial() {
    if (m_hWorker) {
        Say(FLASH_MSG_BUSY);
        return;
    }
    IZRMaintance* card = SelectedCard();
    if (!card) {
        Say(FLASH_MSG_NO_CARD);
        return;
    }
    GUID serial = {};
    GUID back = {};
    if (FAILED(CoCreateGuid(&serial))) return;
    card->WriteSerialNumber(&serial);
    card->ReadSerialNumber(&back);
    if (std::memcmp(&serial, &back, sizeof serial) == 0) {
        Say(FLASH_MSG_SERIAL_WRITTEN);
        ShowSerialNumber();
    } else {
        Say(FLASH_MSG_SERIAL_FAILED);
    }
}

// Closing during a write would release the card and free the image the worker is using.
INT_PTR CZRFlashDlg::OnClose(WPARAM, LPARAM) {
    if (m_hWorker) {
        Say(FLASH_MSG_BUSY);
    } else {
        EndDialog(IDCANCEL);
    }
    return 0;
}

// A log-off or shutdown while the card is written is refused with the reason.
INT_PTR CZRFlashDlg::OnQueryEndSession(WPARAM, LPARAM) {
    // Removes the reason left by an earlier refusal before letting the session end.
    if (!m_hWorker) {
        ShutdownBlockReasonDestroy(Handle());
        return TRUE;
    }
    ShutdownBlockReasonCreate(Handle(), Text(FLASH_MSG_BUSY));
    return FALSE;
}

bool CZRFlashDlg::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, INT_PTR* result) {
    static const MESSAGE_ROUTE<CZRFlashDlg> kRoutes[] = {
        {WM_FLASH_NOTIFY, &CZRFlashDlg::OnFlashNotify},
        {WM_CLOSE, &CZRFlashDlg::OnClose},
        {WM_QUERYENDSESSION, &CZRFlashDlg::OnQueryEndSession},
    };
    return RouteMessage(this, kRoutes, msg, wparam, lparam, result);
}

void CZRFlashDlg::OnCommand(int id, int code) {
    static const COMMAND_ROUTE<CZRFlashDlg> kRoutes[] = {
        {IDC_BTN_BROWSE, &CZRFlashDlg::OnBrowse},
        {IDC_BTN_WRITE, &CZRFlashDlg::OnWriteErom},
        {IDC_BTN_NEW_SN, &CZRFlashDlg::OnNewSerial},
    };
    if (id == IDC_LIST_CARD) {
        if (code == LBN_SELCHANGE) OnCardSelChange();
        return;
    }
    RouteCommand(this, kRoutes, id);  // Enter and Escape (IDOK, IDCANCEL) close nothing
}

// OnClose has kept the dialog open during a write, so no worker uses the image or the cards here.
void CZRFlashDlg::OnDestroy() {
    FreeImage();
    for (IZRMaintance* card : m_cards) {
        if (card) card->Release();
    }
    m_cards.clear();
}

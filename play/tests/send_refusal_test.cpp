// The output test of QuorinPlay under Wine when the card refuses its send because another
// process holds the port: the half-built start is undone before the operator is told why, and
// the same dialog sends once the port is free again.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "cardapi/fourcc.h"
#include "cardapi/zrcrossapi.h"
#include "common/cardtexts.h"
#include "play/tests/play_app_fixture.h"
#include "tests/support/sim_cards.h"

namespace {

const std::string kOneSendPort = qctest::CSimCards_t()
    .Card(6, "{C7055A71-0017-4C2E-9A11-00000000B702}").Model("Play Out").Pci(0x0006, 1, "4&b8&0&0008")
    .Port().Send(3)
    .Text();

enum {
    ID_OUTPUT_TEST = 1005, ID_MEDIAFILE = 1176, ID_START = 1210, ID_STOP = 1211, ID_PAGE_MEDIAFILE = 1220,
    WAIT_MS = 20000,
};

// A send of this process on the card's first port, held until Release.
class CPortHolder_t {
public:
    CPortHolder_t() : m_info(new ZRAPI_DEVICE_INFO()), m_hCard(nullptr), m_hSend(nullptr), m_bInit(false) {}
    ~CPortHolder_t() {
        Release();
        if (m_hCard) ZRCrossApi_CloseCard(m_hCard);
        if (m_bInit) ZRCrossApi_SystemUninit(nullptr);
        delete m_info;
    }

    bool Hold() {
        m_bInit = ZRCrossApi_SystemInit(nullptr) == ZR_OK;
        if (!m_bInit || ZRCrossApi_GetDeviceinfo(m_info, ZRAPI_DEVICE_INFO_SIZE) != ZR_OK ||
            ZRCrossApi_OpenCard(&m_hCard, &m_info->cards[0]) != ZR_OK)
            return false;
        ZRAPI_SEND_PARAM param = {};
        param.video_standard = 25;
        param.fourcc = FOURCC_UYVY;
        param.video_sample_bits = 8;
        return ZRCrossApi_BeginSend(&m_hSend, &param, ZRCROSSAPI_SEND_PARAM_SIZE, m_hCard, 0) == ZR_OK;
    }

    void Release() {
        if (m_hSend) ZRCrossApi_StopSend(m_hSend);
        m_hSend = nullptr;
    }

private:
    ZRAPI_DEVICE_INFO* m_info;
    ZRAPI_HANDLE m_hCard;
    ZRAPI_HANDLE m_hSend;
    bool m_bInit;
};

// How many lines of the send record begin with `kind`.
size_t CountLines(const std::string& record, const std::string& kind) {
    size_t n = 0;
    for (size_t at = 0; (at = record.find(kind + " ", at)) != std::string::npos; at += kind.size())
        if (at == 0 || record[at - 1] == '\n') ++n;
    return n;
}

class OutputTestAppRefusedSendTest : public CPlayAppFixture {
protected:
    OutputTestAppRefusedSendTest() : CPlayAppFixture(kOneSendPort.c_str()) {}
};

TEST_F(OutputTestAppRefusedSendTest, ARefusedSendIsUndoneBeforeTheMessageAndTheNextStartSends) {
    HWND main = StartApp(m_app, 1033, [](HWND w) { return IsWindowEnabled(GetDlgItem(w, ID_OUTPUT_TEST)); });
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_COMMAND, ID_OUTPUT_TEST, 0);
    HWND question = qctest::WaitForDialog(m_app.Id(), IDYES, L"", WAIT_MS);
    ASSERT_NE(question, nullptr);
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    HWND send = qctest::WaitForDialog(m_app.Id(), ID_START, L"", WAIT_MS);
    ASSERT_NE(send, nullptr);
    // The media-file page, whose start disables its file edit and whose stop enables it again.
    PostMessageW(send, WM_COMMAND, ID_PAGE_MEDIAFILE, 0);
    HWND edit = nullptr;
    ASSERT_TRUE(qctest::WaitFor([&] {
        edit = qctest::FindDescendant(send, ID_MEDIAFILE);
        return edit && IsWindowVisible(edit);
    }));
    std::wstring clip = L"Z:" QC_TEST_CLIPS "\\ramp25_mpeg4.mkv";
    for (wchar_t& c : clip)
        if (c == L'/') c = L'\\';
    SetWindowTextW(edit, clip.c_str());

    CPortHolder_t holder;
    ASSERT_TRUE(holder.Hold());
    PostMessageW(send, WM_COMMAND, ID_START, 0);
    HWND box = nullptr;
    ASSERT_TRUE(qctest::WaitFor([&] {
        box = qctest::FindProcessDialog(m_app.Id(), 0xFFFF);
        return box && GetDlgItem(box, ID_START) == nullptr;
    }));
    EXPECT_EQ(qctest::MessageBoxText(box), GetCardErrorText(ZR_ERR_PORT_SENDING));
    // While the operator reads why, nothing of the start is left: the page is stopped, the
    // dialog offers Start.
    EXPECT_TRUE(IsWindowEnabled(edit));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(send, ID_START)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(send, ID_STOP)));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(qctest::WaitFor([&] { return !IsWindow(box); }));

    holder.Release();
    PostMessageW(send, WM_COMMAND, ID_START, 0);
    ASSERT_TRUE(qctest::WaitFor([&] { return IsWindowEnabled(GetDlgItem(send, ID_STOP)) != FALSE; }));
    EXPECT_FALSE(IsWindowEnabled(edit));
    // The holder's send and the program's, whose frames arrive.
    EXPECT_TRUE(qctest::WaitFor([&] {
        const std::string record = m_service->ReadSendRecord();
        return CountLines(record, "begin") == 2 && CountLines(record, "frame") >= 10;
    }, WAIT_MS));
    PostMessageW(send, WM_COMMAND, ID_STOP, 0);
    EXPECT_TRUE(qctest::WaitFor([&] { return IsWindowEnabled(edit) != FALSE; }));
}

}  // namespace

// The tools' start-up and exit against the real service and the simulated cards: the
// question, the stop (waited for), the card API in tool mode, and the restart of the service.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "cardapi/zrapi.h"
#include "service/servicecontrol.h"
#include "tests/support/service_install.h"
#include "tests/support/sim_cards.h"
#include "tests/support/text_file.h"
#include "tools/common/tool_startup.h"

namespace {

// One card serves as the service's or the tool's own, so a device count of 1 can be checked after
// a successful Begin.
const std::string kDescription = qctest::CSimCards_t()
    .Card(6, "{C7055A71-0018-4C2E-9A11-00000000A801}").Pci(0x0006, 1, "4&a8&0&0008")
    .Port().Capture(1).Signal(25)
    .Text();

const TOOL_TEXTS kTexts = {L"take the cards?", L"cannot init"};

// Gives every question the same answer and keeps what was shown.
class CScriptedPrompt : public IToolPrompt {
public:
    explicit CScriptedPrompt(int answer) : m_nAnswer(answer) {}
    // The question and the failure message both arrive here, so m_shown keeps their order; the
    // failure message gets the scripted answer as well.
    int Show(const wchar_t* text, UINT) override {
        m_shown.push_back(text);
        return m_nAnswer;
    }
    std::vector<std::wstring> m_shown;

private:
    int m_nAnswer;
};

enum SERVICE { NOT_INSTALLED, STOPPED, RUNNING };

// Existence is checked first. A state other than SERVICE_RUNNING, a start still in progress
// included, counts as STOPPED, so a check for RUNNING after a start has to poll.
SERVICE ServiceNow() {
    if (!CServiceControl().Exists(kToolServiceName)) return NOT_INSTALLED;
    return qctest::QueryServiceState() == SERVICE_RUNNING ? RUNNING : STOPPED;
}

}  // namespace

TEST(ToolHandOverTest, EachStartingStateAndAnswer) {
    struct CASE {
        SERVICE before;
        int answer;
        bool cards_for_tool;  // the tool's card API finds a description
        TOOL_START result;
        bool asked;
        SERVICE during;  // after Begin
        SERVICE after;   // after End
    };
    // A service found stopped is not asked about, yet it runs after End. When the card API fails
    // to initialise, the service that Begin stopped stays stopped even after End.
    const CASE kCases[] = {
        {NOT_INSTALLED, IDYES, true, TOOL_START_RUN, false, NOT_INSTALLED, NOT_INSTALLED},
        {STOPPED, IDYES, true, TOOL_START_RUN, false, STOPPED, RUNNING},
        {RUNNING, IDNO, true, TOOL_START_DECLINED, true, RUNNING, RUNNING},
        {RUNNING, IDYES, true, TOOL_START_RUN, true, STOPPED, RUNNING},
        {RUNNING, IDYES, false, TOOL_START_INIT_FAILED, true, STOPPED, STOPPED},
    };
    for (const CASE& c : kCases) {
        SCOPED_TRACE(testing::Message() << "before " << c.before << " answer " << c.answer << " cards "
                                        << c.cards_for_tool);
        std::unique_ptr<qctest::CServiceInstall_t> service;
        // The pointer stays null in the not-installed row; the choice of description and the
        // device count check below rely on that.
        if (c.before != NOT_INSTALLED) {
            service.reset(new qctest::CServiceInstall_t(kDescription));
            if (c.before == RUNNING) {
                ASSERT_TRUE(service->Start());
            } else {
                // Installs without starting, which gives the STOPPED state.
                ASSERT_EQ(service->Switch("/install").exit_code, 0u);
            }
        }
        ASSERT_EQ(ServiceNow(), c.before);
        qctest::CTempFolder_t own(L"tool");  // the tool's cards when no service has them
        ASSERT_TRUE(qctest::WriteTextFile(own.Path() + L"\\simcard.ini", kDescription));
        // A missing file makes the initialisation fail. Otherwise the tool reads the service's own
        // description if one is installed, and the copy in the temporary folder if not.
        const std::wstring description = !c.cards_for_tool ? std::wstring(L"C:\\no\\such.ini")
                                         : service        ? service->Folder() + L"\\simcard.ini"
                                                          : own.Path() + L"\\simcard.ini";
        // Must be set before Begin, which initialises the card API in this process.
        SetEnvironmentVariableW(L"QCSIM_DESCRIPTION", description.c_str());

        CScriptedPrompt prompt(c.answer);
        CToolHandOver_t handover;
        EXPECT_EQ(handover.Begin(kTexts, &prompt), c.result);
        std::vector<std::wstring> expected;
        // The order matters: the question comes before the stop, the failure message after it.
        if (c.asked) expected.push_back(kTexts.question);
        if (c.result == TOOL_START_INIT_FAILED) expected.push_back(kTexts.init_failed);
        EXPECT_EQ(prompt.m_shown, expected);
        EXPECT_EQ(ServiceNow(), c.during);
        // A non-null result is the sign that the card API is initialised, which must hold after
        // TOOL_START_RUN and not after a refusal or a failure.
        const bool api = ZRApi_GetDebugInfo() != nullptr;
        EXPECT_EQ(api, c.result == TOOL_START_RUN);
        if (c.result == TOOL_START_RUN && service) {
            EXPECT_EQ(ZRMaintance_GetDeviceCount(), 1) << "the service's cards are the tool's now";
        }
        handover.End();
        EXPECT_EQ(ZRApi_GetDebugInfo(), nullptr);
        // End may return before the service has come up, so RUNNING gets up to 100 waits of 100
        // ms, 10 s in all.
        if (c.after == RUNNING) {
            for (int i = 0; i < 100 && ServiceNow() != RUNNING; ++i) Sleep(100);
        }
        EXPECT_EQ(ServiceNow(), c.after);
        // Cleared so that the path does not reach the next row or a later test in this process.
        SetEnvironmentVariableW(L"QCSIM_DESCRIPTION", nullptr);
    }
}

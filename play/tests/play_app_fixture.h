// The fixture of the tests that run QuorinPlay under Wine: the service with the simulated cards
// of a description, and the program with its libraries and dictionaries in a folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/service_install.h"
#include "tests/support/test_process.h"
#include "tests/support/text_file.h"
#include "tests/support/window_driver.h"

class CPlayAppFixture : public ::testing::Test {
protected:
    explicit CPlayAppFixture(const char* description) : m_folder(L"play"), m_pDescription(description) {}

    void SetUp() override {
        static const wchar_t* const kAppFiles[] = {L"QuorinPlay.exe", L"libZRCardCrossApi_x64.dll", L"Picturo.dll",
                                                   L"libTestSignal.dll"};
        static const wchar_t* const kLanguages[] = {L"zh-CN", L"zh-TW", L"en-US"};
        m_service.reset(new qctest::CServiceInstall_t(m_pDescription));
        ASSERT_TRUE(m_service->Start()) << "the service did not become ready";
        for (const wchar_t* f : kAppFiles)
            ASSERT_TRUE(CopyFileW(qctest::BesideThisProgram(f).c_str(), (m_folder.Path() + L"\\" + f).c_str(), FALSE))
                << "missing " << f;
        // libTestSignal's FFmpeg libraries.
        for (const wchar_t* pattern : {L"av*.dll", L"sw*.dll", L"libwinpthread-1.dll"}) {
            WIN32_FIND_DATAW found;
            HANDLE find = FindFirstFileW(qctest::BesideThisProgram(pattern).c_str(), &found);
            for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileW(find, &found))
                CopyFileW(qctest::BesideThisProgram(found.cFileName).c_str(),
                          (m_folder.Path() + L"\\" + found.cFileName).c_str(), FALSE);
            if (find != INVALID_HANDLE_VALUE) FindClose(find);
        }
        std::wstring dict = m_folder.Path() + L"\\Dictionary";
        CreateDirectoryW(dict.c_str(), nullptr);
        for (const wchar_t* lang : kLanguages) {
            std::wstring folder = dict + L"\\" + lang;
            CreateDirectoryW(folder.c_str(), nullptr);
            std::wstring from = qctest::BesideThisProgram(L"Dictionary\\") + lang + L"\\QuorinPlay.xml";
            ASSERT_TRUE(CopyFileW(from.c_str(), (folder + L"\\QuorinPlay.xml").c_str(), FALSE));
        }
    }

    void TearDown() override {
        Quit(m_app);
        m_service.reset();
    }

    // Starts the program with a language and waits for its main dialog to be ready and done
    // with what made it so: the channel views of an opened card, for one, exist before they
    // are laid out.
    HWND StartApp(qctest::CChildProcess_t& app, int lang, const std::function<bool(HWND)>& ready) {
        qctest::WriteTextFile(m_folder.Path() + L"\\CardConfig.ini",
                              "[COMM_PARAM]\r\nlang=" + std::to_string(lang) + "\r\n");
        if (!app.Start(m_folder.Path() + L"\\QuorinPlay.exe")) return nullptr;
        HWND main = nullptr;
        const bool shown = qctest::WaitFor([&] {
            main = qctest::FindProcessDialog(app.Id(), 1002);
            return main && ready(main);
        });
        DWORD_PTR ignored = 0;
        if (shown) SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, qctest::kShowMs, &ignored);
        return main;
    }

    // Closes the main dialog and expects the program to end by itself.
    static void Quit(qctest::CChildProcess_t& app) {
        if (app.Id() == 0 || app.Wait(0)) return;
        for (HWND w : qctest::ProcessDialogs(app.Id())) PostMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_TRUE(app.Wait(20000)) << "the program did not end after its dialog closed";
    }

    qctest::CTempFolder_t m_folder;
    const char* m_pDescription;
    std::unique_ptr<qctest::CServiceInstall_t> m_service;
    qctest::CChildProcess_t m_app;
};

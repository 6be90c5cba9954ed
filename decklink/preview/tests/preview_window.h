// A shown top-level window of a given client size for the preview tests, and the fixture that
// registers the server and enters COM around each test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

namespace dlktest {

class CTestWindow_t {
public:
    CTestWindow_t(int width, int height);
    ~CTestWindow_t();
    CTestWindow_t(const CTestWindow_t&) = delete;
    CTestWindow_t& operator=(const CTestWindow_t&) = delete;
    HWND Handle() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A helper of clsid through CoCreateInstance, asked for iid.
    template <class I>
    I* Create(REFCLSID clsid, REFIID iid) {
        void* object = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object), S_OK);
        return static_cast<I*>(object);
    }
};

}  // namespace dlktest

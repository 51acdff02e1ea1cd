// A window with a white picture and a DC on it, for tests that draw and read the pixels back.
#pragma once

#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/top_window.h"

class CanvasTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        DeviceTest::SetUp();
        // Not shown: drawing and GetPixel work on the window's own picture, and a shown window
        // would cover those of tests that click on the shared display.
        hwnd_ = testing_support::MakeWindow(u"DcCanvas", DefWindowProcW, u"", WS_POPUP, 120, 80);
        ASSERT_NE(hwnd_, 0u) << GetLastError();
        dc_ = GetDC(hwnd_);
        ASSERT_NE(dc_, 0u);
        Clear();
    }
    void TearDown() override {
        if (dc_ != 0) ReleaseDC(hwnd_, dc_);
        if (hwnd_ != 0) DestroyWindow(hwnd_);
        DeviceTest::TearDown();
    }
    void Clear() {
        RECT all{0, 0, 120, 80};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    // The w x h pixels at x, y, top row first.
    std::vector<COLORREF> Read(int x, int y, int w, int h) {
        std::vector<COLORREF> out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(GetPixel(dc_, x + i, y + j));
        return out;
    }

    HWND hwnd_ = 0;
    HDC dc_ = 0;
};

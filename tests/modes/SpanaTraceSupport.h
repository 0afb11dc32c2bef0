#pragma once
// The analyser with a laid-out graph and a run of known points, fed results whose levels
// are simple: byte b of a trace point is 10 - b dB.
#include <functional>
#include <string>
#include <vector>

#include "tests/modes/SpanaSupport.h"

class SpanaTraceTest : public SpanaTest {
protected:
    static constexpr int kPoints = 401;     // factory spacing 125 kHz per point: 50 MHz
    static constexpr uint32_t kCentreKhz = 875000;

    void SetUp() override
    {
        SpanaTest::SetUp();
        Prepare();
    }
    void Prepare()
    {
        LayOutFrame(*mode);
        SetSetup(SpectrumSetup::kPointCount, kPoints);
        packet.SetSetting(Settings::kCenterFrequencyKhz, kCentreKhz);
        mode->UpdateSpanParameters();
        mode->UpdateStartFrequency(kCentreKhz);
        ASSERT_GE(mode->AllocTraceBuffers(kPoints, 1, FrameGeometry::kX0, 0), 0);
        mode->SetExtraWords(2);
    }
    // The byte of a level in dB, 10 down to -245.
    static uint8_t ByteOf(double db) { return uint8_t(10.0 - db); }
    // A result of one trace at `floorDb` with the given points at other levels, and the
    // two detection words.
    std::vector<uint32_t> Result(double floorDb, const std::vector<std::pair<int, double>>& levels = {},
                                 uint32_t word0 = 0, uint32_t word1 = 0) const
    {
        std::vector<uint8_t> bytes(kPoints, ByteOf(floorDb));
        for (const auto& [point, db] : levels)
            bytes[size_t(point)] = ByteOf(db);
        auto words = MakeResult(10.0f, -245.0f, bytes, 2);
        words[0] = word0;
        words[1] = word1;
        return words;
    }
    void Feed(double floorDb, const std::vector<std::pair<int, double>>& levels = {}, uint32_t word0 = 0,
              uint32_t word1 = 0)
    {
        ASSERT_EQ(mode->ProcessTrace(Result(floorDb, levels, word0, word1)), ResultUse::kDrawn);
    }
    std::vector<int> TraceY(int trace) const
    {
        std::vector<int> y;
        for (int j = 0; j < kPoints; ++j)
            y.push_back(mode->TracePoints()[size_t(trace) * kPoints + size_t(j)].y);
        return y;
    }
    // Answers each dialog in turn with the next handler; a dialog past the handlers is
    // cancelled and counted.
    void Answer(std::vector<std::function<int(CDialog&)>> handlers)
    {
        handlers_ = std::move(handlers);
        dialogs_ = 0;
        SetModalResponder([this](CDialog& d) {
            const size_t i = size_t(dialogs_++);
            if (i < handlers_.size())
                return handlers_[i](d);
            ADD_FAILURE() << "an unexpected dialog: " << d.GetWindowText();
            return int(IDCANCEL);
        });
    }
    int DialogsShown() const { return dialogs_; }
    // A selection list's answer: the item's key, or Cancel.
    static std::function<int(CDialog&)> Choose(int item)
    {
        return [item](CDialog& d) {
            EXPECT_TRUE(d.ClickDlgItem(kSelectionFirstKeyId + item)) << "item " << item;
            return d.ModalResult();
        };
    }
    static std::function<int(CDialog&)> Cancel()
    {
        return [](CDialog& d) {
            d.ClickDlgItem(IDCANCEL);
            return d.ModalResult();
        };
    }

private:
    std::vector<std::function<int(CDialog&)>> handlers_;
    int dialogs_ = 0;
};

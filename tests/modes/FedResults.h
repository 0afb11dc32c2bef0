#pragma once
// Results that a test sends in place of the simulator's own: the simulator is started
// without its result stream, and while feeding is on, one result of the running mode goes
// out every few milliseconds with the sequence and settings echo the simulator has, in
// the geometry its latest start answer announced (or another one the test gives).
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/DspReplyHeader.h"
#include "platform/ByteOrder.h"
#include "sim/DspSimulator.h"
#include "tests/modes/LiveModeFixture.h"

class FedResults {
public:
    // The layout of a result: what the start answer announced.
    struct Geometry {
        uint8_t mode = 0;
        uint8_t traces = 1;
        uint8_t extraWords = 0;
        uint16_t points = 0;
    };
    // Builds the result's payload for the geometry; the default is a trace of the given
    // level window with its extra words zero.
    using Maker = std::function<std::vector<uint8_t>(const Geometry&)>;

    explicit FedResults(sim::DspSimulator& dsp) : dsp_(dsp), thread_([this] { Run(); }) {}
    ~FedResults()
    {
        stop_ = true;
        thread_.join();
    }
    FedResults(const FedResults&) = delete;
    FedResults& operator=(const FedResults&) = delete;

    // Notes the geometry of a start answer (0xF2) among the simulator's replies; a reply
    // filter passes each reply through here.
    void Observe(const std::vector<uint8_t>& reply)
    {
        constexpr size_t kModeIdAt = 290;
        if (reply.size() <= kModeIdAt || reply[0] != Reply::kMarker || reply[3] != ReplyType::kDeviceInfoWithSetup)
            return;
        mode_ = reply[kModeIdAt];
        traces_ = reply[24];
        extraWords_ = reply[25];
        points_ = ReadU16(&reply[26]);
    }
    void SetMaker(Maker maker)
    {
        std::lock_guard lock(makerMutex_);
        maker_ = std::move(maker);
    }
    // Off: once this returns, no further result leaves.
    void Feed(bool on)
    {
        std::lock_guard lock(makerMutex_);
        feeding_ = on;
    }
    // Results sent so far.
    int Sent() const { return sent_.load(); }

    // A trace from `top` down to `bottom` dB (one byte a point, rising along the trace),
    // after the announced extra words, all zero.
    static std::vector<uint8_t> Trace(const Geometry& g, float top, float bottom)
    {
        const size_t count = size_t(g.points) * g.traces;
        std::vector<uint8_t> r(4 * (size_t(g.extraWords) + 2) + (count + 3) / 4 * 4, 0);
        WriteU32(&r[4 * size_t(g.extraWords)], std::bit_cast<uint32_t>(top));
        WriteU32(&r[4 * size_t(g.extraWords) + 4], std::bit_cast<uint32_t>(bottom));
        for (size_t i = 0; i < count; ++i)
            r[4 * (size_t(g.extraWords) + 2) + i] = uint8_t(255 - i % 256);
        return r;
    }

private:
    void Run()
    {
        while (!stop_.load()) {
            const Geometry g{mode_.load(), traces_.load(), extraWords_.load(), points_.load()};
            {
                std::lock_guard lock(makerMutex_);
                if (feeding_ && g.points != 0) {
                    const std::vector<uint8_t> payload = maker_ ? maker_(g) : Trace(g, -20.0f, -120.0f);
                    for (const auto& f : dsp_.MakeResultFragments(g.mode, payload, g.traces, g.extraWords, g.points))
                        dsp_.SendRaw(f);
                    ++sent_;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    sim::DspSimulator& dsp_;
    std::atomic<bool> stop_{false};
    bool feeding_ = false; // under makerMutex_
    std::atomic<uint8_t> mode_{0}, traces_{1}, extraWords_{0};
    std::atomic<uint16_t> points_{0};
    std::atomic<int> sent_{0};
    std::mutex makerMutex_;
    Maker maker_;
    std::thread thread_; // last: it starts once the rest is made
};

// The operator's window against a simulator whose results the test feeds: each reply goes
// through `alter` (the test's change, if any) and is noted for the geometry; feeding is on
// from the start.
class FedLiveModeTest : public LiveModeTest {
protected:
    void SetUp() override
    {
        LiveModeTest::SetUp();
        sim::SimOptions options;
        options.variant = 0;
        options.streamResults = false;
        dsp = StartSimulator(options);
        results = std::make_unique<FedResults>(*dsp);
        dsp->SetReplyFilter([this](std::vector<uint8_t> reply) {
            {
                std::lock_guard lock(alterMutex_);
                if (alter)
                    alter(reply);
            }
            results->Observe(reply);
            return std::vector<std::vector<uint8_t>>{reply};
        });
        results->Feed(true);
    }
    void TearDown() override
    {
        if (dsp)
            dsp->SetReplyFilter({});
        results.reset();
        LiveModeTest::TearDown();
    }
    void SetAlter(std::function<void(std::vector<uint8_t>&)> f)
    {
        std::lock_guard lock(alterMutex_);
        alter = std::move(f);
    }

    std::unique_ptr<FedResults> results;

private:
    std::mutex alterMutex_;
    std::function<void(std::vector<uint8_t>&)> alter;
};

// Test-only helpers for the family requests: a fresh initialised engine, the
// executor of a CommandHost, the fake tick, and an importer double that is its
// own completion callback. Header-only, so it stays out of the task library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineRequest.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace ZkTorvane::testing {

// An importer of one family (Owner) that records the result it is given and
// the completions it hears through Callback.
template <class Owner, class Callback, class Result>
class ImporterDouble : public Owner, public Callback {
public:
    using Interfaces = os::InterfaceMap<Owner, Callback>;
    bool hasResult = false;
    std::vector<Result> results;
    std::vector<HRESULT> completions;
    std::vector<uint32_t> cookies;

    // The double as its callback interface (its identity).
    os::IUnknown* AsCallback() { return static_cast<Callback*>(this); }
    bool HasImportResult() override { return hasResult; }
    void SetImportResult(const Result& result) override { results.push_back(result); }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        completions.push_back(result);
        cookies.push_back(cookie);
        return S_OK;
    }

protected:
    ~ImporterDouble() = default;
};

// A caller whose completion callback (Callback) only records what it hears.
template <class Callback>
class CompletionRecorder : public Callback {
public:
    using Interfaces = os::InterfaceMap<Callback>;
    std::vector<HRESULT> completions;

    os::IUnknown* AsCallback() { return this; }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        completions.push_back(result);
        return S_OK;
    }

protected:
    ~CompletionRecorder() = default;
};

// What every request fixture starts from: a fresh initialised engine, the
// executor of a CommandHost and the fake tick, moved one poll interval a Tick.
class EngineRequestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_host.Init());
    }
    void Tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            m_clock.Advance(CEngineRequest::kDefaultInterval);
            zk::testing::PumpReady();
        }
    }
    // Ticks until a request submitted now has run out of its default time.
    void TickPastTheTimeout() {
        for (uint32_t elapsed = 0; elapsed <= CEngineRequest::kDefaultTimeout;
             elapsed += CEngineRequest::kDefaultInterval)
            Tick();
    }

    zk::testing::FakeClock m_clock{1000};
    zk::testing::EngineControl m_control;
    zk::testing::CommandHost m_host;
};

class FamilyRequestTest : public EngineRequestFixture {
protected:
    void TearDown() override {
        m_host.executor().Shutdown();
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u) << "a handle leaked";
        EXPECT_EQ(m_control.te_ctl_bad_release_count(), 0u) << "a handle was released twice";
    }
    // Sets the callback (the importer, cookie 7) and submits.
    template <class Request, class Importer>
    HRESULT Submit(Request* request, Importer* importer) {
        EXPECT_EQ(request->SetCallback(importer->AsCallback(), importer->AsCallback(), 7), S_OK);
        return m_host.executor().Submit(request);
    }
    // Hands the importer (and the further arguments) to the request, then submits
    // it as Submit does.
    template <class Request, class Importer, class... Args>
    HRESULT SubmitImport(Request* request, Importer* importer, const Args&... args) {
        EXPECT_EQ(request->SetImporter(importer, args...), 0);
        return Submit(request, importer);
    }
    void SetText(const char* function, uint32_t position, const std::u16string& text) {
        m_control.te_ctl_set_answer_text(function, position, text.data(),
                                         static_cast<uint32_t>(text.size()));
    }
    uint32_t Calls(const char* function) { return m_control.te_ctl_call_count(function); }
    // A P2SP engine task to bind requests to.
    int32_t NewEngineTask() {
        const int32_t id =
            zk::testing::EngineControl::NewP2spTask(u"http://host/f", u"/d/", u"f", 936);
        EXPECT_NE(id, TE_NO_ENGINE_TASK);
        return id;
    }
    // The logged arguments of the function's last call.
    std::string LastCall(const char* function) {
        char buffer[512] = {};
        m_control.te_ctl_last_call(function, buffer, sizeof buffer);
        return buffer;
    }
};

}  // namespace ZkTorvane::testing

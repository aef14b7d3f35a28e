// IEmuleTaskExtra and IEmulePartHashCheck: the eD2k extra's family interfaces
// (CEmuleTaskExtra in src/family/emule), and the callback of the part-hash check.
// Interface thread; the task keeper ends the extra's life.
#pragma once

#include <cstdint>

#include "engine/EngineRequest.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "task/model/TaskExtraInterfaces.h"

namespace ZkTorvane {

struct ITaskFileOperator;

struct IEmuleTaskExtra : ITaskExtraScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("784D88BA-4FEF-4A8C-9493-BAF716D4621B");

    // Stores the URL when it differs; a change is written
    // (kUpdateTaskBaseStatisticsReferenceUrl) for a persistent extra and fires
    // ExtraPropertyChanged (0) of the EmuleTask list. E_INVALIDARG for null; a
    // write that cannot be submitted is answered, with the URL as it was and
    // nothing fired; else S_OK.
    virtual HRESULT SetStatisticsReferenceUrl(os::BSTR url) = 0;
    // E_INVALIDARG unless pUrl is non-null and points to null.
    virtual HRESULT GetStatisticsReferenceUrl(os::BSTR* pUrl) = 0;
    // *ppOperator = the task's file operator (made on first use) with a reference.
    // E_INVALIDARG unless ppOperator is non-null and points to null.
    virtual HRESULT GetFileOperator(ITaskFileOperator** ppOperator) = 0;

protected:
    ~IEmuleTaskExtra() = default;
};

struct IEmulePartHashCheck : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("EBD8C8CF-50C1-4D58-9D8F-DBCEB10A7151");

    // Asks the engine whether the downloaded parts match their eD2k hashes; the
    // callback (IPartHashCheckCallback) hears the result once. S_OK when queued;
    // E_FAIL without a task manager; a failure to create or submit is answered.
    virtual HRESULT CheckPartHashAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // S_OK while the stored part-hash value is non-zero (1 until a check says
    // otherwise), else S_FALSE.
    virtual HRESULT IsPartHashValid() = 0;

protected:
    ~IEmulePartHashCheck() = default;
};

}  // namespace ZkTorvane

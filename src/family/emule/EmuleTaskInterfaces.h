// IEmuleTask and IEmuleTaskConfig: the eD2k task's family interfaces (CEmuleTask
// in src/family/emule). IEmuleTask repeats the common script operations and adds
// the link, its parse, the reference URL and the two content ids. Interface
// thread; the task keeper ends the object's life.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "task/model/Task.h"

namespace ZkTorvane {

struct IEd2kUrlInfo;

// Out pointers are non-null and, for texts and interfaces, point to null on entry
// (E_INVALIDARG otherwise). Interface thread.
struct IEmuleTask : ITaskScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("466DA8C4-64C0-43C7-A1AD-28BA7D2897D5");

    // *pUrl = the stored link as given.
    virtual HRESULT GetEd2kUrl(os::BSTR* pUrl) = 0;
    // *ppInfo = the eD2k download helper's parse of the stored link; its answer.
    virtual HRESULT GetEd2kUrlInfo(IEd2kUrlInfo** ppInfo) = 0;
    virtual HRESULT GetReferenceUrl(os::BSTR* pUrl) = 0;
    // 20 bytes into pId; kIdNotReceived while the id is not valid.
    virtual HRESULT GetCid(uint8_t* pId) = 0;
    virtual HRESULT GetGcid(uint8_t* pId) = 0;

protected:
    ~IEmuleTask() = default;
};

struct IEmuleTaskConfig : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("1870E52F-E207-4195-8155-A88EF9A8DC71");

    // The folder of the engine's eD2k configuration, stored ending in exactly one
    // separator. E_INVALIDARG for null or a path that is not absolute.
    virtual HRESULT SetConfigurationFilePath(os::BSTR path) = 0;
    virtual HRESULT GetConfigurationFilePath(os::BSTR* pPath) = 0;

protected:
    ~IEmuleTaskConfig() = default;
};

}  // namespace ZkTorvane

// CModuleObject: one of the module's live objects (a kernel or a class
// factory), each holding one as a member for its whole life. The module may be
// unloaded only while none lives and no factory lock is held. Any thread.
#pragma once

#include <cstdint>

namespace ZkTorvane {

class CModuleObject {
public:
    CModuleObject();
    ~CModuleObject();
    CModuleObject(const CModuleObject&) = delete;
    CModuleObject& operator=(const CModuleObject&) = delete;

    // The number of module objects alive now. Any thread.
    static uint32_t GetLiveCount();
};

}  // namespace ZkTorvane

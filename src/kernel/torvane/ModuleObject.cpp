#include "kernel/torvane/ModuleObject.h"

#include <atomic>

namespace ZkTorvane {
namespace {

// Atomic: the module's unload check may come from any thread.
std::atomic<uint32_t> g_liveObjects{0};

}  // namespace

CModuleObject::CModuleObject() { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }

CModuleObject::~CModuleObject() { g_liveObjects.fetch_sub(1, std::memory_order_release); }

uint32_t CModuleObject::GetLiveCount() { return g_liveObjects.load(std::memory_order_acquire); }

}  // namespace ZkTorvane

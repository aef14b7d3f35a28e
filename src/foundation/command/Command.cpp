/*
 * Gives commands that keep no completion callback their default answer.
 */
#include "foundation/command/Command.h"

namespace ZkTorvane {

CCommand::~CCommand() { m_processor = nullptr; }

HRESULT CCommand::GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                              uint32_t* pCookie) {
    // The base SetCallback stores nothing, so callers get S_OK with nulls, not stale values.
    if (ppCallback) *ppCallback = nullptr;
    if (ppSource) *ppSource = nullptr;
    if (pCookie) *pCookie = 0;
    return S_OK;
}

}  // namespace ZkTorvane

/*
 * Refuses an unusable save folder first, and then a name that is neither empty nor a single path
 * component.
 */
#include "task/core/TaskCreationCheck.h"

#include "foundation/PathUtil.h"

namespace ZkTorvane {

HRESULT CheckCreationFolderAndName(std::u16string_view folder, std::u16string_view name) {
    if (!zk::win32::IsUsableFolder(folder)) return E_INVALIDARG;
    if (!name.empty() && !zk::win32::IsSinglePathComponent(name)) return E_INVALIDARG;
    return S_OK;
}

}  // namespace ZkTorvane

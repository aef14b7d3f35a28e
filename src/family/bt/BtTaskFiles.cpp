/*
 * Fills one CBtTaskFileRemover with the paths and both modes, runs it and turns its result into an
 * HRESULT.
 */
#include "family/bt/BtTaskFiles.h"

#include "family/bt/BtTaskFileRemover.h"

namespace ZkTorvane {

HRESULT DeleteBtTaskFiles(const std::u16string& savePath, const std::u16string& name,
                          const std::u16string& seedFile, int dataMode, int seedMode) {
    // Not Succeeded: the engine is told of no deleted hub file.
    CBtTaskFileRemover remover(0, 0);
    BtRemovalFields fields;
    fields.savePath = savePath;
    fields.name = name;
    fields.seedFile = seedFile;
    remover.FillFromTask(fields);
    // Set before DeleteFiles, which takes only the data mode as its argument.
    remover.SetSeedDeleteMode(seedMode);
    remover.DeleteFiles(dataMode);
    if (remover.GetResult() != 0) return S_OK;
    return remover.OnlyDataFilesStayed() ? S_FALSE : E_FAIL;
}

}  // namespace ZkTorvane

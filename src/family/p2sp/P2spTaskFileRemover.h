// CP2spTaskFileRemover: the downloaded file or its ".vd" temporary file of one P2SP
// task, and the engine's notifications about it. See CTaskFileRemover.
#pragma once

#include "task/remove/TaskFileRemover.h"

namespace ZkTorvane {

// What a loaded P2SP task hands its remover, captured on the interface thread.
struct P2spRemovalFields {
    std::u16string savePath;
    std::u16string name;
    std::u16string url;  // decoded when it was a private link
    std::u16string referenceUrl;
    uint64_t totalValidReceived = 0;
    uint64_t resourceSize = 0;
    uint64_t downloadingPeriod = 0;
    std::vector<uint8_t> cid;  // empty while not known
    bool isVodUrl = false;
    bool placeTakenByOthers = false;  // see PlaceTakenByOthers
    bool fileCreated = false;         // FileCreated: the engine task made the file
};

class CP2spTaskFileRemover final : public CTaskFileRemover {
public:
    // Tells whether a URL names a video-on-demand file (the families' IsVodUrl),
    // for the URLs read from rows. Called on the filling thread, which for the
    // redownload is the serial worker: it must be callable from any thread.
    using VodUrlTest = int (*)(const char16_t* url);

    CP2spTaskFileRemover(uint32_t status, int deferred, VodUrlTest isVodUrl);

    // kSelectP2spFileRow and kSelectP2spFileRowList. Filling thread (see
    // CTaskFileRemover).
    int FillFromRow(StatementId statementId, const CSqlRow& row, int column) override;
    // Interface thread.
    void FillFromTask(const P2spRemovalFields& fields);
    // Owner's thread.
    void DeleteFiles(int mode) override;

private:
    // True when the file at path is the task's finished download, though the
    // task never saw it finish (the kernel was killed as the engine renamed its
    // temporary file): the task made its file, no temporary file is left, and the
    // file has the download's size.
    bool HoldsFinishedFile(const std::u16string& path) const;

    VodUrlTest m_isVodUrlTest;
    P2spRemovalFields m_fields;
};

}  // namespace ZkTorvane

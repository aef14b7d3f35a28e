// CEmuleTaskFileRemover: the file or the ".emule.vd" temporary file of one eD2k
// task, through the engine's eD2k delete. See CTaskFileRemover.
#pragma once

#include "task/remove/TaskFileRemover.h"

namespace ZkTorvane {

// What a loaded eD2k task hands its remover, captured on the interface thread.
struct EmuleRemovalFields {
    std::u16string savePath;
    std::u16string name;
    std::u16string ed2kLink;  // decoded
    // The task's configuration file path; shorter than 2 characters falls back to
    // the download helper's configuration path, then to the save path.
    std::u16string configFolder;
    std::u16string helperConfigFolder;
    std::vector<uint8_t> fileHash;    // 16 bytes, or empty
    bool placeTakenByOthers = false;  // see PlaceTakenByOthers
};

class CEmuleTaskFileRemover final : public CTaskFileRemover {
public:
    // Attempts of the completed-file delete while the file stays (1 ms apart).
    static constexpr int kDeleteAttempts = 50;

    CEmuleTaskFileRemover(uint32_t status, int deferred);

    // kSelectEmuleFileRow and kSelectEmuleFileRowList. Filling thread (see
    // CTaskFileRemover).
    int FillFromRow(StatementId statementId, const CSqlRow& row, int column) override;
    // Interface thread.
    void FillFromTask(const EmuleRemovalFields& fields);
    // Owner's thread.
    void DeleteFiles(int mode) override;

    const std::u16string& GetConfigFolder() const { return m_configFolder; }
    // 32 upper-case hexadecimal digits of the file hash + ".cfg"; empty without a
    // 16-byte hash.
    const std::u16string& GetConfigFileName() const { return m_configFileName; }

private:
    void SetConfigFileName(const std::vector<uint8_t>& hash);
    // Deletes the completed file, retrying a bounded number of times while it
    // stays; only modes that delete retry, and a refusal ends it. 1 when it is gone.
    int DeleteCompletedFile(const RemovalTarget& target, int mode);

    std::u16string m_link;
    std::u16string m_configFolder;
    std::u16string m_configFileName;
    bool m_placeTakenByOthers = false;
};

}  // namespace ZkTorvane

#include "family/bt/BtTaskFileRemover.h"

#include <algorithm>

#include "foundation/FileDeletion.h"
#include "foundation/PathUtil.h"
#include "storage/task/TaskLookupStatement.h"
#include "task/remove/RemovalEngine.h"
#include "task/remove/RemovalPath.h"

namespace ZkTorvane {

namespace {

bool EndsInSeparator(const std::u16string& path) {
    return !path.empty() && (path.back() == u'/' || path.back() == u'\\');
}

constexpr size_t kInfoHashBytes = 20;
// Columns of the info-hash lookup rows (kLookupBtByInfoId and its list form).
constexpr int kLookupTaskId = 1;
constexpr int kLookupSeedFile = 17;

// Two names of one file: equal in canonical form, or as given when either has none.
bool SameFile(const std::u16string& a, const std::u16string& b) {
    const auto canonicalA = CanonicalRemovalPath(a);
    const auto canonicalB = CanonicalRemovalPath(b);
    if (canonicalA && canonicalB) return *canonicalA == *canonicalB;
    return a == b;
}

}  // namespace

CBtTaskFileRemover::CBtTaskFileRemover(uint32_t status, int deferred)
    : CTaskFileRemover(status, deferred) {}

void CBtTaskFileRemover::SetSeedDeleteMode(int mode) {
    ZK_ASSERT_THREAD(m_fillThread);
    m_seedDeleteMode = mode;
}

void CBtTaskFileRemover::SetConfigurationFolder(const std::u16string& folder) {
    ZK_ASSERT_THREAD(m_fillThread);
    m_configFolder = folder;
}

void CBtTaskFileRemover::SetSeedFileShared(bool shared) {
    ZK_ASSERT_THREAD(m_fillThread);
    m_seedShared = shared;
}

void CBtTaskFileRemover::CheckSeedFileShared(const CStorageStatement& lookup,
                                             std::span<const int64_t> removedTasks) {
    ZK_ASSERT_THREAD(m_fillThread);
    if (m_seedFile.empty()) return;
    for (size_t i = 0; i < lookup.GetRowCount(); ++i) {
        const CSqlRow row = lookup.GetRow(i);
        int64_t task = 0;
        std::u16string seedFile;
        if (!row.GetInt64(kLookupTaskId, &task)) continue;
        if (std::find(removedTasks.begin(), removedTasks.end(), task) != removedTasks.end())
            continue;
        ReadTextColumn(row, kLookupSeedFile, &seedFile);
        if (!seedFile.empty() && SameFile(seedFile, m_seedFile)) m_seedShared = true;
    }
}

int CBtTaskFileRemover::FillFromRow(StatementId statementId, const CSqlRow& row, int column) {
    ZK_ASSERT_THREAD(m_fillThread);
    if (statementId == StatementId::kSelectBtTaskFileRow ||
        statementId == StatementId::kSelectBtTaskFileRowList) {
        ReadSavePathAndName(row, &column);
        ReadTextColumn(row, column++, &m_seedFile);
        ReadBlobColumn(row, column++, &m_infoHash);
        m_placeTakenByOthers = ReadPlaceTakenByOthers(row, &column);
        return 1;
    }
    if (statementId != StatementId::kSelectBtFileRows &&
        statementId != StatementId::kSelectBtFileRowsList)
        return 1;
    BtRemovalFile file;
    uint64_t value = 0;
    ReadUInt64Column(row, column++, &value);
    file.index = static_cast<uint32_t>(value);
    value = 0;
    ReadUInt64Column(row, column++, &value);
    file.status = static_cast<uint32_t>(value);
    std::u16string folder;
    std::u16string name;
    ReadTextColumn(row, column++, &folder);
    ReadTextColumn(row, column, &name);
    file.path = row.IsNull(column - 1) ? name : JoinRemovalPath(folder, name);
    m_files.push_back(std::move(file));
    return 1;
}

void CBtTaskFileRemover::FillFromTask(const BtRemovalFields& fields) {
    ZK_ASSERT_THREAD(m_fillThread);
    SetSavePathAndName(fields.savePath, fields.name);
    m_seedFile = fields.seedFile;
    m_infoHash = fields.infoHash;
    m_files = fields.files;
    m_keepSeedRead = true;
    m_keepSeed = fields.keepSeed;
}

int CBtTaskFileRemover::SeedMode() const {
    if (m_seedDeleteMode != -1) return m_seedDeleteMode;
    return m_keepSeedRead && m_keepSeed ? zk::win32::kDeleteNothing : zk::win32::kDeleteFile;
}

std::optional<RemovalTarget> CBtTaskFileRemover::SeedTarget() const {
    if (m_seedShared || m_seedFile.empty()) return std::nullopt;
    // The kernel's own copy may go; a torrent elsewhere is the user's file, which
    // goes only when the task said it need not be kept.
    if (!m_configFolder.empty()) {
        auto copy = TargetInsideFolder(m_configFolder, m_configFolder, m_seedFile);
        if (copy) return copy;
    }
    if (!m_keepSeedRead || m_keepSeed) return std::nullopt;
    const auto path = CanonicalRemovalPath(m_seedFile);
    if (!path) return std::nullopt;
    const size_t slash = path->rfind(u'/');
    const std::u16string folder = slash == 0 ? u"/" : path->substr(0, slash);
    return TargetInsideFolder(folder, folder, *path);
}

void CBtTaskFileRemover::Step(bool ok, bool dataFile) {
    AndResult(ok);
    if (!ok && !dataFile) m_otherStayed = true;
}

void CBtTaskFileRemover::DeleteListed(const BtFileList& list, const std::u16string& folder,
                                      bool notify, int mode) {
    // No list is a failed step; entries the list reader refused are refusals.
    if (!list.ok) Step(false, false);
    if (list.refused != 0) Refuse();
    for (const BtListedFile& file : list.files) {
        if (!IsSafeRelativeName(file.name)) {
            Refuse();
            continue;
        }
        const std::u16string path = JoinRemovalPath(file.folder, file.name);
        // Data files are checked from the save folder down, so that the task's own
        // folder being a link refuses them too.
        auto target = TargetInsideFolder(m_savePath, folder, path);
        if (!target && !notify && !m_configFolder.empty())
            target = TargetInsideFolder(m_configFolder, m_configFolder, path);
        if (!target) {
            Refuse();
            continue;
        }
        if (notify && IsSucceeded()) NotifyHubDeleted(path);
        Step(DeleteTarget(*target, mode) != 0, notify);
    }
}

void CBtTaskFileRemover::DeleteFiles(int mode) {
    if (!ShouldRun(mode)) return;
    // The files the engine lists for the torrent, and its record beside the
    // torrent, belong to another download or the user: only the torrent copy
    // follows its own rule.
    if (!IsSucceeded() && m_placeTakenByOthers) mode = zk::win32::kDeleteNothing;
    std::u16string seedFolder;
    std::u16string seedBase;
    if (!m_seedFile.empty()) {
        zk::win32::GetFileFolder(&seedFolder, m_seedFile.c_str());
        zk::win32::GetFileNameWithoutExtension(&seedBase, m_seedFile.c_str());
    }
    std::u16string base = m_savePath;
    if (!EndsInSeparator(base)) base += u'/';
    const bool nameUsable = !m_name.empty() && IsSafeRelativeName(m_name);
    if (!m_name.empty() && !nameUsable) {
        Refuse();
        return;
    }
    if (mode != zk::win32::kDeleteNothing) {
        if (nameUsable) base += m_name + u'/';
        if (m_seedFile.empty()) {
            // Without the torrent the engine cannot say which files are the task's.
            Step(false, false);
        } else {
            DeleteListed(GetBtDataFileList(m_seedFile, base), base, true, mode);
            DeleteListed(GetBtCfgFileList(m_seedFile), base, false, mode);
        }
    }
    // The torrent and its companions go now, deferred or not, each opened from its
    // folder down like every other delete. The companions are named from the
    // torrent: one that another task still names keeps them too; they go by the
    // mode, as the data files do.
    if (const auto seed = SeedTarget()) Step(DeleteNow(*seed, SeedMode()) != 0, false);
    if (mode != zk::win32::kDeleteNothing && !m_seedShared && !seedBase.empty() &&
        IsSafeRelativeName(seedBase)) {
        for (const char16_t* ext : {u".bt.cfg", u".bt.dat", u".bt.dat.vd"}) {
            const auto target =
                TargetInsideFolder(seedFolder, seedFolder, seedFolder + seedBase + ext);
            if (target) Step(DeleteNow(*target, mode) != 0, false);
        }
    }
    // Without a mode that deletes, or without a name, the folder is the user's own
    // save folder: it is never walked.
    if (mode == zk::win32::kDeleteNothing || !nameUsable) return;
    const auto tree = TargetInsideFolder(m_savePath, m_savePath, base);
    if (!tree || zk::win32::DeleteDirectoryTree(tree->root, tree->relative, true) ==
                     zk::win32::kDeleteRefused)
        Refuse();
}

std::unique_ptr<CStorageStatement> BuildSharedTorrentLookup(
    std::span<const std::vector<uint8_t>> infoHashes) {
    std::vector<const uint8_t*> keys;
    for (const std::vector<uint8_t>& hash : infoHashes)
        if (hash.size() == kInfoHashBytes) keys.push_back(hash.data());
    if (keys.empty()) return nullptr;
    auto lookup = std::make_unique<CBtInfoIdLookupStatement>();
    // Every task: one in the recycle bin or in the background names its torrent too.
    lookup->SetInt32Param(0, 1);
    lookup->SetInt32Param(1, 0);
    lookup->SetInt32Param(2, 0);
    lookup->SetKeys(keys);
    return lookup;
}

}  // namespace ZkTorvane

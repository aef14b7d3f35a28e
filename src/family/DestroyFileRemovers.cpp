/*
 * Picks the file remover for a task's family and copies into it what the loaded task object knows.
 * CreateDestroyFileRemover switches on the basic's type; for P2SP and eD2k it turns the task's
 * record into a set of removal fields, with private links decoded and the failure code judged on
 * the way. The filled flag stays false for BitTorrent and for a task without a loaded object,
 * which tells the caller that the task's rows are still to be read.
 */
#include "family/DestroyFileRemovers.h"

#include <utility>

#include "family/bt/BtTaskFileRemover.h"
#include "family/emule/EmuleDownloadHelper.h"
#include "family/emule/EmuleTask.h"
#include "family/emule/EmuleTaskFileRemover.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskFileRemover.h"
#include "family/url/ValdrunLink.h"
#include "foundation/FileDeletion.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"
#include "task/record/TaskExtraRecord.h"
#include "task/record/TaskRecord.h"

namespace ZkTorvane {

namespace {

// A private link as the engine knows the download: decoded; any other text as it is.
std::u16string DecodedLink(const std::u16string& link) {
    if (!IsValdrunPrivateUrlString(link.c_str())) return link;
    std::u16string text;
    uint32_t codePage = 0;
    // A private link that does not decode is returned as it stands, so the caller gets a text in
    // either case.
    if (FAILED(DecodeValdrunPrivateUrl(link.c_str(), &text, &codePage))) return link;
    return text;
}

// Without its extra the task's failure is not known: its files go as before.
bool IsPlaceTakenByOthers(CTaskT* task, uint32_t recordFlags) {
    ITaskExtraCore* extra = task->GetExtraCore();
    // The error code comes from the extra and the file-created bit from the task's record, so the
    // caller passes the record's flags in.
    return extra && PlaceTakenByOthers(extra->GetExtraRecord()->failureErrorCode,
                                       (recordFlags & kTaskRecordFileCreated) != 0);
}

P2spRemovalFields P2spFieldsOf(CP2spTask* task) {
    const CP2spTaskRecord& record = task->GetP2spRecord();
    P2spRemovalFields fields;
    fields.savePath = record.savePath;
    fields.name = record.name;
    fields.url = DecodedLink(record.url);
    fields.referenceUrl = record.referenceUrl;
    fields.totalValidReceived = record.totalReceiveValidSize;
    fields.resourceSize = record.resourceSize;
    fields.downloadingPeriod = record.downloadingPeriod;
    // Without the valid bit fields.cid is left as it was made, and the record's bytes are not
    // passed off as a content id.
    if (record.p2spFlags & kP2spCidValid)
        fields.cid.assign(record.cid.Data(), record.cid.Data() + CHashId20::kSize);
    // Judged on the decoded link, so it has to follow the assignment of fields.url.
    fields.isVodUrl = IsVodUrl(fields.url.c_str()) != 0;
    fields.placeTakenByOthers = IsPlaceTakenByOthers(task, record.flags);
    fields.fileCreated = (record.flags & kTaskRecordFileCreated) != 0;
    return fields;
}

EmuleRemovalFields EmuleFieldsOf(CEmuleTask* task) {
    const CEmuleTaskRecord& record = task->Record();
    EmuleRemovalFields fields;
    fields.savePath = record.savePath;
    fields.name = record.name;
    fields.ed2kLink = DecodedLink(record.link);
    fields.configFolder = record.configurationFilePath;
    if (CEmuleDownloadHelper* helper = GetEmuleDownloadHelperInstance())
        fields.helperConfigFolder = helper->GetConfigurationPath();
    fields.fileHash.assign(record.fileHash.begin(), record.fileHash.end());
    fields.placeTakenByOthers = IsPlaceTakenByOthers(task, record.flags);
    return fields;
}

}  // namespace

std::unique_ptr<CTaskFileRemover> CreateDestroyFileRemover(CTaskBasic* basic, uint32_t status,
                                                           int32_t pinCount,
                                                           const DestroyRemoverSettings& settings,
                                                           bool* pFilled) {
    *pFilled = false;
    // Null while the task is not loaded; the remover then leaves with its status and pin count
    // only.
    CTaskT* task = basic->GetTaskObject();
    switch (basic->GetTypeValue()) {
        case kTaskTypeP2sp: {
            auto remover = std::make_unique<CP2spTaskFileRemover>(status, pinCount, &IsVodUrl);
            if (task) {
                // The cast is unchecked and rests on the type value of this case.
                remover->FillFromTask(P2spFieldsOf(static_cast<CP2spTask*>(task)));
                *pFilled = true;
            }
            return remover;
        }
        case kTaskTypeBt: {
            auto remover = std::make_unique<CBtTaskFileRemover>(status, pinCount);
            remover->SetConfigurationFolder(settings.btConfigFolder);
            // Mode 0 keeps every file; otherwise the task's keep-seed flag decides.
            if (settings.mode == zk::win32::kDeleteNothing)
                remover->SetSeedDeleteMode(zk::win32::kDeleteNothing);
            return remover;
        }
        case kTaskTypeEmule: {
            auto remover = std::make_unique<CEmuleTaskFileRemover>(status, pinCount);
            if (task) {
                remover->FillFromTask(EmuleFieldsOf(static_cast<CEmuleTask*>(task)));
                *pFilled = true;
            }
            return remover;
        }
        default:
            // Here *pFilled is already false, so both answers agree.
            return nullptr;
    }
}

}  // namespace ZkTorvane

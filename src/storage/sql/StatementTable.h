// The task database's whole SQL vocabulary: the statement templates addressed by
// statement id, and the named constants of the template language. Storage
// operations name an id and supply parameters (?n, bound) and fragments ($?n$,
// spliced, see SqlFragment.h); they never write SQL of their own. Constant
// data; any thread.
#pragma once

#include <cstdint>

#include "storage/sql/SqlTemplate.h"

namespace ZkTorvane {

// The id of each statement of the statement table, which is its position there.
// kNone names no statement (it ends the table).
enum class StatementId : int32_t {
    kNone = -1,

    // The inserts of a committed task: its TaskBase row, its family's row, one row per
    // BitTorrent file.
    kInsertTaskBase = 0,
    kInsertP2spTask = 1,
    kInsertBtTask = 2,
    kInsertBtFile = 3,
    kInsertEmuleTask = 4,

    // The deletes of a task's rows, each by one task and by a list of tasks.
    kDeleteTaskBase = 5,
    kDeleteTaskBaseList = 6,
    kDeleteP2spTask = 7,
    kDeleteP2spTaskList = 8,
    kDeleteBtTask = 9,
    kDeleteBtTaskList = 10,
    kDeleteBtFiles = 11,
    kDeleteBtFilesList = 12,
    kDeleteEmuleTask = 13,
    kDeleteEmuleTaskList = 14,

    // The start-up list: every task's id, category, type, status, recycle time and flags.
    kSelectTaskList = 15,

    // The task loads: per family (and the BitTorrent file rows) the base columns,
    // the detail columns and both, each by one task and by a list of tasks.
    kLoadP2spBase = 16,
    kLoadP2spBaseList = 17,
    kLoadP2spDetail = 18,
    kLoadP2spDetailList = 19,
    kLoadP2spAll = 20,
    kLoadP2spAllList = 21,
    kLoadBtBase = 22,
    kLoadBtBaseList = 23,
    kLoadBtDetail = 24,
    kLoadBtDetailList = 25,
    kLoadBtAll = 26,
    kLoadBtAllList = 27,
    kLoadBtFileBase = 28,
    kLoadBtFileBaseList = 29,
    kLoadBtFileDetail = 30,
    kLoadBtFileDetailList = 31,
    kLoadBtFileAll = 32,
    kLoadBtFileAllList = 33,
    kLoadEmuleBase = 34,
    kLoadEmuleBaseList = 35,
    kLoadEmuleDetail = 36,
    kLoadEmuleDetailList = 37,
    kLoadEmuleAll = 38,
    kLoadEmuleAllList = 39,

    // The torrent file of a BitTorrent task.
    kSelectBtSeedFile = 40,

    // The property updates of a task's columns and of a BitTorrent file's.
    kUpdateTaskBaseCategoryId = 41,
    kUpdateTaskBaseUrl = 42,
    kUpdateP2spTaskOriginResourceRetryTimes = 43,
    kUpdateP2spTaskResourceUsageStrategy = 44,
    kUpdateP2spTaskResourceReportStrategy = 45,
    kUpdateTaskBaseResourceQueryCid = 46,
    kUpdateResourceQueryCidAndSize = 47,
    kUpdateTaskBaseStatisticsReferenceUrl = 48,
    kUpdateP2spTaskOriginResourceThreadCount = 49,
    kUpdateP2spTaskDownloadSpeedLimit = 50,
    kUpdateP2spTaskCookie = 51,

    // No statement: these name columns the P2spTask table never had.
    kUnused52 = 52,
    kUnused53 = 53,
    kUpdateTaskBaseSavePath = 54,
    kUpdateTaskBaseName = 55,
    kUpdateTaskBaseNamingType = 56,
    kUpdateP2spTaskFileNameFixed = 57,
    kUpdateP2spTaskHttpRequestHeader = 58,
    kUpdateTaskBaseDescription = 59,
    kUpdateTaskBaseCid = 60,
    kUpdateTaskBaseGcid = 61,
    kUpdateTaskBaseStatus = 62,
    kUpdateTaskBaseFileCreated = 63,
    kUpdateTaskBaseResourceSize = 64,
    kUpdateP2spTaskOriginResourceSupportRange = 65,
    kUpdateTaskBaseTotalReceiveSize = 66,
    kUpdateP2spTaskReceiveOriginResourceSize = 67,
    kUpdateTaskBaseCompletionTime = 68,
    kUpdateTaskBaseRemovingToRecycleTime = 69,
    kUpdateTaskBaseUserRead = 70,
    kUpdateTaskBaseFileSafetyFlag = 71,
    kUpdateTaskBasePlayable = 72,
    kUpdateTaskBaseFailureErrorCode = 73,
    kUpdateTaskBaseBlockInfo = 74,
    kUpdateTaskBaseOpenOnComplete = 75,
    kUpdateTaskBaseSpecialType = 76,
    kUpdateTaskBaseProxy = 77,
    kUpdateTaskBaseChannelReceiveSizes = 78,
    kUpdateTaskBaseVipResourceEnableNecessary = 79,
    kUpdateTaskBaseForbidden = 80,
    kUpdateTaskBaseOptionalChannelDataSize = 81,
    kUpdateTaskBaseOwnerProductId = 82,
    kUpdateTaskBaseUserData = 83,
    kUpdateTaskBaseCreationRequestType = 84,
    kUpdateTaskBaseConsumedVipSize = 85,
    kUpdateBtFileDownload = 86,
    kUpdateBtFileDownloadList = 87,
    kUpdateBtTaskTracker = 88,
    kUpdateBtTaskDisplayName = 89,
    kUpdateBtFileSize = 90,
    kUpdateBtFileSizeAndOffset = 91,
    kUpdateBtFileStatusList = 92,
    kUpdateBtFileReceivedSize = 93,
    kUpdateBtFileCid = 94,
    kUpdateBtFileOptionalChannelDataSize = 95,
    kUpdateTaskBaseUrls = 96,
    kUpdateBtTaskDownloadFileOrderData = 97,
    kUpdateBtFileVideoHeadFirstTime = 98,
    kUpdateBtFileVideoHeadFirstStatus = 99,
    kUpdateP2spTaskVideoHeadFirstTime = 100,
    kUpdateP2spTaskVideoHeadFirstStatus = 101,
    kUpdateEmuleTaskVideoHeadFirstTime = 102,
    kUpdateEmuleTaskVideoHeadFirstStatus = 103,

    // The resets of a redownload, by a list of tasks.
    kResetTaskBaseList = 104,
    kResetP2spTaskList = 105,
    kResetBtFilesList = 106,
    kResetEmuleTaskList = 107,

    // The category tree and its views.
    kInsertCategory = 108,
    kInsertCategoryView = 109,
    kDeleteCategory = 110,
    kDeleteCategoryViewsOfCategory = 111,
    kDeleteCategoryView = 112,
    kSelectCategories = 113,
    kSelectCategoryViews = 114,
    kUpdateCategoryViewOrderData = 115,
    kUpdateCategoryViewSortProperty = 116,
    kUpdateCategoryNextId = 117,

    // The rename of a moved task: save folder, name and description together.
    kUpdateTaskBaseSavePathNameDescription = 118,
    kUpdateCategoryParentIdAndNextId = 119,
    kUpdateCategoryName = 120,
    kUpdateCategoryDescription = 121,
    kUpdateCategoryDefaultPath = 122,
    kUpdateCategoryIconIndex = 123,
    kUpdateCategoryIconPath = 124,
    kUpdateCategoryUserName = 125,
    kUpdateCategoryPassword = 126,
    kUpdateCategoryPasswordV2 = 127,
    kUpdateCategoryAccountPassword = 128,

    // The duplicate lookups by URL, GCID, info hash and eD2k file hash, by one key and by a list.
    kLookupP2spByUrl = 129,
    kLookupP2spAll = 130,
    kLookupP2spByGcid = 131,
    kLookupP2spByGcidList = 132,
    kLookupBtByInfoId = 133,
    kLookupBtByInfoIdList = 134,
    kLookupEmuleByFileHash = 135,
    kLookupEmuleByFileHashList = 136,

    // A free selection of columns of TaskBase under a free condition.
    kSelectTaskColumns = 137,

    // The highest ids in use.
    kSelectMaxTaskId = 138,
    kSelectMaxCategoryId = 139,
    kSelectMaxCategoryViewId = 140,

    // The rows a redownload's file remover reads, by one task and by a list.
    kSelectP2spFileRow = 141,
    kSelectP2spFileRowList = 142,
    kSelectEmuleFileRow = 143,
    kSelectEmuleFileRowList = 144,
    kSelectBtTaskFileRow = 145,
    kSelectBtTaskFileRowList = 146,
    kSelectBtFileRows = 147,
    kSelectBtFileRowsList = 148,

    // The keyword searches: matching ids, and matching start-up list rows.
    kSearchByName = 149,
    kSearchBtByDisplayName = 150,
    kSearchLoadByName = 151,
    kSearchLoadBtByDisplayName = 152,

    // The Configuration key-value rows: all of them, and the two upserts.
    kSelectConfiguration = 153,
    kInsertConfiguration = 154,
    kUpdateConfiguration = 155,

    // The folder where the engine keeps an eD2k task's configuration.
    kUpdateEmuleTaskConfigureFilePath = 156,

    // The scans of every P2SP and eD2k row, base and all columns, for the load of
    // every stored task.
    kScanP2spBase = 157,
    kScanP2spAll = 158,
    kScanEmuleBase = 159,
    kScanEmuleAll = 160,

    // The narrow passes of the searches by several keys, matched by the caller:
    // every task's id and URL within the recycle filter, then the full rows of
    // 129 for the ids whose URL matched, by one id and by a list; every
    // BitTorrent task's info hash and id, then the full rows of 133 by id.
    kLookupP2spUrlScan = 161,
    kLookupP2spById = 162,
    kLookupP2spByIdList = 163,
    kLookupBtInfoIdScan = 164,
    kLookupBtById = 165,
    kLookupBtByIdList = 166,
};
// The number of ids, kNone aside.
inline constexpr int32_t kStatementCount = 167;

// The id as the table's position, for printing and indexing.
constexpr int32_t StatementIndex(StatementId id) { return static_cast<int32_t>(id); }

struct StatementTemplate {
    StatementId id;       // kNone ends the table
    const char16_t* sql;  // null for an id that has no statement
    // 0: no result rows; -1: a query whose columns are known when it runs; else
    // the columns of every result row.
    int32_t resultColumns;
};

// Every id at its own position, ended by {kNone, null, 0}.
extern const StatementTemplate StatementTable[];
// The 19 integer constants of the template language, ended by a null name.
extern const SqlMacro SqlMacroTable[];

}  // namespace ZkTorvane

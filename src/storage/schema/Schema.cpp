/*
 * Holds the table descriptions as constant data: a column list for each SQL table, an info record
 * that pairs the list with the factory of its check object, and the schema list that adds name and
 * versions. CSchemaManager walks the schema list and calls the factories, and CSchemaSql turns the
 * column lists into SQL. The two functions at the end search the same lists, so a column added to
 * a table is at once a name that may enter SQL. The lists carry no count: a null name or table
 * ends each, and a walker would run past a list without it.
 */
#include "storage/schema/Schema.h"

#include "storage/schema/TableSchema.h"

namespace ZkTorvane {

namespace {

// These texts are written into CREATE TABLE and later compared letter for letter with what the
// file declares, so changing one makes existing tables mismatch and migrate. SQLite derives
// affinity from them: BIGINT and INT contain "INT" and give INTEGER, NVARCHAR contains "CHAR" and
// gives TEXT.
constexpr char16_t kBigint[] = u"BIGINT";
constexpr char16_t kInt[] = u"INT";
constexpr char16_t kText[] = u"NVARCHAR";
constexpr char16_t kBlob[] = u"BLOB";

// One column a line reads as the table it is.
// clang-format off
constexpr TableColumn kTaskBaseColumns[] = {
    {u"TaskId", kBigint, 1, 1},
    {u"Type", kInt, 0, 1},
    {u"Status", kInt, 0, 1},
    {u"StatusChangeTime", kBigint, 0, 0},
    {u"SavePath", kText, 0, 0},
    {u"TotalReceiveSize", kBigint, 0, 0},
    {u"TotalSendSize", kBigint, 0, 0},
    {u"TotalReceiveValidSize", kBigint, 0, 0},
    {u"TotalUploadSize", kBigint, 0, 0},
    {u"CreationTime", kBigint, 0, 0},
    {u"FileCreated", kInt, 0, 0},
    {u"CompletionTime", kBigint, 0, 0},
    {u"DownloadingPeriod", kBigint, 0, 0},
    {u"RemovingToRecycleTime", kBigint, 0, 0},
    {u"FailureErrorCode", kInt, 0, 0},
    {u"Url", kText, 0, 0},
    {u"ReferenceUrl", kText, 0, 0},
    {u"ResourceSize", kBigint, 0, 0},
    {u"Name", kText, 0, 0},
    {u"Cid", kBlob, 0, 0},
    {u"Gcid", kBlob, 0, 0},
    {u"Description", kText, 0, 0},
    {u"CategoryId", kInt, 0, 1},
    {u"ResourceQueryCid", kBlob, 0, 0},
    {u"CreationRequestType", kInt, 0, 0},
    {u"StartMode", kInt, 0, 0},
    {u"NamingType", kInt, 0, 0},
    {u"StatisticsReferenceUrl", kText, 0, 0},
    {u"UserRead", kInt, 0, 0},
    {u"FileSafetyFlag", kInt, 0, 0},
    {u"Playable", kInt, 0, 0},
    {u"BlockInfo", kBlob, 0, 0},
    {u"OpenOnComplete", kInt, 0, 0},
    {u"SpecialType", kInt, 0, 0},
    {u"Proxy", kBlob, 0, 0},
    {u"OriginReceiveSize", kBigint, 0, 0},
    {u"P2pReceiveSize", kBigint, 0, 0},
    {u"P2sReceiveSize", kBigint, 0, 0},
    {u"OfflineReceiveSize", kBigint, 0, 0},
    {u"VipReceiveSize", kBigint, 0, 0},
    {u"VipResourceEnableNecessary", kInt, 0, 0},
    {u"ConsumedVipSize", kBigint, 0, 0},
    {u"Forbidden", kInt, 0, 0},
    {u"OptionalChannelDataSize", kBlob, 0, 0},
    {u"OwnerProductId", kInt, 0, 0},
    {u"UserData", kBlob, 0, 0},
    {u"UrlCodePage", kInt, 0, 0},
    {u"ReferenceUrlCodePage", kInt, 0, 0},
    {u"StatisticsReferenceUrlCodePage", kInt, 0, 0},
    {nullptr, nullptr, 0, 0},
};

// No column is marked as indexed, so CreateIndex runs no SQL for this table; SQLite still indexes
// CategoryId by itself because an INT primary key is not the rowid.
constexpr TableColumn kCategoryColumns[] = {
    {u"CategoryId", kInt, 1, 0},
    {u"ParentId", kInt, 0, 0},
    {u"NextId", kInt, 0, 0},
    {u"Status", kInt, 0, 0},
    {u"Name", kText, 0, 0},
    {u"Description", kText, 0, 0},
    {u"DefaultPath", kText, 0, 0},
    {u"IconIndex", kInt, 0, 0},
    {u"IconPath", kText, 0, 0},
    {u"UserName", kText, 0, 0},
    {u"Password", kText, 0, 0},
    {u"AccountPassword", kBlob, 0, 0},
    {u"Password_v2", kBlob, 0, 0},
    {nullptr, nullptr, 0, 0},
};

// The format of the OrderData blob has its own version, kept under the marker
// CategoryViewTaskOrderData, so a change of that format does not need a new version here.
constexpr TableColumn kCategoryViewColumns[] = {
    {u"CategoryViewId", kInt, 1, 0},
    {u"Type", kInt, 0, 0},
    {u"CategoryId", kInt, 0, 0},
    {u"Visible", kInt, 0, 0},
    {u"OperationFlag", kInt, 0, 0},
    {u"OrderData", kBlob, 0, 0},
    {u"SortProperty", kBigint, 0, 0},
    {nullptr, nullptr, 0, 0},
};

// TaskId has the same name and type as the key of TaskBase, and being the primary key it allows
// one row for a given task id.
constexpr TableColumn kP2spTaskColumns[] = {
    {u"TaskId", kBigint, 1, 0},
    {u"ResourceUsageStrategy", kInt, 0, 0},
    {u"ResourceReportStrategy", kInt, 0, 0},
    {u"Cookie", kText, 0, 0},
    {u"AccountNeeded", kInt, 0, 0},
    {u"UserName", kText, 0, 0},
    {u"Password", kText, 0, 0},
    {u"UseOriginResourceOnly", kInt, 0, 0},
    {u"OriginResourceSupportRange", kInt, 0, 0},
    {u"ReceiveOriginResourceSize", kBigint, 0, 0},
    {u"OriginResourceRetryInterval", kInt, 0, 0},
    {u"OriginResourceRetryTimes", kInt, 0, 0},
    {u"OriginResourceThreadCount", kInt, 0, 0},
    {u"DownloadSpeedLimit", kInt, 0, 0},
    {u"FileNameFixed", kInt, 0, 0},
    {u"HttpRequestHeader", kBlob, 0, 0},
    {u"VideoHeadFirstTime", kInt, 0, 0},
    {u"VideoHeadFirstStatus", kInt, 0, 0},
    {u"ResourceQuerySize", kBigint, 0, 0},
    {nullptr, nullptr, 0, 0},
};

// Nothing here lists the files of a task; those are rows of BtFile, which carry the task's id in
// BtTaskId.
constexpr TableColumn kBtTaskColumns[] = {
    {u"TaskId", kBigint, 1, 0},
    {u"SeedFile", kText, 0, 0},
    {u"InfoId", kBlob, 0, 0},
    {u"DownloadFileOrderData", kBlob, 0, 0},
    {u"Tracker", kText, 0, 0},
    {u"DisplayName", kText, 0, 0},
    {nullptr, nullptr, 0, 0},
};

// The two VideoHeadFirst columns repeat in P2spTask and BtFile, so a name alone does not tell
// IsSchemaColumnName's caller which table it belongs to.
constexpr TableColumn kEmuleTaskColumns[] = {
    {u"TaskId", kBigint, 1, 0},
    {u"FileHash", kBlob, 0, 0},
    {u"ConfigureFilePath", kText, 0, 0},
    {u"VideoHeadFirstTime", kInt, 0, 0},
    {u"VideoHeadFirstStatus", kInt, 0, 0},
    {nullptr, nullptr, 0, 0},
};

// BtFileId is spelled INTEGER and not kInt for a reason: in SQLite only INTEGER PRIMARY KEY is an
// alias of the rowid, so an insert that leaves the id out gets one assigned. With INT it would
// stay NULL.
constexpr TableColumn kBtFileColumns[] = {
    {u"BtFileId", u"INTEGER", 1, 0},
    {u"BtTaskId", kBigint, 0, 0},
    {u"Status", kInt, 0, 0},
    {u"FileIndex", kInt, 0, 0},
    {u"Visible", kInt, 0, 0},
    {u"Download", kInt, 0, 0},
    {u"FilePath", kText, 0, 0},
    {u"FileName", kText, 0, 0},
    {u"FileSize", kBigint, 0, 0},
    {u"FileOffset", kBigint, 0, 0},
    {u"ReceivedSize", kBigint, 0, 0},
    {u"Cid", kBlob, 0, 0},
    {u"Gcid", kBlob, 0, 0},
    {u"OptionalChannelDataSize", kBlob, 0, 0},
    {u"VideoHeadFirstTime", kInt, 0, 0},
    {u"VideoHeadFirstStatus", kInt, 0, 0},
    {nullptr, nullptr, 0, 0},
};

// KeyName is compared with SQLite's default binary collation, so two keys that differ only in case
// are two rows.
constexpr TableColumn kConfigurationColumns[] = {
    {u"KeyName", kText, 1, 0},
    {u"ValueBigint", kBigint, 0, 0},
    {u"ValueString", kText, 0, 0},
    {nullptr, nullptr, 0, 0},
};
// clang-format on

const TableSchemaInfo kTaskBaseInfo{&CreateGenericTableSchema, kTaskBaseColumns};
const TableSchemaInfo kCategoryInfo{&CreateGenericTableSchema, kCategoryColumns};
const TableSchemaInfo kCategoryViewInfo{&CreateGenericTableSchema, kCategoryViewColumns};
const TableSchemaInfo kP2spTaskInfo{&CreateGenericTableSchema, kP2spTaskColumns};
const TableSchemaInfo kBtTaskInfo{&CreateGenericTableSchema, kBtTaskColumns};
const TableSchemaInfo kEmuleTaskInfo{&CreateGenericTableSchema, kEmuleTaskColumns};
const TableSchemaInfo kBtFileInfo{&CreateGenericTableSchema, kBtFileColumns};
const TableSchemaInfo kConfigurationInfo{&CreateGenericTableSchema, kConfigurationColumns};
// The null column list is what marks an entry as having no SQL table: Init leaves it out of its
// table lookup and IsSchemaColumnName skips it.
const TableSchemaInfo kVersionMarkerInfo{&CreateVersionMarkerSchema, nullptr};

}  // namespace

// Each row is name, version, compatible version, flags and info. Init makes the check objects in
// this order and CheckAll runs them in it. Raising a version makes Check treat older files as
// outdated: with TaskBase at 5 and a stored 4, missing columns are added and the "Module" row is
// written again.
const TableSchemaEntry TableSchemaList[] = {
    {u"TaskBase", 5, 0, 0, &kTaskBaseInfo},
    {u"Category", 3, 0, 0, &kCategoryInfo},
    {u"CategoryView", 0, 0, 0, &kCategoryViewInfo},
    {u"P2spTask", 3, 0, 0, &kP2spTaskInfo},
    {u"BtTask", 0, 0, 0, &kBtTaskInfo},
    {u"EmuleTask", 1, 0, 0, &kEmuleTaskInfo},
    {u"BtFile", 2, 0, 0, &kBtFileInfo},
    {u"Configuration", 0, 0, 0, &kConfigurationInfo},
    // The version markers have no SQL table: their "Module" rows record the format
    // version of the TaskBase BlockInfo blob and of the CategoryView OrderData blob.
    {u"TaskBlockInfo", 0, 0, 0, &kVersionMarkerInfo},
    {u"CategoryViewTaskOrderData", 0, 0, 0, &kVersionMarkerInfo},
    {nullptr, -1, -1, 0, nullptr},
};

// The row below becomes BtFileBtTaskIdIndex on BtFile(BtTaskId). The column is part of the name,
// so it cannot collide with the <table>Index that CreateIndex makes.
const LookupIndex LookupIndexList[] = {
    {u"BtFile", u"BtTaskId"},
    {nullptr, nullptr},
};

// Compares the exact spelling, case included: "TaskId" is accepted and "taskid" is not, though
// SQLite would take both.
bool IsSchemaColumnName(std::u16string_view name) {
    if (name.empty()) return false;
    for (const TableSchemaEntry* e = TableSchemaList; e->name; ++e) {
        if (!e->info || !e->info->columns) continue;
        for (const TableColumn* c = e->info->columns; c->name; ++c) {
            if (name == c->name) return true;
        }
    }
    return false;
}

// The outcome of the lookup goes in together with the name, so a misspelt column gives an invalid
// fragment and not SQL text with an unknown name.
CSqlFragment SchemaColumn(std::u16string_view name) {
    CSqlFragment fragment;
    fragment.AppendCheckedName(name, IsSchemaColumnName(name));
    return fragment;
}

}  // namespace ZkTorvane

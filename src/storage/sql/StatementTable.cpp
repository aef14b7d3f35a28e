/*
 * Holds the SQL text for storing tasks, BT files, categories and configuration, as two constant
 * tables. A StatementTable entry joins an id, a template and the column count of its result: 0 for
 * writes, -1 for kSelectTaskColumns, whose column list is spliced in. Columns are told apart by
 * position, so a changed SELECT needs its count changed too, along with its List and Scan twins.
 * An "All" load is the Base columns, then the Detail ones without a second TaskId: 25+33-1=57 for
 * P2sp. In lookups, ?1 admits every row, ?2 those with RemovingToRecycleTime<>-1, ?3 those with
 * -1. SqlMacroTable gives names numeric values.
 */
#include "storage/sql/StatementTable.h"

namespace ZkTorvane {

// Every template names its tables as $:Table$ tokens (so a table placed under its
// numbered name is followed), except the Configuration statements. Pairs that
// differ only in their key: the first selects by one key "=?1", the "...List" one
// by a list spliced into "IN($?1$)". kUpdateResourceQueryCidAndSize is two
// statements, one per table, which run together. kUnused52 and kUnused53 stay
// empty: their columns do not exist, and no operation runs them. The
// Configuration writes are upserts, so a value reaches the file whether or not
// its row is already there. Each is an update and then an insert when no row has
// the key, rather than an insert ON CONFLICT: that would need the key on
// KeyName, which an older file's table may lack.
// clang-format off
const StatementTemplate StatementTable[] = {
    {StatementId::kInsertTaskBase,
     u"INSERT INTO $:TaskBase$(TaskId, Type, Status, StatusChangeTime, SavePath,"
         u"TotalReceiveSize, TotalSendSize, TotalReceiveValidSize, TotalUploadSize,"
         u"CreationTime, FileCreated, CompletionTime, DownloadingPeriod,RemovingToRecycleTime, "
         u"FailureErrorCode, Url, ReferenceUrl, ResourceSize,Name, Cid, Gcid, Description, "
         u"CategoryId, ResourceQueryCid, CreationRequestType,StartMode, NamingType, "
         u"StatisticsReferenceUrl, UserRead, FileSafetyFlag,Playable, BlockInfo, "
         u"OpenOnComplete, SpecialType, Proxy, OriginReceiveSize, P2pReceiveSize, "
         u"P2sReceiveSize, OfflineReceiveSize, VipReceiveSize,VipResourceEnableNecessary,"
         u"ConsumedVipSize,Forbidden,OptionalChannelDataSize,OwnerProductId,UserData,"
         u"UrlCodePage,ReferenceUrlCodePage,StatisticsReferenceUrlCodePage) VALUES(?1,?2,?3,0,"
         u"?4,?5,?6,?7,?8,?9,?10,0,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23,0,?24,"
         u"?25,?26,?27,?28,?29,?30,?31,?32,?33,?34,?35,?36,?37,?38,?39,?40,?41,?42,?43,?44,?45,"
         u"?46)",
     0},
    {StatementId::kInsertP2spTask,
     u"INSERT INTO $:P2spTask$(TaskId, ResourceUsageStrategy, ResourceReportStrategy, "
         u"Cookie,AccountNeeded, UserName, Password, UseOriginResourceOnly,"
         u"OriginResourceSupportRange, ReceiveOriginResourceSize, OriginResourceRetryInterval,"
         u"OriginResourceRetryTimes, OriginResourceThreadCount, DownloadSpeedLimit, "
         u"FileNameFixed,HttpRequestHeader,VideoHeadFirstTime,VideoHeadFirstStatus,"
         u"ResourceQuerySize) VALUES(?1,?2,?3,?4,$FALSE$,'','',$FALSE$,?5,?6,?7,?8,?9,?10,?11,"
         u"?12,?13,?14,?15)",
     0},
    {StatementId::kInsertBtTask,
     u"INSERT INTO $:BtTask$(TaskId, SeedFile, InfoId, DownloadFileOrderData,Tracker, "
         u"DisplayName) VALUES(?1,?2,?3,?4,?5,?6)",
     0},
    {StatementId::kInsertBtFile,
     u"INSERT INTO $:BtFile$(BtFileId, BtTaskId, Status, FileIndex, Visible, Download,"
         u"FilePath, FileName, FileSize, FileOffset, ReceivedSize, Cid, Gcid,"
         u"OptionalChannelDataSize,VideoHeadFirstTime,VideoHeadFirstStatus) VALUES(NULL,?1,?2,"
         u"?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)",
     0},
    {StatementId::kInsertEmuleTask,
     u"INSERT INTO $:EmuleTask$(TaskId, FileHash, ConfigureFilePath,VideoHeadFirstTime,"
         u"VideoHeadFirstStatus) VALUES(?1,?2,?3,?4,?5)",
     0},
    {StatementId::kDeleteTaskBase,
     u"DELETE FROM $:TaskBase$ WHERE TaskId=?1",
     0},
    {StatementId::kDeleteTaskBaseList,
     u"DELETE FROM $:TaskBase$ WHERE TaskId IN ($?1$)",
     0},
    {StatementId::kDeleteP2spTask,
     u"DELETE FROM $:P2spTask$ WHERE TaskId=?1",
     0},
    {StatementId::kDeleteP2spTaskList,
     u"DELETE FROM $:P2spTask$ WHERE TaskId IN ($?1$)",
     0},
    {StatementId::kDeleteBtTask,
     u"DELETE FROM $:BtTask$ WHERE TaskId=?1",
     0},
    {StatementId::kDeleteBtTaskList,
     u"DELETE FROM $:BtTask$ WHERE TaskId IN ($?1$)",
     0},
    {StatementId::kDeleteBtFiles,
     u"DELETE FROM $:BtFile$ WHERE BtTaskId=?1",
     0},
    {StatementId::kDeleteBtFilesList,
     u"DELETE FROM $:BtFile$ WHERE BtTaskId IN ($?1$)",
     0},
    {StatementId::kDeleteEmuleTask,
     u"DELETE FROM $:EmuleTask$ WHERE TaskId=?1",
     0},
    {StatementId::kDeleteEmuleTaskList,
     u"DELETE FROM $:EmuleTask$ WHERE TaskId IN ($?1$)",
     0},
    {StatementId::kSelectTaskList,
     u"SELECT TaskId,CategoryId,Type,Status,RemovingToRecycleTime,UserRead,Playable FROM "
         u"$:TaskBase$",
     7},
    {StatementId::kLoadP2spBase,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,"
         u"_TaskBase.Gcid,_TaskBase.NamingType,_P2spTask.FileNameFixed,"
         u"_P2spTask.OriginResourceSupportRange,_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage  FROM $:TaskBase$ AS _TaskBase INNER JOIN "
         u"$:P2spTask$ AS _P2spTask ON _TaskBase.TaskId=_P2spTask.TaskId WHERE "
         u"_TaskBase.TaskId=?1",
     25},
    {StatementId::kLoadP2spBaseList,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,"
         u"_TaskBase.Gcid,_TaskBase.NamingType,_P2spTask.FileNameFixed,"
         u"_P2spTask.OriginResourceSupportRange,_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage  FROM $:TaskBase$ AS _TaskBase INNER JOIN "
         u"$:P2spTask$ AS _P2spTask ON _TaskBase.TaskId=_P2spTask.TaskId WHERE "
         u"_TaskBase.TaskId IN($?1$)",
     25},
    {StatementId::kLoadP2spDetail,
     u"SELECT _TaskBase.TaskId,_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,"
         u"_TaskBase.OpenOnComplete,_TaskBase.SpecialType,_TaskBase.Proxy,"
         u"_TaskBase.OriginReceiveSize,_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,"
         u"_TaskBase.OfflineReceiveSize,_TaskBase.VipReceiveSize,"
         u"_TaskBase.VipResourceEnableNecessary,_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,"
         u"_TaskBase.CreationRequestType,_TaskBase.UserData,_TaskBase.StatusChangeTime,"
         u"_P2spTask.OriginResourceRetryInterval,_P2spTask.OriginResourceRetryTimes,"
         u"_P2spTask.ResourceUsageStrategy,_P2spTask.ResourceReportStrategy,"
         u"_TaskBase.ResourceQueryCid,_TaskBase.StatisticsReferenceUrl,"
         u"_P2spTask.ReceiveOriginResourceSize,_P2spTask.Cookie,"
         u"_P2spTask.OriginResourceThreadCount,_P2spTask.DownloadSpeedLimit,"
         u"_TaskBase.OptionalChannelDataSize,_P2spTask.HttpRequestHeader,"
         u"_P2spTask.VideoHeadFirstTime,_P2spTask.VideoHeadFirstStatus,"
         u"_P2spTask.ResourceQuerySize,_TaskBase.StatisticsReferenceUrlCodePage  FROM "
         u"$:TaskBase$ AS _TaskBase INNER JOIN $:P2spTask$ AS _P2spTask ON "
         u"_TaskBase.TaskId=_P2spTask.TaskId WHERE _TaskBase.TaskId=?1",
     33},
    {StatementId::kLoadP2spDetailList,
     u"SELECT _TaskBase.TaskId,_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,"
         u"_TaskBase.OpenOnComplete,_TaskBase.SpecialType,_TaskBase.Proxy,"
         u"_TaskBase.OriginReceiveSize,_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,"
         u"_TaskBase.OfflineReceiveSize,_TaskBase.VipReceiveSize,"
         u"_TaskBase.VipResourceEnableNecessary,_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,"
         u"_TaskBase.CreationRequestType,_TaskBase.UserData,_TaskBase.StatusChangeTime,"
         u"_P2spTask.OriginResourceRetryInterval,_P2spTask.OriginResourceRetryTimes,"
         u"_P2spTask.ResourceUsageStrategy,_P2spTask.ResourceReportStrategy,"
         u"_TaskBase.ResourceQueryCid,_TaskBase.StatisticsReferenceUrl,"
         u"_P2spTask.ReceiveOriginResourceSize,_P2spTask.Cookie,"
         u"_P2spTask.OriginResourceThreadCount,_P2spTask.DownloadSpeedLimit,"
         u"_TaskBase.OptionalChannelDataSize,_P2spTask.HttpRequestHeader,"
         u"_P2spTask.VideoHeadFirstTime,_P2spTask.VideoHeadFirstStatus,"
         u"_P2spTask.ResourceQuerySize,_TaskBase.StatisticsReferenceUrlCodePage  FROM "
         u"$:TaskBase$ AS _TaskBase INNER JOIN $:P2spTask$ AS _P2spTask ON "
         u"_TaskBase.TaskId=_P2spTask.TaskId WHERE _TaskBase.TaskId IN($?1$)",
     33},
    {StatementId::kLoadP2spAll,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,"
         u"_TaskBase.Gcid,_TaskBase.NamingType,_P2spTask.FileNameFixed,"
         u"_P2spTask.OriginResourceSupportRange,_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage,_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,"
         u"_TaskBase.OpenOnComplete,_TaskBase.SpecialType,_TaskBase.Proxy,"
         u"_TaskBase.OriginReceiveSize,_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,"
         u"_TaskBase.OfflineReceiveSize,_TaskBase.VipReceiveSize,"
         u"_TaskBase.VipResourceEnableNecessary,_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,"
         u"_TaskBase.CreationRequestType,_TaskBase.UserData,_TaskBase.StatusChangeTime,"
         u"_P2spTask.OriginResourceRetryInterval,_P2spTask.OriginResourceRetryTimes,"
         u"_P2spTask.ResourceUsageStrategy,_P2spTask.ResourceReportStrategy,"
         u"_TaskBase.ResourceQueryCid,_TaskBase.StatisticsReferenceUrl,"
         u"_P2spTask.ReceiveOriginResourceSize,_P2spTask.Cookie,"
         u"_P2spTask.OriginResourceThreadCount,_P2spTask.DownloadSpeedLimit,"
         u"_TaskBase.OptionalChannelDataSize,_P2spTask.HttpRequestHeader,"
         u"_P2spTask.VideoHeadFirstTime,_P2spTask.VideoHeadFirstStatus,"
         u"_P2spTask.ResourceQuerySize,_TaskBase.StatisticsReferenceUrlCodePage  FROM "
         u"$:TaskBase$ AS _TaskBase INNER JOIN $:P2spTask$ AS _P2spTask ON "
         u"_TaskBase.TaskId=_P2spTask.TaskId WHERE _TaskBase.TaskId=?1",
     57},
    {StatementId::kLoadP2spAllList,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,"
         u"_TaskBase.Gcid,_TaskBase.NamingType,_P2spTask.FileNameFixed,"
         u"_P2spTask.OriginResourceSupportRange,_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage,_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,"
         u"_TaskBase.OpenOnComplete,_TaskBase.SpecialType,_TaskBase.Proxy,"
         u"_TaskBase.OriginReceiveSize,_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,"
         u"_TaskBase.OfflineReceiveSize,_TaskBase.VipReceiveSize,"
         u"_TaskBase.VipResourceEnableNecessary,_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,"
         u"_TaskBase.CreationRequestType,_TaskBase.UserData,_TaskBase.StatusChangeTime,"
         u"_P2spTask.OriginResourceRetryInterval,_P2spTask.OriginResourceRetryTimes,"
         u"_P2spTask.ResourceUsageStrategy,_P2spTask.ResourceReportStrategy,"
         u"_TaskBase.ResourceQueryCid,_TaskBase.StatisticsReferenceUrl,"
         u"_P2spTask.ReceiveOriginResourceSize,_P2spTask.Cookie,"
         u"_P2spTask.OriginResourceThreadCount,_P2spTask.DownloadSpeedLimit,"
         u"_TaskBase.OptionalChannelDataSize,_P2spTask.HttpRequestHeader,"
         u"_P2spTask.VideoHeadFirstTime,_P2spTask.VideoHeadFirstStatus,"
         u"_P2spTask.ResourceQuerySize,_TaskBase.StatisticsReferenceUrlCodePage  FROM "
         u"$:TaskBase$ AS _TaskBase INNER JOIN $:P2spTask$ AS _P2spTask ON "
         u"_TaskBase.TaskId=_P2spTask.TaskId WHERE _TaskBase.TaskId IN($?1$)",
     57},
    {StatementId::kLoadBtBase,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_BtTask.SeedFile,_BtTask.Tracker,_BtTask.DisplayName  "
         u"FROM $:TaskBase$ AS _TaskBase INNER JOIN $:BtTask$ AS _BtTask ON "
         u"_TaskBase.TaskId=_BtTask.TaskId WHERE _TaskBase.TaskId=?1",
     19},
    {StatementId::kLoadBtBaseList,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_BtTask.SeedFile,_BtTask.Tracker,_BtTask.DisplayName  "
         u"FROM $:TaskBase$ AS _TaskBase INNER JOIN $:BtTask$ AS _BtTask ON "
         u"_TaskBase.TaskId=_BtTask.TaskId WHERE _TaskBase.TaskId IN($?1$)",
     19},
    {StatementId::kLoadBtDetail,
     u"SELECT _TaskBase.TaskId,_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,"
         u"_TaskBase.OpenOnComplete,_TaskBase.SpecialType,_TaskBase.Proxy,"
         u"_TaskBase.OriginReceiveSize,_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,"
         u"_TaskBase.OfflineReceiveSize,_TaskBase.VipReceiveSize,"
         u"_TaskBase.VipResourceEnableNecessary,_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,"
         u"_TaskBase.CreationRequestType,_TaskBase.UserData,_TaskBase.StatusChangeTime,"
         u"_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.StatisticsReferenceUrl,"
         u"_BtTask.InfoId,_BtTask.DownloadFileOrderData  FROM $:TaskBase$ AS _TaskBase INNER "
         u"JOIN $:BtTask$ AS _BtTask ON _TaskBase.TaskId=_BtTask.TaskId WHERE "
         u"_TaskBase.TaskId=?1",
     22},
    {StatementId::kLoadBtDetailList,
     u"SELECT _TaskBase.TaskId,_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,"
         u"_TaskBase.OpenOnComplete,_TaskBase.SpecialType,_TaskBase.Proxy,"
         u"_TaskBase.OriginReceiveSize,_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,"
         u"_TaskBase.OfflineReceiveSize,_TaskBase.VipReceiveSize,"
         u"_TaskBase.VipResourceEnableNecessary,_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,"
         u"_TaskBase.CreationRequestType,_TaskBase.UserData,_TaskBase.StatusChangeTime,"
         u"_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.StatisticsReferenceUrl,"
         u"_BtTask.InfoId,_BtTask.DownloadFileOrderData  FROM $:TaskBase$ AS _TaskBase INNER "
         u"JOIN $:BtTask$ AS _BtTask ON _TaskBase.TaskId=_BtTask.TaskId WHERE _TaskBase.TaskId "
         u"IN($?1$)",
     22},
    {StatementId::kLoadBtAll,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_BtTask.SeedFile,_BtTask.Tracker,_BtTask.DisplayName,"
         u"_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,_TaskBase.OpenOnComplete,"
         u"_TaskBase.SpecialType,_TaskBase.Proxy,_TaskBase.OriginReceiveSize,"
         u"_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,_TaskBase.OfflineReceiveSize,"
         u"_TaskBase.VipReceiveSize,_TaskBase.VipResourceEnableNecessary,"
         u"_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,_TaskBase.CreationRequestType,"
         u"_TaskBase.UserData,_TaskBase.StatusChangeTime,_TaskBase.Url,_TaskBase.ReferenceUrl,"
         u"_TaskBase.StatisticsReferenceUrl,_BtTask.InfoId,_BtTask.DownloadFileOrderData  FROM "
         u"$:TaskBase$ AS _TaskBase INNER JOIN $:BtTask$ AS _BtTask ON "
         u"_TaskBase.TaskId=_BtTask.TaskId WHERE _TaskBase.TaskId=?1",
     40},
    {StatementId::kLoadBtAllList,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_BtTask.SeedFile,_BtTask.Tracker,_BtTask.DisplayName,"
         u"_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,_TaskBase.OpenOnComplete,"
         u"_TaskBase.SpecialType,_TaskBase.Proxy,_TaskBase.OriginReceiveSize,"
         u"_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,_TaskBase.OfflineReceiveSize,"
         u"_TaskBase.VipReceiveSize,_TaskBase.VipResourceEnableNecessary,"
         u"_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,_TaskBase.CreationRequestType,"
         u"_TaskBase.UserData,_TaskBase.StatusChangeTime,_TaskBase.Url,_TaskBase.ReferenceUrl,"
         u"_TaskBase.StatisticsReferenceUrl,_BtTask.InfoId,_BtTask.DownloadFileOrderData  FROM "
         u"$:TaskBase$ AS _TaskBase INNER JOIN $:BtTask$ AS _BtTask ON "
         u"_TaskBase.TaskId=_BtTask.TaskId WHERE _TaskBase.TaskId IN($?1$)",
     40},
    // The file rows in FileIndex order: the loader builds the task's file table,
    // which ascends by index, in row order.
    {StatementId::kLoadBtFileBase,
     u"SELECT BtTaskId,FileIndex,Download  FROM $:BtFile$ WHERE BtTaskId=?1 ORDER BY FileIndex",
     3},
    {StatementId::kLoadBtFileBaseList,
     u"SELECT BtTaskId,FileIndex,Download  FROM $:BtFile$ WHERE BtTaskId IN($?1$) ORDER BY "
         u"FileIndex",
     3},
    {StatementId::kLoadBtFileDetail,
     u"SELECT BtTaskId,FileIndex,FileSize,FileOffset,ReceivedSize,Status,FilePath,FileName,"
         u"Cid,Gcid,OptionalChannelDataSize,VideoHeadFirstTime,VideoHeadFirstStatus  FROM "
         u"$:BtFile$ WHERE BtTaskId=?1 ORDER BY FileIndex",
     13},
    {StatementId::kLoadBtFileDetailList,
     u"SELECT BtTaskId,FileIndex,FileSize,FileOffset,ReceivedSize,Status,FilePath,FileName,"
         u"Cid,Gcid,OptionalChannelDataSize,VideoHeadFirstTime,VideoHeadFirstStatus  FROM "
         u"$:BtFile$ WHERE BtTaskId IN($?1$) ORDER BY FileIndex",
     13},
    {StatementId::kLoadBtFileAll,
     u"SELECT BtTaskId,FileIndex,Download,FileSize,FileOffset,ReceivedSize,Status,FilePath,"
         u"FileName,Cid,Gcid,OptionalChannelDataSize,VideoHeadFirstTime,VideoHeadFirstStatus  "
         u"FROM $:BtFile$ WHERE BtTaskId=?1 ORDER BY FileIndex",
     14},
    {StatementId::kLoadBtFileAllList,
     u"SELECT BtTaskId,FileIndex,Download,FileSize,FileOffset,ReceivedSize,Status,FilePath,"
         u"FileName,Cid,Gcid,OptionalChannelDataSize,VideoHeadFirstTime,VideoHeadFirstStatus  "
         u"FROM $:BtFile$ WHERE BtTaskId IN($?1$) ORDER BY FileIndex",
     14},
    {StatementId::kLoadEmuleBase,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.Cid,_TaskBase.Gcid,"
         u"_TaskBase.ReferenceUrl,_EmuleTask.ConfigureFilePath,_EmuleTask.FileHash  FROM "
         u"$:TaskBase$ AS _TaskBase INNER JOIN $:EmuleTask$ AS _EmuleTask ON "
         u"_TaskBase.TaskId=_EmuleTask.TaskId WHERE _TaskBase.TaskId=?1",
     22},
    {StatementId::kLoadEmuleBaseList,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.Cid,_TaskBase.Gcid,"
         u"_TaskBase.ReferenceUrl,_EmuleTask.ConfigureFilePath,_EmuleTask.FileHash  FROM "
         u"$:TaskBase$ AS _TaskBase INNER JOIN $:EmuleTask$ AS _EmuleTask ON "
         u"_TaskBase.TaskId=_EmuleTask.TaskId WHERE _TaskBase.TaskId IN($?1$)",
     22},
    {StatementId::kLoadEmuleDetail,
     u"SELECT _TaskBase.TaskId,_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,"
         u"_TaskBase.OpenOnComplete,_TaskBase.SpecialType,_TaskBase.Proxy,"
         u"_TaskBase.OriginReceiveSize,_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,"
         u"_TaskBase.OfflineReceiveSize,_TaskBase.VipReceiveSize,"
         u"_TaskBase.VipResourceEnableNecessary,_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,"
         u"_TaskBase.CreationRequestType,_TaskBase.UserData,_TaskBase.StatusChangeTime,"
         u"_TaskBase.StatisticsReferenceUrl,_TaskBase.OptionalChannelDataSize,"
         u"_EmuleTask.VideoHeadFirstTime,_EmuleTask.VideoHeadFirstStatus  FROM $:TaskBase$ AS "
         u"_TaskBase INNER JOIN $:EmuleTask$ AS _EmuleTask ON "
         u"_TaskBase.TaskId=_EmuleTask.TaskId WHERE _TaskBase.TaskId=?1",
     21},
    {StatementId::kLoadEmuleDetailList,
     u"SELECT _TaskBase.TaskId,_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,"
         u"_TaskBase.OpenOnComplete,_TaskBase.SpecialType,_TaskBase.Proxy,"
         u"_TaskBase.OriginReceiveSize,_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,"
         u"_TaskBase.OfflineReceiveSize,_TaskBase.VipReceiveSize,"
         u"_TaskBase.VipResourceEnableNecessary,_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,"
         u"_TaskBase.CreationRequestType,_TaskBase.UserData,_TaskBase.StatusChangeTime,"
         u"_TaskBase.StatisticsReferenceUrl,_TaskBase.OptionalChannelDataSize,"
         u"_EmuleTask.VideoHeadFirstTime,_EmuleTask.VideoHeadFirstStatus  FROM $:TaskBase$ AS "
         u"_TaskBase INNER JOIN $:EmuleTask$ AS _EmuleTask ON "
         u"_TaskBase.TaskId=_EmuleTask.TaskId WHERE _TaskBase.TaskId IN($?1$)",
     21},
    {StatementId::kLoadEmuleAll,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.Cid,_TaskBase.Gcid,"
         u"_TaskBase.ReferenceUrl,_EmuleTask.ConfigureFilePath,_EmuleTask.FileHash,"
         u"_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,_TaskBase.OpenOnComplete,"
         u"_TaskBase.SpecialType,_TaskBase.Proxy,_TaskBase.OriginReceiveSize,"
         u"_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,_TaskBase.OfflineReceiveSize,"
         u"_TaskBase.VipReceiveSize,_TaskBase.VipResourceEnableNecessary,"
         u"_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,_TaskBase.CreationRequestType,"
         u"_TaskBase.UserData,_TaskBase.StatusChangeTime,_TaskBase.StatisticsReferenceUrl,"
         u"_TaskBase.OptionalChannelDataSize,_EmuleTask.VideoHeadFirstTime,"
         u"_EmuleTask.VideoHeadFirstStatus  FROM $:TaskBase$ AS _TaskBase INNER JOIN "
         u"$:EmuleTask$ AS _EmuleTask ON _TaskBase.TaskId=_EmuleTask.TaskId WHERE "
         u"_TaskBase.TaskId=?1",
     42},
    {StatementId::kLoadEmuleAllList,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.Cid,_TaskBase.Gcid,"
         u"_TaskBase.ReferenceUrl,_EmuleTask.ConfigureFilePath,_EmuleTask.FileHash,"
         u"_TaskBase.FailureErrorCode,_TaskBase.BlockInfo,_TaskBase.OpenOnComplete,"
         u"_TaskBase.SpecialType,_TaskBase.Proxy,_TaskBase.OriginReceiveSize,"
         u"_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,_TaskBase.OfflineReceiveSize,"
         u"_TaskBase.VipReceiveSize,_TaskBase.VipResourceEnableNecessary,"
         u"_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,_TaskBase.CreationRequestType,"
         u"_TaskBase.UserData,_TaskBase.StatusChangeTime,_TaskBase.StatisticsReferenceUrl,"
         u"_TaskBase.OptionalChannelDataSize,_EmuleTask.VideoHeadFirstTime,"
         u"_EmuleTask.VideoHeadFirstStatus  FROM $:TaskBase$ AS _TaskBase INNER JOIN "
         u"$:EmuleTask$ AS _EmuleTask ON _TaskBase.TaskId=_EmuleTask.TaskId WHERE "
         u"_TaskBase.TaskId IN($?1$)",
     42},
    {StatementId::kSelectBtSeedFile,
     u"SELECT TaskId, SeedFile FROM $:BtTask$ AS _BtTask WHERE _BtTask.TaskId = ?1",
     2},
    {StatementId::kUpdateTaskBaseCategoryId,
     u"UPDATE $:TaskBase$ SET CategoryId=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseUrl,
     u"UPDATE $:TaskBase$ SET Url=?1, ReferenceUrl=?2, UrlCodePage=?3, "
         u"ReferenceUrlCodePage=?4 WHERE TaskId=?5",
     0},
    {StatementId::kUpdateP2spTaskOriginResourceRetryTimes,
     u"UPDATE $:P2spTask$ SET OriginResourceRetryTimes=?1, OriginResourceRetryInterval=?2 "
         u"WHERE TaskId=?3",
     0},
    {StatementId::kUpdateP2spTaskResourceUsageStrategy,
     u"UPDATE $:P2spTask$ SET ResourceUsageStrategy=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateP2spTaskResourceReportStrategy,
     u"UPDATE $:P2spTask$ SET ResourceReportStrategy=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseResourceQueryCid,
     u"UPDATE $:TaskBase$ SET ResourceQueryCid=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateResourceQueryCidAndSize,
     u"UPDATE $:TaskBase$ SET ResourceQueryCid=?1 WHERE TaskId=?3;UPDATE $:P2spTask$ SET "
         u"ResourceQuerySize=?2 WHERE TaskId=?3",
     0},
    {StatementId::kUpdateTaskBaseStatisticsReferenceUrl,
     u"UPDATE $:TaskBase$ SET StatisticsReferenceUrl=?1, StatisticsReferenceUrlCodePage=?2 "
         u"WHERE TaskId=?3",
     0},
    {StatementId::kUpdateP2spTaskOriginResourceThreadCount,
     u"UPDATE $:P2spTask$ SET OriginResourceThreadCount=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateP2spTaskDownloadSpeedLimit,
     u"UPDATE $:P2spTask$ SET DownloadSpeedLimit=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateP2spTaskCookie,
     u"UPDATE $:P2spTask$ SET Cookie=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUnused52, nullptr, 0},  // names columns the P2spTask table never had
    {StatementId::kUnused53, nullptr, 0},  // names columns the P2spTask table never had
    {StatementId::kUpdateTaskBaseSavePath,
     u"UPDATE $:TaskBase$ SET SavePath=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseName,
     u"UPDATE $:TaskBase$ SET Name=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseNamingType,
     u"UPDATE $:TaskBase$ SET NamingType=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateP2spTaskFileNameFixed,
     u"UPDATE $:P2spTask$ SET FileNameFixed=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateP2spTaskHttpRequestHeader,
     u"UPDATE $:P2spTask$ SET HttpRequestHeader=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseDescription,
     u"UPDATE $:TaskBase$ SET Description=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseCid,
     u"UPDATE $:TaskBase$ SET Cid=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseGcid,
     u"UPDATE $:TaskBase$ SET Gcid=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseStatus,
     u"UPDATE $:TaskBase$ SET Status=?1, StatusChangeTime=?2 WHERE TaskId=?3",
     0},
    {StatementId::kUpdateTaskBaseFileCreated,
     u"UPDATE $:TaskBase$ SET FileCreated=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseResourceSize,
     u"UPDATE $:TaskBase$ SET ResourceSize=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateP2spTaskOriginResourceSupportRange,
     u"UPDATE $:P2spTask$ SET OriginResourceSupportRange=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseTotalReceiveSize,
     u"UPDATE $:TaskBase$ SET TotalReceiveSize=?1, TotalSendSize=?2, "
         u"TotalReceiveValidSize=?3, DownloadingPeriod=?4 WHERE TaskId=?5",
     0},
    {StatementId::kUpdateP2spTaskReceiveOriginResourceSize,
     u"UPDATE $:P2spTask$ SET ReceiveOriginResourceSize=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseCompletionTime,
     u"UPDATE $:TaskBase$ SET CompletionTime=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateTaskBaseRemovingToRecycleTime,
     u"UPDATE $:TaskBase$ SET RemovingToRecycleTime=?1, StatusChangeTime=?2 WHERE TaskId=?3",
     0},
    {StatementId::kUpdateTaskBaseUserRead,
     u"UPDATE $:TaskBase$ SET UserRead=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseFileSafetyFlag,
     u"UPDATE $:TaskBase$ SET FileSafetyFlag=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBasePlayable,
     u"UPDATE $:TaskBase$ SET Playable=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseFailureErrorCode,
     u"UPDATE $:TaskBase$ SET FailureErrorCode=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseBlockInfo,
     u"UPDATE $:TaskBase$ SET BlockInfo=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseOpenOnComplete,
     u"UPDATE $:TaskBase$ SET OpenOnComplete=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseSpecialType,
     u"UPDATE $:TaskBase$ SET SpecialType=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseProxy,
     u"UPDATE $:TaskBase$ SET Proxy=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseChannelReceiveSizes,
     u"UPDATE $:TaskBase$ SET OriginReceiveSize=?1, P2pReceiveSize=?2, P2sReceiveSize=?3, "
         u"OfflineReceiveSize=?4, VipReceiveSize=?5 WHERE TaskId=?6;",
     0},
    {StatementId::kUpdateTaskBaseVipResourceEnableNecessary,
     u"UPDATE $:TaskBase$ SET VipResourceEnableNecessary=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseForbidden,
     u"UPDATE $:TaskBase$ SET Forbidden=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseOptionalChannelDataSize,
     u"UPDATE $:TaskBase$ SET OptionalChannelDataSize=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseOwnerProductId,
     u"UPDATE $:TaskBase$ SET OwnerProductId=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseUserData,
     u"UPDATE $:TaskBase$ SET UserData=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseCreationRequestType,
     u"UPDATE $:TaskBase$ SET CreationRequestType=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateTaskBaseConsumedVipSize,
     u"UPDATE $:TaskBase$ SET ConsumedVipSize=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateBtFileDownload,
     u"UPDATE $:BtFile$ SET Download=?1 WHERE BtTaskId=?2 AND FileIndex=?3;",
     0},
    {StatementId::kUpdateBtFileDownloadList,
     u"UPDATE $:BtFile$ SET Download=?1 WHERE BtTaskId=?2 AND FileIndex IN ($?1$);",
     0},
    {StatementId::kUpdateBtTaskTracker,
     u"UPDATE $:BtTask$ SET Tracker=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateBtTaskDisplayName,
     u"UPDATE $:BtTask$ SET DisplayName=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateBtFileSize,
     u"UPDATE $:BtFile$ SET FileSize=?1 WHERE BtTaskId=?2 AND FileIndex=?3;",
     0},
    {StatementId::kUpdateBtFileSizeAndOffset,
     u"UPDATE $:BtFile$ SET FileSize=?1, FileOffset=?2 WHERE BtTaskId=?3 AND FileIndex=?4;",
     0},
    {StatementId::kUpdateBtFileStatusList,
     u"UPDATE $:BtFile$ SET Status=?1 WHERE BtTaskId=?2 AND FileIndex IN ($?3$);",
     0},
    {StatementId::kUpdateBtFileReceivedSize,
     u"UPDATE $:BtFile$ SET ReceivedSize=?1 WHERE BtTaskId=?2 AND FileIndex=?3;",
     0},
    {StatementId::kUpdateBtFileCid,
     u"UPDATE $:BtFile$ SET Cid=?1, Gcid=?2 WHERE BtTaskId=?3 AND FileIndex=?4;",
     0},
    {StatementId::kUpdateBtFileOptionalChannelDataSize,
     u"UPDATE $:BtFile$ SET OptionalChannelDataSize=?1 WHERE BtTaskId=?2 AND FileIndex=?3;",
     0},
    {StatementId::kUpdateTaskBaseUrls,
     u"UPDATE $:TaskBase$ SET Url=?1, ReferenceUrl=?2, StatisticsReferenceUrl=?3 WHERE "
         u"TaskId=?4;",
     0},
    {StatementId::kUpdateBtTaskDownloadFileOrderData,
     u"UPDATE $:BtTask$ SET DownloadFileOrderData=?1 WHERE TaskId=?2;",
     0},
    {StatementId::kUpdateBtFileVideoHeadFirstTime,
     u"UPDATE $:BtFile$ SET VideoHeadFirstTime=?1 WHERE BtTaskId=?2 AND FileIndex=?3;",
     0},
    {StatementId::kUpdateBtFileVideoHeadFirstStatus,
     u"UPDATE $:BtFile$ SET VideoHeadFirstStatus=?1 WHERE BtTaskId=?2 AND FileIndex=?3;",
     0},
    {StatementId::kUpdateP2spTaskVideoHeadFirstTime,
     u"UPDATE $:P2spTask$ SET VideoHeadFirstTime=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateP2spTaskVideoHeadFirstStatus,
     u"UPDATE $:P2spTask$ SET VideoHeadFirstStatus=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateEmuleTaskVideoHeadFirstTime,
     u"UPDATE $:EmuleTask$ SET VideoHeadFirstTime=?1 WHERE TaskId=?2",
     0},
    {StatementId::kUpdateEmuleTaskVideoHeadFirstStatus,
     u"UPDATE $:EmuleTask$ SET VideoHeadFirstStatus=?1 WHERE TaskId=?2",
     0},
    {StatementId::kResetTaskBaseList,
     u"UPDATE $:TaskBase$ SET Status=1,TotalReceiveSize=0,TotalSendSize=0,"
         u"TotalReceiveValidSize=0,TotalUploadSize=0,FileCreated=0,CompletionTime=0,"
         u"DownloadingPeriod=0,FailureErrorCode=0,UserRead=0,BlockInfo=NULL,"
         u"OriginReceiveSize=0,P2pReceiveSize=0,P2sReceiveSize=0,OfflineReceiveSize=0,"
         u"VipReceiveSize=0,OptionalChannelDataSize=NULL WHERE TaskId IN ($?1$)",
     0},
    {StatementId::kResetP2spTaskList,
     u"UPDATE $:P2spTask$ SET ReceiveOriginResourceSize=0,VideoHeadFirstStatus=0 WHERE "
         u"TaskId IN ($?1$)",
     0},
    {StatementId::kResetBtFilesList,
     u"UPDATE $:BtFile$ SET Status=0,ReceivedSize=0,OptionalChannelDataSize=NULL,"
         u"VideoHeadFirstStatus=0 WHERE BtTaskId IN ($?1$)",
     0},
    {StatementId::kResetEmuleTaskList,
     u"UPDATE $:EmuleTask$ SET VideoHeadFirstStatus=0 WHERE TaskId IN ($?1$)",
     0},
    {StatementId::kInsertCategory,
     u"INSERT INTO $:Category$(CategoryId, ParentId, NextId, Status, Name,Description, "
         u"DefaultPath, IconIndex, IconPath,UserName,Password,AccountPassword,Password_v2) "
         u"VALUES(?1,?2,?3,0,'','','',0,'','','',NULL,NULL)",
     0},
    {StatementId::kInsertCategoryView,
     u"INSERT INTO $:CategoryView$(CategoryViewId, Type, CategoryId, Visible, "
         u"OperationFlag,OrderData, SortProperty) VALUES(?1,?2,?3,$TRUE$,0,NULL,?4)",
     0},
    {StatementId::kDeleteCategory,
     u"DELETE FROM $:Category$ WHERE CategoryId=?1",
     0},
    {StatementId::kDeleteCategoryViewsOfCategory,
     u"DELETE FROM $:CategoryView$ WHERE CategoryId=?1",
     0},
    {StatementId::kDeleteCategoryView,
     u"DELETE FROM $:CategoryView$ WHERE CategoryViewId=?1",
     0},
    {StatementId::kSelectCategories,
     u"SELECT CategoryId,ParentId,NextId,Status,Name,Description,DefaultPath,IconIndex,"
         u"IconPath,UserName,Password, AccountPassword,Password_v2 FROM $:Category$",
     13},
    {StatementId::kSelectCategoryViews,
     u"SELECT CategoryViewId,Type,CategoryId,Visible,OperationFlag,OrderData,SortProperty "
         u"FROM $:CategoryView$",
     7},
    {StatementId::kUpdateCategoryViewOrderData,
     u"UPDATE $:CategoryView$ SET OrderData=?1 WHERE CategoryViewId=?2",
     0},
    {StatementId::kUpdateCategoryViewSortProperty,
     u"UPDATE $:CategoryView$ SET SortProperty=?1 WHERE CategoryViewId=?2",
     0},
    {StatementId::kUpdateCategoryNextId,
     u"UPDATE $:Category$ SET NextId=?1 WHERE CategoryId=?2",
     0},
    {StatementId::kUpdateTaskBaseSavePathNameDescription,
     u"UPDATE $:TaskBase$ SET SavePath=?1, Name=?2, Description=?3 WHERE TaskId=?4",
     0},
    {StatementId::kUpdateCategoryParentIdAndNextId,
     u"UPDATE $:Category$ SET ParentId=?1, NextId=?2 WHERE CategoryId=?3",
     0},
    {StatementId::kUpdateCategoryName,
     u"UPDATE $:Category$ SET Name=?1 WHERE CategoryId=?2",
     0},
    {StatementId::kUpdateCategoryDescription,
     u"UPDATE $:Category$ SET Description=?1 WHERE CategoryId=?2",
     0},
    {StatementId::kUpdateCategoryDefaultPath,
     u"UPDATE $:Category$ SET DefaultPath=?1 WHERE CategoryId=?2",
     0},
    {StatementId::kUpdateCategoryIconIndex,
     u"UPDATE $:Category$ SET IconIndex=?1 WHERE CategoryId=?2",
     0},
    {StatementId::kUpdateCategoryIconPath,
     u"UPDATE $:Category$ SET IconPath=?1 WHERE CategoryId=?2",
     0},
    {StatementId::kUpdateCategoryUserName,
     u"UPDATE $:Category$ SET UserName=?1 WHERE CategoryId=?2",
     0},
    {StatementId::kUpdateCategoryPassword,
     u"UPDATE $:Category$ SET Password=?1 WHERE CategoryId=?2",
     0},
    {StatementId::kUpdateCategoryPasswordV2,
     u"UPDATE $:Category$ SET Password_v2=?1 WHERE CategoryId=?2",
     0},
    {StatementId::kUpdateCategoryAccountPassword,
     u"UPDATE $:Category$ SET AccountPassword=?1 WHERE CategoryId=?2",
     0},
    {StatementId::kLookupP2spByUrl,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,"
         u"_TaskBase.Gcid,_TaskBase.NamingType,_P2spTask.FileNameFixed,"
         u"_P2spTask.OriginResourceSupportRange,_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage FROM $:TaskBase$ AS _TaskBase,$:P2spTask$ AS "
         u"_P2spTask WHERE _TaskBase.TaskId=_P2spTask.TaskId AND ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _TaskBase.Url=?4 COLLATE NOCASE",
     25},
    {StatementId::kLookupP2spAll,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,"
         u"_TaskBase.Gcid,_TaskBase.NamingType,_P2spTask.FileNameFixed,"
         u"_P2spTask.OriginResourceSupportRange,_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage FROM $:TaskBase$ AS _TaskBase,$:P2spTask$ AS "
         u"_P2spTask WHERE _TaskBase.TaskId=_P2spTask.TaskId AND ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) )",
     25},
    {StatementId::kLookupP2spByGcid,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,"
         u"_TaskBase.Gcid,_TaskBase.NamingType,_P2spTask.FileNameFixed,"
         u"_P2spTask.OriginResourceSupportRange,_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage FROM $:TaskBase$ AS _TaskBase,$:P2spTask$ AS "
         u"_P2spTask WHERE _TaskBase.TaskId=_P2spTask.TaskId AND ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _TaskBase.Gcid=?4",
     25},
    {StatementId::kLookupP2spByGcidList,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,"
         u"_TaskBase.Gcid,_TaskBase.NamingType,_P2spTask.FileNameFixed,"
         u"_P2spTask.OriginResourceSupportRange,_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage FROM $:TaskBase$ AS _TaskBase,$:P2spTask$ AS "
         u"_P2spTask WHERE _TaskBase.TaskId=_P2spTask.TaskId AND ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _TaskBase.Gcid IN ($?1$)",
     25},
    {StatementId::kLookupBtByInfoId,
     u"SELECT _BtTask.InfoId,_TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,"
         u"_TaskBase.Description,_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,"
         u"_TaskBase.TotalSendSize,_TaskBase.ResourceSize,_TaskBase.FileCreated,"
         u"_TaskBase.FileSafetyFlag,_TaskBase.CreationTime,_TaskBase.CompletionTime,"
         u"_TaskBase.DownloadingPeriod,_TaskBase.RemovingToRecycleTime,"
         u"_TaskBase.TotalReceiveSize,_TaskBase.TotalUploadSize,_BtTask.SeedFile,"
         u"_BtTask.Tracker,_BtTask.DisplayName FROM $:TaskBase$ AS _TaskBase,$:BtTask$ AS "
         u"_BtTask WHERE _TaskBase.TaskId=_BtTask.TaskId AND ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _BtTask.InfoId=?4",
     20},
    {StatementId::kLookupBtByInfoIdList,
     u"SELECT _BtTask.InfoId,_TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,"
         u"_TaskBase.Description,_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,"
         u"_TaskBase.TotalSendSize,_TaskBase.ResourceSize,_TaskBase.FileCreated,"
         u"_TaskBase.FileSafetyFlag,_TaskBase.CreationTime,_TaskBase.CompletionTime,"
         u"_TaskBase.DownloadingPeriod,_TaskBase.RemovingToRecycleTime,"
         u"_TaskBase.TotalReceiveSize,_TaskBase.TotalUploadSize,_BtTask.SeedFile,"
         u"_BtTask.Tracker,_BtTask.DisplayName FROM $:TaskBase$ AS _TaskBase,$:BtTask$ AS "
         u"_BtTask WHERE _TaskBase.TaskId=_BtTask.TaskId AND ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _BtTask.InfoId IN($?1$)",
     20},
    {StatementId::kLookupEmuleByFileHash,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.Cid,_TaskBase.Gcid,"
         u"_TaskBase.ReferenceUrl,_EmuleTask.ConfigureFilePath,_EmuleTask.FileHash FROM "
         u"$:TaskBase$ AS _TaskBase INNER JOIN $:EmuleTask$ AS _EmuleTask ON "
         u"_TaskBase.TaskId=_EmuleTask.TaskId WHERE ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _EmuleTask.FileHash=?4",
     22},
    {StatementId::kLookupEmuleByFileHashList,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.Cid,_TaskBase.Gcid,"
         u"_TaskBase.ReferenceUrl,_EmuleTask.ConfigureFilePath,_EmuleTask.FileHash FROM "
         u"$:TaskBase$ AS _TaskBase INNER JOIN $:EmuleTask$ AS _EmuleTask ON "
         u"_TaskBase.TaskId=_EmuleTask.TaskId WHERE ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _EmuleTask.FileHash IN($?1$)",
     22},
    {StatementId::kSelectTaskColumns,
     u"SELECT TaskId,$?1$ FROM $:TaskBase$ WHERE $?2$;",
     -1},
    {StatementId::kSelectMaxTaskId,
     u"SELECT MAX(TaskId) AS MaxTaskId FROM $:TaskBase$;",
     1},
    {StatementId::kSelectMaxCategoryId,
     u"SELECT MAX(CategoryId) AS MaxCategoryId FROM $:Category$;",
     1},
    {StatementId::kSelectMaxCategoryViewId,
     u"SELECT MAX(CategoryViewId) AS MaxCategoryViewId FROM $:CategoryView$;",
     1},
    {StatementId::kSelectP2spFileRow,
     u"SELECT TaskId,SavePath,Name,Url,ReferenceUrl,TotalReceiveValidSize,Cid,ResourceSize,"
         u"DownloadingPeriod,FailureErrorCode,FileCreated FROM $:TaskBase$ WHERE TaskId=?1",
     11},
    {StatementId::kSelectP2spFileRowList,
     u"SELECT TaskId,SavePath,Name,Url,ReferenceUrl,TotalReceiveValidSize,Cid,ResourceSize,"
         u"DownloadingPeriod,FailureErrorCode,FileCreated FROM $:TaskBase$ WHERE TaskId IN($?1$)",
     11},
    {StatementId::kSelectEmuleFileRow,
     u"SELECT _TaskBase.TaskId,SavePath,Name,Url,_EmuleTask.ConfigureFilePath,FileHash,"
         u"_TaskBase.FailureErrorCode,_TaskBase.FileCreated "
         u"FROM $:TaskBase$ AS _TaskBase INNER JOIN $:EmuleTask$ AS _EmuleTask ON "
         u"_TaskBase.TaskId=_EmuleTask.TaskId WHERE _TaskBase.TaskId=?1",
     8},
    {StatementId::kSelectEmuleFileRowList,
     u"SELECT _TaskBase.TaskId,SavePath,Name,Url,_EmuleTask.ConfigureFilePath,FileHash,"
         u"_TaskBase.FailureErrorCode,_TaskBase.FileCreated "
         u"FROM $:TaskBase$ AS _TaskBase INNER JOIN $:EmuleTask$ AS _EmuleTask ON "
         u"_TaskBase.TaskId=_EmuleTask.TaskId WHERE _TaskBase.TaskId IN($?1$)",
     8},
    {StatementId::kSelectBtTaskFileRow,
     u"SELECT _TaskBase.TaskId,SavePath,Name,SeedFile,InfoId,_TaskBase.FailureErrorCode,"
         u"_TaskBase.FileCreated FROM $:TaskBase$ AS _TaskBase,"
         u"$:BtTask$ AS _BtTask WHERE _TaskBase.TaskId=?1 AND _TaskBase.TaskId= _BtTask.TaskId",
     7},
    {StatementId::kSelectBtTaskFileRowList,
     u"SELECT _TaskBase.TaskId,SavePath,Name,SeedFile,InfoId,_TaskBase.FailureErrorCode,"
         u"_TaskBase.FileCreated FROM $:TaskBase$ AS _TaskBase,"
         u"$:BtTask$ AS _BtTask WHERE _TaskBase.TaskId IN($?1$) AND _TaskBase.TaskId= "
         u"_BtTask.TaskId",
     7},
    {StatementId::kSelectBtFileRows,
     u"SELECT BtTaskId,FileIndex,Status,FilePath,FileName FROM $:BtFile$ WHERE BtTaskId=?1",
     5},
    {StatementId::kSelectBtFileRowsList,
     u"SELECT BtTaskId,FileIndex,Status,FilePath,FileName FROM $:BtFile$ WHERE BtTaskId "
         u"IN($?1$)",
     5},
    {StatementId::kSearchByName,
     u"SELECT TaskId From $:TaskBase$ WHERE $?1$ AND (?1 OR CategoryId = ?2) AND (Name "
         u"LIKE ?3)",
     1},
    {StatementId::kSearchBtByDisplayName,
     u"SELECT TaskId FROM $:BtTask$ WHERE DisplayName LIKE ?1 AND TaskId IN (SELECT TaskId "
         u"FROM $:TaskBase$ WHERE $?1$ AND (?2 OR CategoryId = ?3))",
     1},
    {StatementId::kSearchLoadByName,
     u"SELECT TaskId,CategoryId,Type,Status,RemovingToRecycleTime,UserRead,Playable From "
         u"$:TaskBase$ WHERE $?1$ AND (Name LIKE ?1)",
     7},
    {StatementId::kSearchLoadBtByDisplayName,
     u"SELECT _TaskBase.TaskId,CategoryId,Type,Status,RemovingToRecycleTime,UserRead,"
         u"Playable FROM $:TaskBase$ AS _TaskBase, $:BtTask$ AS _BtTask WHERE "
         u"_TaskBase.TaskId=_BtTask.TaskId AND $?1$ AND (DisplayName LIKE ?1)",
     7},
    {StatementId::kSelectConfiguration,
     u"SELECT KeyName, ValueBigint, ValueString FROM Configuration",
     3},
    {StatementId::kInsertConfiguration,
     u"UPDATE Configuration SET ValueBigint = ?2, ValueString = ?3 WHERE KeyName = ?1;"
         u"INSERT INTO Configuration(KeyName, ValueBigint, ValueString) SELECT ?1, ?2, ?3 "
         u"WHERE NOT EXISTS (SELECT 1 FROM Configuration WHERE KeyName = ?1)",
     0},
    {StatementId::kUpdateConfiguration,
     u"UPDATE Configuration SET ValueBigint = ?1, ValueString = ?2 WHERE KeyName = ?3;"
         u"INSERT INTO Configuration(KeyName, ValueBigint, ValueString) SELECT ?3, ?1, ?2 "
         u"WHERE NOT EXISTS (SELECT 1 FROM Configuration WHERE KeyName = ?3)",
     0},
    // The folder where the engine keeps an eD2k task's configuration, which it
    // needs to find the task's data again.
    {StatementId::kUpdateEmuleTaskConfigureFilePath,
     u"UPDATE $:EmuleTask$ SET ConfigureFilePath=?1 WHERE TaskId=?2",
     0},
    // The scans of a whole family's rows (kLoadP2spBase, kLoadP2spAll,
    // kLoadEmuleBase and kLoadEmuleAll without their key): a load of every stored task reads its rows in one pass, and
    // the reader skips rows of tasks it was not asked for.
    {StatementId::kScanP2spBase,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,_TaskBase.TotalUploadSize,"
         u"_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,_TaskBase.Gcid,"
         u"_TaskBase.NamingType,_P2spTask.FileNameFixed,_P2spTask.OriginResourceSupportRange,"
         u"_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage  FROM $:TaskBase$ AS _TaskBase INNER JOIN $:P2spTask$ "
         u"AS _P2spTask ON _TaskBase.TaskId=_P2spTask.TaskId",
     25},
    {StatementId::kScanP2spAll,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,_TaskBase.TotalUploadSize,"
         u"_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,_TaskBase.Gcid,"
         u"_TaskBase.NamingType,_P2spTask.FileNameFixed,_P2spTask.OriginResourceSupportRange,"
         u"_TaskBase.UrlCodePage,_TaskBase.ReferenceUrlCodePage,_TaskBase.FailureErrorCode,"
         u"_TaskBase.BlockInfo,_TaskBase.OpenOnComplete,_TaskBase.SpecialType,_TaskBase.Proxy,"
         u"_TaskBase.OriginReceiveSize,_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,"
         u"_TaskBase.OfflineReceiveSize,_TaskBase.VipReceiveSize,"
         u"_TaskBase.VipResourceEnableNecessary,_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,"
         u"_TaskBase.CreationRequestType,_TaskBase.UserData,_TaskBase.StatusChangeTime,"
         u"_P2spTask.OriginResourceRetryInterval,_P2spTask.OriginResourceRetryTimes,"
         u"_P2spTask.ResourceUsageStrategy,_P2spTask.ResourceReportStrategy,"
         u"_TaskBase.ResourceQueryCid,_TaskBase.StatisticsReferenceUrl,"
         u"_P2spTask.ReceiveOriginResourceSize,_P2spTask.Cookie,"
         u"_P2spTask.OriginResourceThreadCount,_P2spTask.DownloadSpeedLimit,"
         u"_TaskBase.OptionalChannelDataSize,_P2spTask.HttpRequestHeader,"
         u"_P2spTask.VideoHeadFirstTime,_P2spTask.VideoHeadFirstStatus,"
         u"_P2spTask.ResourceQuerySize,"
         u"_TaskBase.StatisticsReferenceUrlCodePage  FROM $:TaskBase$ AS _TaskBase INNER JOIN "
         u"$:P2spTask$ AS _P2spTask ON _TaskBase.TaskId=_P2spTask.TaskId",
     57},
    {StatementId::kScanEmuleBase,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,_TaskBase.TotalUploadSize,"
         u"_TaskBase.Url,_TaskBase.Cid,_TaskBase.Gcid,_TaskBase.ReferenceUrl,"
         u"_EmuleTask.ConfigureFilePath,"
         u"_EmuleTask.FileHash  FROM $:TaskBase$ AS _TaskBase INNER JOIN $:EmuleTask$ AS "
         u"_EmuleTask ON _TaskBase.TaskId=_EmuleTask.TaskId",
     22},
    {StatementId::kScanEmuleAll,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,_TaskBase.TotalUploadSize,"
         u"_TaskBase.Url,_TaskBase.Cid,_TaskBase.Gcid,_TaskBase.ReferenceUrl,"
         u"_EmuleTask.ConfigureFilePath,_EmuleTask.FileHash,_TaskBase.FailureErrorCode,"
         u"_TaskBase.BlockInfo,_TaskBase.OpenOnComplete,_TaskBase.SpecialType,_TaskBase.Proxy,"
         u"_TaskBase.OriginReceiveSize,_TaskBase.P2pReceiveSize,_TaskBase.P2sReceiveSize,"
         u"_TaskBase.OfflineReceiveSize,_TaskBase.VipReceiveSize,"
         u"_TaskBase.VipResourceEnableNecessary,_TaskBase.ConsumedVipSize,_TaskBase.Forbidden,"
         u"_TaskBase.CreationRequestType,_TaskBase.UserData,_TaskBase.StatusChangeTime,"
         u"_TaskBase.StatisticsReferenceUrl,_TaskBase.OptionalChannelDataSize,"
         u"_EmuleTask.VideoHeadFirstTime,"
         u"_EmuleTask.VideoHeadFirstStatus  FROM $:TaskBase$ AS _TaskBase INNER JOIN "
         u"$:EmuleTask$ AS _EmuleTask ON _TaskBase.TaskId=_EmuleTask.TaskId",
     42},
    {StatementId::kLookupP2spUrlScan,
     u"SELECT TaskId,Url FROM $:TaskBase$ WHERE ( ?1 OR ( ( ?2 AND RemovingToRecycleTime<>-1) OR "
         u"( ?3 AND RemovingToRecycleTime=-1 ) ) )",
     2},
    {StatementId::kLookupP2spById,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,"
         u"_TaskBase.Gcid,_TaskBase.NamingType,_P2spTask.FileNameFixed,"
         u"_P2spTask.OriginResourceSupportRange,_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage FROM $:TaskBase$ AS _TaskBase,$:P2spTask$ AS "
         u"_P2spTask WHERE _TaskBase.TaskId=_P2spTask.TaskId AND ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _TaskBase.TaskId=?4",
     25},
    {StatementId::kLookupP2spByIdList,
     u"SELECT _TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,_TaskBase.Description,"
         u"_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,_TaskBase.TotalSendSize,"
         u"_TaskBase.ResourceSize,_TaskBase.FileCreated,_TaskBase.FileSafetyFlag,"
         u"_TaskBase.CreationTime,_TaskBase.CompletionTime,_TaskBase.DownloadingPeriod,"
         u"_TaskBase.RemovingToRecycleTime,_TaskBase.TotalReceiveSize,"
         u"_TaskBase.TotalUploadSize,_TaskBase.Url,_TaskBase.ReferenceUrl,_TaskBase.Cid,"
         u"_TaskBase.Gcid,_TaskBase.NamingType,_P2spTask.FileNameFixed,"
         u"_P2spTask.OriginResourceSupportRange,_TaskBase.UrlCodePage,"
         u"_TaskBase.ReferenceUrlCodePage FROM $:TaskBase$ AS _TaskBase,$:P2spTask$ AS "
         u"_P2spTask WHERE _TaskBase.TaskId=_P2spTask.TaskId AND ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _TaskBase.TaskId IN ($?1$)",
     25},
    {StatementId::kLookupBtInfoIdScan, u"SELECT InfoId,TaskId FROM $:BtTask$", 2},
    {StatementId::kLookupBtById,
     u"SELECT _BtTask.InfoId,_TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,"
         u"_TaskBase.Description,_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,"
         u"_TaskBase.TotalSendSize,_TaskBase.ResourceSize,_TaskBase.FileCreated,"
         u"_TaskBase.FileSafetyFlag,_TaskBase.CreationTime,_TaskBase.CompletionTime,"
         u"_TaskBase.DownloadingPeriod,_TaskBase.RemovingToRecycleTime,"
         u"_TaskBase.TotalReceiveSize,_TaskBase.TotalUploadSize,_BtTask.SeedFile,"
         u"_BtTask.Tracker,_BtTask.DisplayName FROM $:TaskBase$ AS _TaskBase,$:BtTask$ AS "
         u"_BtTask WHERE _TaskBase.TaskId=_BtTask.TaskId AND ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _TaskBase.TaskId=?4",
     20},
    {StatementId::kLookupBtByIdList,
     u"SELECT _BtTask.InfoId,_TaskBase.TaskId,_TaskBase.SavePath,_TaskBase.Name,"
         u"_TaskBase.Description,_TaskBase.OwnerProductId,_TaskBase.TotalReceiveValidSize,"
         u"_TaskBase.TotalSendSize,_TaskBase.ResourceSize,_TaskBase.FileCreated,"
         u"_TaskBase.FileSafetyFlag,_TaskBase.CreationTime,_TaskBase.CompletionTime,"
         u"_TaskBase.DownloadingPeriod,_TaskBase.RemovingToRecycleTime,"
         u"_TaskBase.TotalReceiveSize,_TaskBase.TotalUploadSize,_BtTask.SeedFile,"
         u"_BtTask.Tracker,_BtTask.DisplayName FROM $:TaskBase$ AS _TaskBase,$:BtTask$ AS "
         u"_BtTask WHERE _TaskBase.TaskId=_BtTask.TaskId AND ( ?1 OR ( ( ?2 AND "
         u"_TaskBase.RemovingToRecycleTime<>-1) OR ( ?3 AND _TaskBase.RemovingToRecycleTime=-1 "
         u") ) ) AND _TaskBase.TaskId IN ($?1$)",
     20},
    {StatementId::kNone, nullptr, 0},
};

// Names that a statement can carry between dollar signs, listed here without them, each with its
// number in the third field. Of these, the templates above use just two: $FALSE$ in
// kInsertP2spTask, for AccountNeeded and UseOriginResourceOnly, stands for 0, and $TRUE$ in
// kInsertCategoryView, for Visible, stands for 1. The TS_ values run from 0 to 10 without a gap,
// while kResetTaskBaseList writes Status=1 as a plain number, equal to TS_StandBy, so renumbering
// here would not reach it. Several names share the value 0, so a number cannot be turned back into
// one name. The entry with a null name closes the table and must stay last.
const SqlMacro SqlMacroTable[] = {
    {u"TS_Unknown", 0, 0, nullptr},
    {u"TS_StandBy", 0, 1, nullptr},
    {u"TS_PreDownloading", 0, 2, nullptr},
    {u"TS_StartWaiting", 0, 3, nullptr},
    {u"TS_StartPending", 0, 4, nullptr},
    {u"TS_Started", 0, 5, nullptr},
    {u"TS_StopPending", 0, 6, nullptr},
    {u"TS_Stopped", 0, 7, nullptr},
    {u"TS_Succeeded", 0, 8, nullptr},
    {u"TS_Failed", 0, 9, nullptr},
    {u"TS_Seeding", 0, 10, nullptr},
    {u"TRUE", 0, 1, nullptr},
    {u"FALSE", 0, 0, nullptr},
    {u"S_OK", 0, 0, nullptr},
    {u"PRUS_Normal", 0, 0, nullptr},
    {u"PRRS_Normal", 0, 0, nullptr},
    {u"MOCK_VALUE", 0, -1, nullptr},
    {u"TFSF_Unknown", 0, 0, nullptr},
    {u"TFEC_NoError", 0, 0, nullptr},
    {nullptr, 0, 0, nullptr},
};
// clang-format on

}  // namespace ZkTorvane

// The names of the script classes, in the order the module registers them.
// A pushed object and its methods meet only through these strings.
#pragma once

namespace ZkTorvane {

// These constants are passed as plain const char* class names, for instance to CheckScriptObject,
// so the compiler cannot tell one class from another. A wrong constant or a changed letter shows
// up only at run time, as a refused argument.
inline constexpr char kP2spDownloadHelperScriptClassName[] =
    "Mabrin.Torvane.P2spDownloadHelper.Class";
inline constexpr char kBtDownloadHelperScriptClassName[] = "Mabrin.Torvane.BtDownloadHelper.Class";
inline constexpr char kEmuleDownloadHelperScriptClassName[] =
    "Mabrin.Torvane.EmuleDownloadHelper.Class";
// The .Class ending closes the name, so this text is not a prefix of the UrlInfoSetting one, nor
// is any name here a prefix of another.
inline constexpr char kUrlInfoScriptClassName[] = "Mabrin.Torvane.UrlInfo.Class";
inline constexpr char kP2spTaskImporterScriptClassName[] = "Mabrin.Torvane.P2spTaskImporter.Class";
// The importer and its result are two classes with two names; the Bt and Emule importers follow
// the same pairing.
inline constexpr char kP2spTaskImporterResultScriptClassName[] =
    "Mabrin.Torvane.P2spTaskImporterResult.Class";
inline constexpr char kUrlInfoSettingScriptClassName[] = "Mabrin.Torvane.UrlInfoSetting.Class";
inline constexpr char kTaskMgrScriptClassName[] = "Mabrin.Torvane.TaskMgr.Class";
// TaskBasic, Task and TaskExtra are separate names. Nothing in these strings records which class
// descends from which.
inline constexpr char kTaskBasicScriptClassName[] = "Mabrin.Torvane.TaskBasic.Class";
inline constexpr char kTaskScriptClassName[] = "Mabrin.Torvane.Task.Class";
inline constexpr char kTaskExtraScriptClassName[] = "Mabrin.Torvane.TaskExtra.Class";
inline constexpr char kTaskPropertyListScriptClassName[] = "Mabrin.Torvane.TaskPropertyList.Class";
inline constexpr char kProxyInfoScriptClassName[] = "Mabrin.Torvane.ProxyInfo.Class";
// The names of P2spTask, BtTask and EmuleTask carry an extra Task. segment that their constants do
// not show.
inline constexpr char kP2spTaskScriptClassName[] = "Mabrin.Torvane.Task.P2spTask.Class";
// No Task. segment here, unlike P2spTask just above. The texts cannot be built from the constants
// by a rule, so copy them exactly.
inline constexpr char kP2spTaskExtraScriptClassName[] = "Mabrin.Torvane.P2spTaskExtra.Class";
inline constexpr char kEnumTaskScriptClassName[] = "Mabrin.Torvane.EnumTask.Class";
inline constexpr char kTaskFileOperatorScriptClassName[] = "Mabrin.Torvane.TaskFileOperator.Class";
inline constexpr char kTaskStatusDetailScriptClassName[] = "Mabrin.Torvane.TaskStatusDetail.Class";
// The status details exist in a general form and in P2sp, Emule and Bt forms, all without the
// Task. segment. The four stand apart in the list.
inline constexpr char kP2spTaskStatusDetailScriptClassName[] =
    "Mabrin.Torvane.P2spTaskStatusDetail.Class";
inline constexpr char kCategoryMgrScriptClassName[] = "Mabrin.Torvane.CategoryMgr.Class";
inline constexpr char kCategoryScriptClassName[] = "Mabrin.Torvane.Category.Class";
inline constexpr char kCategoryViewScriptClassName[] = "Mabrin.Torvane.CategoryView.Class";
// The Enum names put the prefix before the class they go with: EnumCategory beside Category,
// EnumCategoryView beside CategoryView.
inline constexpr char kEnumCategoryScriptClassName[] = "Mabrin.Torvane.EnumCategory.Class";
inline constexpr char kEnumCategoryViewScriptClassName[] = "Mabrin.Torvane.EnumCategoryView.Class";
inline constexpr char kCategoryMovingFileTaskInserterScriptClassName[] =
    "Mabrin.Torvane.CategoryMovingFileTaskInserter.Class";
inline constexpr char kBtTaskScriptClassName[] = "Mabrin.Torvane.Task.BtTask.Class";
// Of the extras only this one has the Task. segment; P2spTaskExtra, EmuleTaskExtra and TaskExtra
// go without it. Making them uniform would change a name that scripts' objects are matched by.
inline constexpr char kBtTaskExtraScriptClassName[] = "Mabrin.Torvane.Task.BtTaskExtra.Class";
inline constexpr char kBtTaskImporterScriptClassName[] = "Mabrin.Torvane.BtTaskImporter.Class";
inline constexpr char kBtTaskImporterResultScriptClassName[] =
    "Mabrin.Torvane.BtTaskImporterResult.Class";
inline constexpr char kBtFileScriptClassName[] = "Mabrin.Torvane.BtFile.Class";
inline constexpr char kBtMagnetDownloaderScriptClassName[] =
    "Mabrin.Torvane.BtMagnetDownloader.Class";
inline constexpr char kEmuleTaskScriptClassName[] = "Mabrin.Torvane.Task.EmuleTask.Class";
inline constexpr char kEmuleTaskExtraScriptClassName[] = "Mabrin.Torvane.EmuleTaskExtra.Class";
inline constexpr char kEmuleTaskImporterScriptClassName[] =
    "Mabrin.Torvane.EmuleTaskImporter.Class";
inline constexpr char kEmuleTaskImporterResultScriptClassName[] =
    "Mabrin.Torvane.EmuleTaskImporterResult.Class";
inline constexpr char kEmuleTaskStatusDetailScriptClassName[] =
    "Mabrin.Torvane.EmuleTaskStatusDetail.Class";
inline constexpr char kFileInfoScriptClassName[] = "Mabrin.Torvane.FileInfo.Class";
// The list and its element are different classes, so a method taking one must not be given the
// other's name. VipResourceInfoList and VipResourceInfo are paired likewise.
inline constexpr char kFileInfoListScriptClassName[] = "Mabrin.Torvane.FileInfoList.Class";
inline constexpr char kBtSeedFileInfoScriptClassName[] = "Mabrin.Torvane.BtSeedFileInfo.Class";
inline constexpr char kBtTaskStatusDetailScriptClassName[] =
    "Mabrin.Torvane.BtTaskStatusDetail.Class";
inline constexpr char kBtSeedFileParserScriptClassName[] = "Mabrin.Torvane.BtSeedFileParser.Class";
inline constexpr char kEd2kUrlInfoScriptClassName[] = "Mabrin.Torvane.Ed2kUrlInfo.Class";
inline constexpr char kStorageTransactionScriptClassName[] =
    "Mabrin.Torvane.StorageTransaction.Class";
// ProxyInfo itself stands much earlier, because the order here is that of registration and not of
// related names.
inline constexpr char kProxyInfoSettingScriptClassName[] = "Mabrin.Torvane.ProxyInfoSetting.Class";
inline constexpr char kProxyVerifierScriptClassName[] = "Mabrin.Torvane.ProxyVerifier.Class";
inline constexpr char kTaskChannelInfoScriptClassName[] = "Mabrin.Torvane.TaskChannelInfo.Class";
inline constexpr char kVipResourceInfoListScriptClassName[] =
    "Mabrin.Torvane.VipResourceInfoList.Class";
inline constexpr char kVipResourceInfoScriptClassName[] = "Mabrin.Torvane.VipResourceInfo.Class";
inline constexpr char kCategoryViewSubsetFilterScriptClassName[] =
    "Mabrin.Torvane.CategoryViewSubsetFilter.Class";
inline constexpr char kFileExistenceCheckerScriptClassName[] =
    "Mabrin.Torvane.FileExistenceChecker.Class";
inline constexpr char kCategoryViewTaskGroupScriptClassName[] =
    "Mabrin.Torvane.CategoryViewTaskGroup.Class";
inline constexpr char kTaskChannelDetailScriptClassName[] =
    "Mabrin.Torvane.TaskChannelDetail.Class";
inline constexpr char kBatchFileAsyncOperatorScriptClassName[] =
    "Mabrin.Torvane.BatchFileAsyncOperator.Class";
// Here the Setting name comes before the plain one, the reverse of UrlInfo and ProxyInfo, so a
// name's place cannot be guessed from its neighbours.
inline constexpr char kVipPeerInfoSettingScriptClassName[] =
    "Mabrin.Torvane.VipPeerInfoSetting.Class";
inline constexpr char kVipPeerInfoScriptClassName[] = "Mabrin.Torvane.VipPeerInfo.Class";
inline constexpr char kVipServerInfoSettingScriptClassName[] =
    "Mabrin.Torvane.VipServerInfoSetting.Class";
inline constexpr char kVipServerInfoScriptClassName[] = "Mabrin.Torvane.VipServerInfo.Class";
// The 2 makes this a name of its own beside CategoryViewSubsetFilter; both are in use as separate
// strings, and neither stands for the other.
inline constexpr char kCategoryViewSubsetFilter2ScriptClassName[] =
    "Mabrin.Torvane.CategoryViewSubsetFilter2.Class";
// The text splits into Category.View.Description, while the constant reads as one word and
// CategoryView above has no inner dot. A text guessed from the constant would not match.
inline constexpr char kCategoryViewDescriptionScriptClassName[] =
    "Mabrin.Torvane.Category.View.Description.Class";
inline constexpr char kBatchCallbackTrackerScriptClassName[] =
    "Mabrin.Torvane.BatchCallbackTracker.Class";
// A new name belongs at the place where the module registers its class, which is the end of this
// list only if it is registered last.
inline constexpr char kResourceStatusDetailScriptClassName[] =
    "Mabrin.Torvane.ResourceStatusDetail.Class";

}  // namespace ZkTorvane

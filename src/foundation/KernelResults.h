// The kernel's own failure codes, each named once, in value order. Every layer
// from src/foundation up answers them; no other file spells one as a number
// (tools/check-results.sh refuses a literal elsewhere).
#pragma once

#include "platform/base/Result.h"

namespace ZkTorvane {

// The two families of kernel codes: KernelResult (0x8400xxxx) and KernelResult2
// (0x8401xxxx). A constant of the wrong family does not compile.
constexpr HRESULT KernelResult(uint32_t code) {
    return (code & 0xFFFF0000u) == 0x84000000u ? static_cast<HRESULT>(code)
                                               : throw "not a KernelResult code";
}
constexpr HRESULT KernelResult2(uint32_t code) {
    return (code & 0xFFFF0000u) == 0x84010000u ? static_cast<HRESULT>(code)
                                               : throw "not a KernelResult2 code";
}

// A proxy record type outside 0 to 3.
constexpr HRESULT kProxyTypeInvalid = KernelResult(0x84000001);
// A proxy server name longer than its record field (256 characters).
constexpr HRESULT kProxyServerTooLong = KernelResult(0x84000003);
// A user name longer than its record field (256 characters), URL or proxy.
constexpr HRESULT kUrlUserTooLong = KernelResult(0x84000004);
// A password longer than its record field (256 characters), URL or proxy.
constexpr HRESULT kUrlPasswordTooLong = KernelResult(0x84000005);
// Seeding a BitTorrent task whose torrent file is gone.
constexpr HRESULT kSeedFileMissing = KernelResult(0x84000007);
// A URL path longer than its record field (1024 characters).
constexpr HRESULT kUrlPathTooLong = KernelResult(0x84000008);
// A URL host name longer than its record field (256 characters).
constexpr HRESULT kUrlHostTooLong = KernelResult(0x84000009);
// A URL schema longer than its record field.
constexpr HRESULT kUrlSchemaTooLong = KernelResult(0x8400000A);
// An engine call made while the engine library is not loaded.
constexpr HRESULT kEngineNotLoaded = KernelResult(0x8400000B);
// A setting sent before the kernel started, or to a kernel running without engine.
constexpr HRESULT kEngineNotStarted = KernelResult(0x8400000C);
// The engine refused to create the engine task asked for (seeding, pre-download).
constexpr HRESULT kEngineRefusedSeeding = KernelResult(0x8400000D);
// A setting the engine refused, or one sent while the task runs.
constexpr HRESULT kEngineRefusedSetting = KernelResult(0x8400000E);
// A text asked of a task that has no task basic.
constexpr HRESULT kTaskWithoutBasic = KernelResult(0x84000010);
// An operation the task's status does not allow.
constexpr HRESULT kNotAllowedInStatus = KernelResult(0x84000011);
// An id (CID, GCID) asked for before it has been received.
constexpr HRESULT kIdNotReceived = KernelResult(0x84000012);
// No buffer could be made for the engine's answer.
constexpr HRESULT kNoAnswerBuffer = KernelResult(0x84000013);
// The engine did not answer the request within its time-out.
constexpr HRESULT kEngineRequestTimedOut = KernelResult(0x84000015);
// The task object asked for is not loaded (or the detail has no owner task).
constexpr HRESULT kTaskObjectNotLoaded = KernelResult(0x84000017);
// The task extra asked for is not loaded.
constexpr HRESULT kExtraNotLoaded = KernelResult(0x84000018);
// The checked proxy refused the connection.
constexpr HRESULT kProxyCheckRefused = KernelResult(0x84000019);
// The checked proxy could not be reached.
constexpr HRESULT kProxyCheckUnreachable = KernelResult(0x8400001A);
// Whether the kernel is behind a NAT: the engine has not reported it yet.
constexpr HRESULT kNatStateUnknown = KernelResult(0x8400001B);
// DestroyChild: no child category at the position.
constexpr HRESULT kNoChildCategory = KernelResult(0x8400001C);
// DestroyChild: the child has children, a view that holds a task, or a task
// that names it.
constexpr HRESULT kCategoryNotEmpty = KernelResult(0x8400001D);
// A task creation before the kernel's asynchronous start-up has completed.
constexpr HRESULT kKernelNotReady = KernelResult(0x8400001F);
// An operation the task's status forbids (only the quiet statuses allow it).
constexpr HRESULT kRefusedInStatus = KernelResult(0x84000020);
// The engine's BitTorrent re-import failed with its state 1.
constexpr HRESULT kBtImportState1 = KernelResult(0x84000021);
// The engine's BitTorrent re-import failed with its state 2.
constexpr HRESULT kBtImportState2 = KernelResult(0x84000022);
// The engine's BitTorrent re-import failed with its state 3.
constexpr HRESULT kBtImportState3 = KernelResult(0x84000023);
// The engine's BitTorrent re-import failed with its state 4.
constexpr HRESULT kBtImportState4 = KernelResult(0x84000024);
// The engine's BitTorrent re-import failed with its state 6.
constexpr HRESULT kBtImportState6 = KernelResult(0x84000025);
// The BitTorrent import was cancelled.
constexpr HRESULT kImportCancelled = KernelResult(0x84000026);
// A database opened whose sealed values the key at hand does not open (another
// key, no key file, a key file that is not a key).
constexpr HRESULT kSecretKeyRefused = KernelResult(0x84000027);
// A change of the temporary flag the committed task may not make.
constexpr HRESULT kTemporaryFixed = KernelResult(0x84000028);
// The task or extra the request belongs to is gone or being destroyed.
constexpr HRESULT kEngineRequestTaskGone = KernelResult(0x84000029);
// A pre-download operation on a task that is not a pre-download task.
constexpr HRESULT kNotPreDownload = KernelResult(0x8400002A);
// A plain start of a pre-download task (it starts by its own operations).
constexpr HRESULT kPreDownloadTask = KernelResult(0x8400002B);
// A move or rename of a file that does not exist.
constexpr HRESULT kFileNotFound = KernelResult(0x8400002C);
// A move or rename onto a name that exists already (or is no path component).
constexpr HRESULT kTargetNameExists = KernelResult(0x8400002D);
// A BitTorrent file selection with no position in range.
constexpr HRESULT kEmptySelection = KernelResult(0x8400002E);
// A BitTorrent task whose seed file could not be copied or is missing.
constexpr HRESULT kSeedFileNotCopied = KernelResult(0x8400002F);
// A start of a task that already waits to start.
constexpr HRESULT kAlreadyStartWaiting = KernelResult(0x84000030);
// An operation that needs an engine task, asked of a task without one.
constexpr HRESULT kNoEngineTaskForOperation = KernelResult(0x84000031);
// Not a refusal: the engine task was created anew over an existing data file.
constexpr HRESULT kEngineTaskCreatedAnew = KernelResult(0x84000032);
// A file name change while the name is fixed, without force.
constexpr HRESULT kFileNameFixed = KernelResult(0x84000033);
// A start of a task that is complete already.
constexpr HRESULT kTaskAlreadyComplete = KernelResult(0x84000034);
// A stop while the task still starts, or a start while it stops or waits.
constexpr HRESULT kTaskStoppingOrWaiting = KernelResult(0x84000035);
// A job stopped (stop event or cancel flag) before its last item.
constexpr HRESULT kJobStoppedEarly = KernelResult(0x84000036);
// A deletion that would remove the files of a task whose data file is in use.
constexpr HRESULT kTaskDataFileInUse = KernelResult(0x84000037);
// The task database could not be opened: its folder, the file, or its key file
// (one others may read, or not a regular file).
constexpr HRESULT kTaskDatabaseNotOpened = KernelResult(0x84000038);
// The engine task could not be created.
constexpr HRESULT kEngineTaskNotCreated = KernelResult(0x84000039);
// A sub-task switch whose second file is not selected.
constexpr HRESULT kSecondFileNotSelected = KernelResult(0x8400003A);
// A sub-task switch whose second file has no valid CID.
constexpr HRESULT kSecondFileWithoutCid = KernelResult(0x8400003B);
// A sub-task switch whose first file is not in the dispatch order.
constexpr HRESULT kFirstFileNotDispatched = KernelResult(0x8400003C);
// A sub-task switch the engine ended with its state 7.
constexpr HRESULT kSubTaskSwitchState7 = KernelResult(0x8400003E);
// An engine-task operation (verification, sub-task switch) on a task without a
// running engine task.
constexpr HRESULT kVerificationWithoutEngineTask = KernelResult(0x8400003F);
// The storage folder is another kernel's: one kernel, in this process or
// another, holds its lock file.
constexpr HRESULT kStorageFolderInUse = KernelResult(0x84000041);
// The file named TaskDb.dat is not the kernel's: a link, or a database of
// another program (tables, but no version table "Module").
constexpr HRESULT kTaskDatabaseNotOurs = KernelResult(0x84000042);
// Another connection held the task database's lock past the busy time-out: the
// file is sound, the work may be tried again once the lock is gone.
constexpr HRESULT kStorageBusy = KernelResult(0x84000043);
// An enumerator asked for more elements than remain.
constexpr HRESULT kFewerElementsThanAsked = KernelResult2(0x84010001);
// An item index not below the list's count.
constexpr HRESULT kIndexOutOfRange = KernelResult2(0x84010003);
// An object offered to a source's event lists that none of them takes.
constexpr HRESULT kNoEventListTookListener = KernelResult2(0x84010004);
// A batch file operation ended by Stop (or by the kernel's shut-down).
constexpr HRESULT kBatchFileOperationStopped = KernelResult2(0x84010006);

// Win32 errors as results, which callers see beside the kernel's own codes.
// DownloadAsync while the job of an earlier magnet download still runs
// (ERROR_BUSY).
constexpr HRESULT kMagnetDownloadRunning = os::HResultFromWin32(170);
// A command whose statement met a damaged task database
// (ERROR_FILE_CORRUPT): its rows, if any, are not the file's.
constexpr HRESULT kStorageFileCorrupt = os::HResultFromWin32(1392);

}  // namespace ZkTorvane

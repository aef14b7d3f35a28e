// The ids the script binding and the command processors match by: every callback
// interface and command kind of the layers up to the families, against the id
// each is published with. A wrong one compiles and runs, and a script sink that
// answers only the published id is then never called.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/KernelAsyncRequests.h"
#include "family/bt/SwitchP2spSubTaskRequest.h"
#include "family/bt/import/BtTaskImportJob.h"
#include "family/bt/import/BtTaskImportResultJob.h"
#include "family/bt/magnet/MagnetDownloadJob.h"
#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "family/bt/torrent/SeedFileParseJob.h"
#include "family/emule/EmulePartHashCheckRequest.h"
#include "family/emule/EmuleTaskImportRequest.h"
#include "family/emule/EmuleTaskImportResultRequest.h"
#include "family/emule/ImportUserCreditRequest.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "family/p2sp/ReceiveOriginResourceSizeRequest.h"
#include "family/p2sp/ids/FileHashJob.h"
#include "family/p2sp/ids/TaskCidGcidRequest.h"
#include "family/p2sp/import/P2spTaskImportResultRequest.h"
#include "foundation/command/Command.h"
#include "storage/StorageBootCommand.h"
#include "storage/TransactionOperation.h"
#include "storage/category/CategoryLoadCommand.h"
#include "storage/task/TaskCreateCommand.h"
#include "storage/task/TaskListLoadTarget.h"
#include "storage/task/TaskSearchCommand.h"
#include "storage/task/TaskSearchLoadCommand.h"
#include "storage/task/TaskSearchRequest.h"
#include "storage/task/TaskStorageCommand.h"
#include "task/extra/DispatchStrategySupportRequest.h"
#include "task/extra/FailureDetailRequest.h"
#include "task/file/FileExistenceCheckJob.h"
#include "task/file/FileExistenceCheckerInterfaces.h"
#include "task/file/GzipDecodeOperation.h"
#include "task/fileop/CdnResourceCountRequest.h"
#include "task/fileop/PlayUrlRequest.h"
#include "task/fileop/VipResourceInfoListRequest.h"
#include "task/fileop/VipResourceInfoStatusRequest.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/request/BtTaskStartRequest.h"
#include "task/request/TaskBindRequest.h"
#include "task/request/TaskLoadOperation.h"
#include "task/request/TaskReDownloadCommand.h"
#include "task/request/TaskStartFollowUpRequest.h"
#include "task/request/TaskStartRequest.h"
#include "task/request/TaskStopRequest.h"

namespace ZkTorvane {
namespace {

// One row of a check: the id the code uses beside the text it must equal. The id is read from the
// constant while the text is typed out here, so a slip in either one shows as a difference. Never
// derive the text from the constant, or the row would compare a value with itself.
struct Case {
    // Used for the failure trace and for nothing else; it is not looked up or compared. Many
    // labels name a class while the id comes from a constant beside it, as with
    // CP2spTaskSaveCommand and P2spTaskSaveCommandKind, so search for both when a row fails.
    const char* name;
    // A copy of the constant. Interface IIDs, general command kinds and the kTypeId of a class are
    // all plain GUIDs here, so the type system does not notice a row that names the wrong kind of
    // id; the comparison with the published text has to.
    os::GUID id;
    // Thirty-six characters without braces, grouped 8-4-4-4-12, with the hex letters in upper
    // case. The comparison is between strings and so depends on case: a lower-case letter here
    // would fail the row although it stands for the same GUID.
    const char* published;
};

// Checks each row by itself and goes on after a mismatch, because EXPECT_EQ does not leave the
// loop, so one run lists all the wrong ids. For the row of ITaskStopCallback both sides must read
// {0C1642A4-6A4C-41C3-BC12-7BF5193753B5}.
void ExpectPublished(std::initializer_list<Case> cases) {
    // The rows live in a temporary array that ends with the caller's statement. They may be read
    // by reference here but must not be kept after the return.
    for (const Case& c : cases) {
        // Lasts until the end of this pass of the loop. Without it each failure would point at the
        // same comparison below and leave the reader to find the row from the GUID text.
        SCOPED_TRACE(c.name);
        // GuidToString writes braces, which the published text lacks, so they are added on the
        // right. Comparing text in place of two GUID structures makes a failure print both ids in
        // the notation they are published in, ready to search for.
        EXPECT_EQ(os::GuidToString(c.id), std::string("{") + c.published + "}");
    }
}

// The rows read kIid, the id an interface is queried by. CRequestCallback::Set shows what hangs on
// such an id: it asks the caller's object for the IID it was given and answers E_NOINTERFACE when
// the object does not know it. A new callback interface needs a row of its own, since the test
// cannot notice one that is absent.
TEST(CallbackAndKindIdsTest, CallbackInterfacesAnswerTheirPublishedIds) {
    // The order of the rows has no effect on the result. The nine from IUploadDataBytesCallback to
    // IVerifyProxyCallback are the interfaces that CRecordingRequestCallback answers, so a change
    // to that group concerns the test callback as well.
    ExpectPublished({
        {"ILoadInitiallyCallback", ILoadInitiallyCallback::kIid,
         "55986EEE-45A4-44A4-8466-1C6BE5E4E1D3"},
        {"ICategoryLoadCallback", ICategoryLoadCallback::kIid,
         "3B12B65D-FEC7-48B9-AB16-B6C4592B2DEE"},
        {"IKernelInitializeCallback", IKernelInitializeCallback::kIid,
         "1B6B4540-19BE-459A-B862-EE4A655121CE"},
        {"ISubsetFilterCallback", ISubsetFilterCallback::kIid,
         "2E152CC8-F825-44CA-B839-B643F5325AD7"},
        {"ICategoryViewSubsetFilter2Callback", ICategoryViewSubsetFilter2Callback::kIid,
         "E0854016-CC2A-4C3B-829E-680F766C841F"},
        {"IUploadDataBytesCallback", IUploadDataBytesCallback::kIid,
         "EE7B31E8-59F2-4AE2-9D25-CD2EC9E12A62"},
        {"IDownloadDataBytesCallback", IDownloadDataBytesCallback::kIid,
         "8E2C96E1-4150-467F-852D-F999300C4009"},
        {"IDefaultListenPortCallback", IDefaultListenPortCallback::kIid,
         "A222BC9A-91C4-4F83-B9CB-5AA0EFFC9ECD"},
        {"IScoreAndLevelCallback", IScoreAndLevelCallback::kIid,
         "FAE17BB9-EBAF-4884-B273-0F8D6E3FB22A"},
        {"IProcessProtectStatusCallback", IProcessProtectStatusCallback::kIid,
         "712DDDEF-1E96-4EB2-BD82-2C19A200DB55"},
        {"IProcessProtectRecordCallback", IProcessProtectRecordCallback::kIid,
         "77A65514-605A-42B8-B17A-ECFFC5107B9B"},
        {"I3rdSpeedLimitStatusCallback", I3rdSpeedLimitStatusCallback::kIid,
         "9E2C50F3-6EFC-46F3-A06D-FBDBDDE43589"},
        {"ISetDcdnQuotaCallback", ISetDcdnQuotaCallback::kIid,
         "08A41068-4628-477A-A60C-1FCE1FF9D4B0"},
        {"IVerifyProxyCallback", IVerifyProxyCallback::kIid,
         "BB5C71DE-B778-4ED5-BE18-6C2D890AA350"},
        {"IFileExistenceCheckCallback", IFileExistenceCheckCallback::kIid,
         "1663FF35-E810-4930-A9C1-7292ED359A5E"},
        {"ITaskLoadCallback", ITaskLoadCallback::kIid, "973259C1-23E6-48AA-9E2D-7EEE4B70C807"},
        {"ITaskStartCallback", ITaskStartCallback::kIid, "8B2C80D2-4F31-46F0-B02C-D4C0042D1860"},
        {"ITaskStopCallback", ITaskStopCallback::kIid, "0C1642A4-6A4C-41C3-BC12-7BF5193753B5"},
        {"IFailureErrorCodeCallback", IFailureErrorCodeCallback::kIid,
         "14C7B896-79ED-49CE-9B60-58B543CB6C43"},
        {"IPlayDispatchSupportedCallback", IPlayDispatchSupportedCallback::kIid,
         "ACD2791E-381B-497A-8C31-7092B1CE8685"},
        {"ICdnResourceCountCallback", ICdnResourceCountCallback::kIid,
         "481CDBAC-8E67-4A18-8F20-96B9DEDEB342"},
        {"IPlayUrlCallback", IPlayUrlCallback::kIid, "75213E3F-E78E-4EE5-AA54-00C2A503D4BC"},
        {"IVipResourceInfoListCallback", IVipResourceInfoListCallback::kIid,
         "710CFA5E-1191-4BDA-B106-BD6CEF43685F"},
        {"IVipResourceInfoStatusCallback", IVipResourceInfoStatusCallback::kIid,
         "8C09F787-0568-4825-87F1-27DF74F206BA"},
        {"IMagnetDownloadCallback", IMagnetDownloadCallback::kIid,
         "8778428A-697A-4246-9E21-CADE46575EF7"},
        {"ISeedFileParseCallback", ISeedFileParseCallback::kIid,
         "623D0E07-3D76-434C-87D9-FF33B61E138F"},
        {"IBtTaskImportCallback", IBtTaskImportCallback::kIid,
         "B28A90B2-1373-47E2-B52C-10ADA50F6190"},
        {"IBtTaskImportResultCallback", IBtTaskImportResultCallback::kIid,
         "793EA31E-557B-404A-A914-5110E67B4E72"},
        {"IEmuleTaskImportCallback", IEmuleTaskImportCallback::kIid,
         "59EA1D43-A664-412E-82A4-FDCBFCAC7C0B"},
        {"IEmuleTaskImportResultCallback", IEmuleTaskImportResultCallback::kIid,
         "09ED31B7-06EA-410B-9511-740E42B77D08"},
        {"IP2spTaskImportResultCallback", IP2spTaskImportResultCallback::kIid,
         "80A95EA8-B870-4C4D-BDC7-5E470E455D9B"},
        {"IImportUserCreditCallback", IImportUserCreditCallback::kIid,
         "BB087208-E98B-4637-B131-BEF0FA9BBE03"},
        {"IPartHashCheckCallback", IPartHashCheckCallback::kIid,
         "87709791-7BD3-4CF1-B7CA-388CE501FB30"},
        {"ISwitchP2spSubTaskCallback", ISwitchP2spSubTaskCallback::kIid,
         "8B2F8D0F-04C9-4D1B-B0BB-535899F0BCFE"},
        {"IReceiveOriginResourceSizeCallback", IReceiveOriginResourceSizeCallback::kIid,
         "C63F111A-86AF-41E3-B8CB-F91C419CA9B0"},
    });
}

// Covers general kinds, such as SerialCommandKind, and the ids of single command classes. The
// constants follow several patterns (a kTypeId member, a name ending in Kind, a k name ending in
// Id), so take the one the class itself answers with. The test makes no command object and cannot
// tell whether a class uses the constant listed for it.
TEST(CallbackAndKindIdsTest, CommandKindsAreTheirPublishedIds) {
    // The ids are not unique: the rows of CTaskBindRequest and CTaskStartFollowUpRequest both
    // expect EA21863B-6164-4934-A0E4-31965E0A7181. Code that finds a command by that id alone
    // cannot tell the two classes apart, and a check that all kinds differ would fail on this
    // pair.
    ExpectPublished({
        {"SerialCommandKind", SerialCommandKind, "DB65E563-FEFE-4A15-A15A-BEB3D250DD78"},
        {"SerialCommandBaseKind", SerialCommandBaseKind, "02900569-90A5-41E9-95DF-8A8EBF2C33C9"},
        {"StorageCommandKind", StorageCommandKind, "F9FD2EDE-33A6-4413-8E09-81F262184299"},
        {"FreeCommandKind", FreeCommandKind, "CCC03314-B372-4518-A9FC-D1E3C21CA4C2"},
        {"TimedCommandKind", TimedCommandKind, "148C1400-53D7-4D0B-B854-C12DFD15BED2"},
        {"EngineAsyncOperationKind", EngineAsyncOperationKind,
         "337A74B7-D855-4D89-AA2C-4AB62A03E98D"},
        {"CancellableCommandKind", CancellableCommandKind, "0933E88C-22FF-4761-82E2-AF6E5767FA8B"},
        {"TaskStorageCommandKind", TaskStorageCommandKind, "D873565B-0ACD-46E2-8560-E55C38552DCA"},
        {"BeginTransactionKind", BeginTransactionKind, "8599F358-E665-4275-9A39-38A9D30F2427"},
        {"CommitTransactionKind", CommitTransactionKind, "F1B90588-E632-4A8D-B31E-654751B28B65"},
        {"RollbackTransactionKind", RollbackTransactionKind,
         "ECF48034-A221-4769-9B71-BB9CDD44B83F"},
        {"CP2spTaskSaveCommand", P2spTaskSaveCommandKind, "B3C729E2-A0F7-4EAE-B3AF-0100BFB45701"},
        {"CBtTaskSaveCommand", BtTaskSaveCommandKind, "D6B98D30-AEDA-45BB-B51B-B9B344FDBD09"},
        {"CEmuleTaskSaveCommand", EmuleTaskSaveCommandKind, "DB5CC936-293E-4942-84DF-6A092A6B0D48"},
        {"CTaskSearchCommand", TaskSearchCommandKind, "F0BCB65B-D87A-4195-9EA4-2D6F616729EB"},
        {"CTaskSearchLoadCommand", TaskSearchLoadCommandKind,
         "038F58D1-195B-444E-BF4E-BBBE51DDC5D4"},
        {"CStorageBootCommand", CStorageBootCommand::kTypeId,
         "D3661A24-122B-42AD-A12D-40BCB22B7EE9"},
        {"CCategoryLoadCommand", CategoryLoadCommandKind, "FBEC5198-80EC-4856-B751-59FB481FA386"},
        {"CUploadDataBytesRequest", CUploadDataBytesRequest::kTypeId,
         "26F65DAB-F231-43AC-A59C-F788A8579AFB"},
        {"CDownloadDataBytesRequest", CDownloadDataBytesRequest::kTypeId,
         "4725D051-A093-4F2E-96BD-ACF041220E4E"},
        {"CDefaultListenPortRequest", CDefaultListenPortRequest::kTypeId,
         "EF658FAF-7582-4942-AFF4-2DD71D400438"},
        {"CScoreAndLevelRequest", CScoreAndLevelRequest::kTypeId,
         "C9660B36-81AF-4EBB-91EB-7F1748160FC5"},
        {"CProcessProtectStatusRequest", CProcessProtectStatusRequest::kTypeId,
         "9CE404BD-84A1-428A-A360-AF308A3A565E"},
        {"CProcessProtectRecordRequest", CProcessProtectRecordRequest::kTypeId,
         "FD256823-9C15-445A-82EB-5F24BA25DFCE"},
        {"C3rdSpeedLimitStatusRequest", C3rdSpeedLimitStatusRequest::kTypeId,
         "BE0EA9F6-74C6-4924-91AE-D4A588E48C46"},
        {"CSetDcdnQuotaRequest", CSetDcdnQuotaRequest::kTypeId,
         "7941AF02-2F82-4455-9C64-D79E0CA993B4"},
        {"CVerifyProxyRequest", CVerifyProxyRequest::kTypeId,
         "86E25626-1553-4D5E-BA31-29418B6C6D43"},
        {"CGzipDecodeOperation", GzipDecodeOperationKind, "D334605B-4459-42AC-9882-918A26AC559D"},
        {"CFileExistenceCheckJob", FileExistenceCheckJobKind,
         "77CC5FFE-8E8D-4D1B-B05F-DDB0BF19CD50"},
        {"CFileHashJob", FileHashJobKind, "97B3EB8F-D796-4C85-825F-A3EAC6575F2E"},
        {"CTaskLoadOperation", kTaskLoadOperationId, "D160D1D7-A01E-42CF-9538-D2B6B624607E"},
        {"CTaskStartRequest", kTaskStartRequestId, "61BDDD84-41B6-4955-A190-2D0E49DF2421"},
        {"CBtTaskStartRequest", kBtTaskStartRequestId, "DC49A64C-91A2-4B8A-82A1-246500CB7777"},
        {"CTaskStopRequest", kTaskStopRequestId, "9D5403F7-6F52-4F04-8A46-2DA62C652B51"},
        {"CTaskBindRequest", kTaskBindRequestId, "EA21863B-6164-4934-A0E4-31965E0A7181"},
        {"CTaskStartFollowUpRequest", kTaskStartFollowUpRequestId,
         "EA21863B-6164-4934-A0E4-31965E0A7181"},
        {"CTaskReDownloadCommand", kTaskReDownloadCommandId,
         "3146DD90-801F-4281-9833-6C6600F84B4E"},
        {"CFailureDetailRequest", kFailureDetailRequestId, "8A0A930A-8F31-4573-A0EC-AE44272B4611"},
        {"CDispatchStrategySupportRequest", kDispatchStrategySupportRequestId,
         "C9F10582-1706-46B8-B978-D7BDD22EE8DF"},
        {"CCdnResourceCountRequest", kCdnResourceCountRequestId,
         "8D419605-A9E8-4424-ABD4-F3E8AA3029EA"},
        {"CPlayUrlRequest", kPlayUrlRequestId, "000BB245-50FF-4400-9134-ABA6AB5CF392"},
        {"CVipResourceInfoListRequest", kVipResourceInfoListRequestId,
         "63A43A90-AA96-44BD-A229-2687D79C297F"},
        {"CVipResourceInfoStatusRequest", kVipResourceInfoStatusRequestId,
         "85A4FD99-0799-465D-A726-46C32D720B80"},
        {"CMagnetDownloadJob", MagnetDownloadJobKind, "6FCD06DE-6170-4167-AD1B-F6E82401B8A7"},
        {"CSwitchP2spSubTaskRequest", SwitchP2spSubTaskRequestKind,
         "31D9EE9D-DEAA-4884-9524-72152581E1E7"},
        {"CBtTaskImportJob", BtTaskImportJobKind, "2FEFC198-0BD8-4688-A0F5-F2C31F5D2B77"},
        {"CBtTaskImportResultJob", BtTaskImportResultJobKind,
         "20ADA188-4530-4055-8198-02DA79299040"},
        {"CImportUserCreditRequest", ImportUserCreditRequestKind,
         "DCC73DF4-CB41-4BB4-8470-EC19F6FC2484"},
        {"CEmuleTaskImportRequest", EmuleTaskImportRequestKind,
         "86902316-110A-401B-8209-8EBD3EC46B15"},
        {"CEmuleTaskImportResultRequest", EmuleTaskImportResultRequestKind,
         "913BBE20-6F96-49A6-B17F-C7C93FA26CEB"},
        {"CP2spTaskImportResultRequest", P2spTaskImportResultRequestKind,
         "5A89C82C-A692-4335-B671-005CCAD8D3DC"},
        {"CReceiveOriginResourceSizeRequest", ReceiveOriginResourceSizeRequestKind,
         "4CB10958-30BE-4EB3-A312-BA3A5F1B15C6"},
        {"CTaskCidGcidOperation", TaskCidGcidRequestKind, "F4E2E6A5-CCDB-41FE-A713-6FE5C2E97F21"},
        {"CSeedFileParseJob", SeedFileParseJobKind, "439D2DDC-91B2-4910-B3FA-BEC1B5EE3183"},
        {"CEmulePartHashCheckRequest", kEmulePartHashCheckRequestId,
         "1C0AF48B-8C35-45EB-845F-B8ADF9C03C60"},
    });
}

}  // namespace
}  // namespace ZkTorvane

// The kernel object's twelve faces as a client meets them: one identity, and
// every slot, called with null and zero arguments, answering something other
// than "not implemented" but the reserved ones, which answer their fixed codes.
#include "kernel/TorvaneInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kernel/torvane/WholeKernelTestSupport.h"
#include "storage/StorageTransaction.h"
#include "task/services/CommandExecutorHost.h"

namespace ZkTorvane {
namespace {

// The kernel's faces, as a client holds them.
struct Faces {
    // Twelve plain pointers that take no reference of their own. They are good only while
    // something else, here the fixture's m_kernel, keeps the kernel alive, and copying or dropping
    // a Faces changes no reference count.
    ITorvane* t1;
    ITorvane2* t2;
    // Two of the reserved slots sit on this face and answer E_NOINTERFACE, unlike those on t1 and
    // t6. The table in kReserved keeps the code for each slot, not for each face.
    ITorvane3* t3;
    ITorvane4* t4;
    ITorvane5* t5;
    // Besides its own slots, four of them reserved, this face is the one asked for the foreign ids
    // in EveryFaceIsTheOneObject.
    ITorvane6* t6;
    ITorvane7* t7;
    ITorvane8* t8;
    ITorvane9* t9;
    ITorvane10* t10;
    ITorvane11* t11;
    ITorvane12* t12;
};

// One row of the call table. A row holds no kernel: the faces are handed in when it is called, so
// the table can be built before, or without, any particular kernel.
struct Slot {
    // Serves two ends: it labels a failure in the test's trace, and it is the key looked up in
    // kReserved. The key does not say which face the slot is on, so a reserved slot's name has to
    // be unique across all twelve interfaces.
    const char* name;
    // Makes the one call through the right face and hands back the raw HRESULT. The lambdas
    // capture nothing, and the null and zero arguments are written into each of them, so a slot
    // whose signature changes stops this table from compiling instead of being skipped.
    std::function<HRESULT(const Faces&)> call;
};

// Every slot in the order of its interface. Uninitialize comes last: the
// kernel stays up for the others.
std::vector<Slot> AllSlots() {
    // clang-format off
    return {
        {"InitializeInitially", [](const Faces& f) { return f.t1->InitializeInitially(nullptr); }},
        {"InitializeAsync", [](const Faces& f) { return f.t1->InitializeAsync(0, nullptr, 0); }},
        {"GetInitializationInfo", [](const Faces& f) { return f.t1->GetInitializationInfo(nullptr); }},
        {"GetStoragePath", [](const Faces& f) { return f.t1->GetStoragePath(nullptr); }},
        {"IsBusy", [](const Faces& f) { return f.t1->IsBusy(); }},
        {"StartDownloadProcess", [](const Faces& f) { return f.t1->StartDownloadProcess(); }},
        {"AttachEvent", [](const Faces& f) { return f.t1->AttachEvent(nullptr); }},
        {"DetachEvent", [](const Faces& f) { return f.t1->DetachEvent(nullptr); }},
        {"GetP2spDownloadHelper", [](const Faces& f) { return f.t1->GetP2spDownloadHelper(nullptr); }},
        {"GetBtDownloadHelper", [](const Faces& f) { return f.t1->GetBtDownloadHelper(nullptr); }},
        {"GetEmuleDownloadHelper", [](const Faces& f) { return f.t1->GetEmuleDownloadHelper(nullptr); }},
        {"GetTaskMgr", [](const Faces& f) { return f.t1->GetTaskMgr(nullptr); }},
        {"GetCategoryMgr", [](const Faces& f) { return f.t1->GetCategoryMgr(nullptr); }},
        {"SetProductVersion", [](const Faces& f) { return f.t1->SetProductVersion(nullptr); }},
        {"GetProductVersion", [](const Faces& f) { return f.t1->GetProductVersion(nullptr); }},
        {"SetProductFlag", [](const Faces& f) { return f.t1->SetProductFlag(0); }},
        {"GetProductFlag", [](const Faces& f) { return f.t1->GetProductFlag(nullptr); }},
        {"SetPartnerId", [](const Faces& f) { return f.t1->SetPartnerId(nullptr); }},
        {"GetPartnerId", [](const Faces& f) { return f.t1->GetPartnerId(nullptr); }},
        {"SetListenPort", [](const Faces& f) { return f.t1->SetListenPort(0, 0); }},
        {"GetListenPort", [](const Faces& f) { return f.t1->GetListenPort(nullptr, nullptr); }},
        {"RequestDefaultListenPortAsync", [](const Faces& f) { return f.t1->RequestDefaultListenPortAsync(nullptr, 0); }},
        {"GetDefaultListenPort", [](const Faces& f) { return f.t1->GetDefaultListenPort(nullptr, nullptr); }},
        {"EnableDht", [](const Faces& f) { return f.t1->EnableDht(false); }},
        {"IsDhtEnabled", [](const Faces& f) { return f.t1->IsDhtEnabled(); }},
        {"GetDhtStatus", [](const Faces& f) { return f.t1->GetDhtStatus(nullptr); }},
        {"EnableUpnp", [](const Faces& f) { return f.t1->EnableUpnp(false); }},
        {"IsUpnpEnabled", [](const Faces& f) { return f.t1->IsUpnpEnabled(); }},
        {"GetUpnpStatus", [](const Faces& f) { return f.t1->GetUpnpStatus(nullptr); }},
        {"CreateProxyInfoSetting", [](const Faces& f) { return f.t1->CreateProxyInfoSetting(nullptr); }},
        {"SetHubProxy", [](const Faces& f) { return f.t1->SetHubProxy(nullptr); }},
        {"GetHubProxy", [](const Faces& f) { return f.t1->GetHubProxy(nullptr); }},
        {"ReadIeProxy", [](const Faces& f) { return f.t1->ReadIeProxy(nullptr, nullptr, nullptr); }},
        {"CreateProxyVerifier", [](const Faces& f) { return f.t1->CreateProxyVerifier(nullptr, nullptr); }},
        {"SetCurrentLanguage", [](const Faces& f) { return f.t1->SetCurrentLanguage(nullptr); }},
        {"GetCurrentLanguage", [](const Faces& f) { return f.t1->GetCurrentLanguage(nullptr); }},
        {"SetSpeedLimitMode", [](const Faces& f) { return f.t1->SetSpeedLimitMode(0); }},
        {"GetSpeedLimitMode", [](const Faces& f) { return f.t1->GetSpeedLimitMode(nullptr); }},
        {"SetDownloadSpeedLimit", [](const Faces& f) { return f.t1->SetDownloadSpeedLimit(0); }},
        {"GetDownloadSpeedLimit", [](const Faces& f) { return f.t1->GetDownloadSpeedLimit(nullptr); }},
        {"SetUploadSpeedLimit", [](const Faces& f) { return f.t1->SetUploadSpeedLimit(0); }},
        {"GetUploadSpeedLimit", [](const Faces& f) { return f.t1->GetUploadSpeedLimit(nullptr); }},
        {"SetFileSystemBufferSize", [](const Faces& f) { return f.t1->SetFileSystemBufferSize(0); }},
        {"GetFileSystemBufferSize", [](const Faces& f) { return f.t1->GetFileSystemBufferSize(nullptr); }},
        {"SetFileSystemFlushBufferSize", [](const Faces& f) { return f.t1->SetFileSystemFlushBufferSize(0); }},
        {"GetFileSystemFlushBufferSize", [](const Faces& f) { return f.t1->GetFileSystemFlushBufferSize(nullptr); }},
        {"SetHalfOpenConnectionLimit", [](const Faces& f) { return f.t1->SetHalfOpenConnectionLimit(0); }},
        {"GetHalfOpenConnectionLimit", [](const Faces& f) { return f.t1->GetHalfOpenConnectionLimit(nullptr); }},
        {"SetConnectionLimit", [](const Faces& f) { return f.t1->SetConnectionLimit(0); }},
        {"GetConnectionLimit", [](const Faces& f) { return f.t1->GetConnectionLimit(nullptr); }},
        {"Reserved52", [](const Faces& f) { return f.t1->Reserved52(0, 0); }},
        {"GetUserInfo", [](const Faces& f) { return f.t1->GetUserInfo(nullptr, nullptr); }},
        {"GetPeerId", [](const Faces& f) { return f.t1->GetPeerId(nullptr); }},
        {"GetGlobalDownloadSpeed", [](const Faces& f) { return f.t1->GetGlobalDownloadSpeed(0, nullptr); }},
        {"GetGlobalUploadSpeed", [](const Faces& f) { return f.t1->GetGlobalUploadSpeed(0, nullptr); }},
        {"IsNated", [](const Faces& f) { return f.t1->IsNated(); }},
        {"GetNetworkQuality", [](const Faces& f) { return f.t1->GetNetworkQuality(nullptr); }},
        {"SetStartedTaskLimit", [](const Faces& f) { return f.t1->SetStartedTaskLimit(0); }},
        {"GetStartedTaskLimit", [](const Faces& f) { return f.t1->GetStartedTaskLimit(nullptr); }},
        {"SetStartedTaskSmartMoveTimeout", [](const Faces& f) { return f.t1->SetStartedTaskSmartMoveTimeout(0); }},
        {"GetStartedTaskSmartMoveTimeout", [](const Faces& f) { return f.t1->GetStartedTaskSmartMoveTimeout(nullptr); }},
        {"EnableCommonP2sChannel", [](const Faces& f) { return f.t1->EnableCommonP2sChannel(false); }},
        {"IsCommonP2sChannelEnabled", [](const Faces& f) { return f.t1->IsCommonP2sChannelEnabled(); }},
        {"EnableCommonP2pChannel", [](const Faces& f) { return f.t1->EnableCommonP2pChannel(false); }},
        {"IsCommonP2pChannelEnabled", [](const Faces& f) { return f.t1->IsCommonP2pChannelEnabled(); }},
        {"RequestCommonP2pChannelCreditAsync", [](const Faces& f) { return f.t1->RequestCommonP2pChannelCreditAsync(nullptr, 0); }},
        {"GetCommonP2pChannelCredit", [](const Faces& f) { return f.t1->GetCommonP2pChannelCredit(nullptr, nullptr, nullptr); }},
        {"ReleaseBatchCallbackTracker", [](const Faces& f) { return f.t1->ReleaseBatchCallbackTracker(nullptr); }},
        {"CreateBatchCallbackTracker", [](const Faces& f) { return f.t1->CreateBatchCallbackTracker(nullptr); }},
        {"GetTaskTypeFromUrl", [](const Faces& f) { return f.t1->GetTaskTypeFromUrl(nullptr, nullptr); }},
        {"GetTaskTypeFromImportingFile", [](const Faces& f) { return f.t1->GetTaskTypeFromImportingFile(nullptr, nullptr); }},
        {"IsValdrunPrivateUrl", [](const Faces& f) { return f.t1->IsValdrunPrivateUrl(nullptr); }},
        {"ParseValdrunPrivateUrl", [](const Faces& f) { return f.t1->ParseValdrunPrivateUrl(nullptr, nullptr); }},
        {"MakeValdrunPrivateUrl", [](const Faces& f) { return f.t1->MakeValdrunPrivateUrl(nullptr, nullptr); }},
        {"CreateStorageTransaction", [](const Faces& f) { return f.t1->CreateStorageTransaction(nullptr); }},
        {"StartBatchOperationJournal", [](const Faces& f) { return f.t1->StartBatchOperationJournal(); }},
        {"IsBatchOperationJournalStarted", [](const Faces& f) { return f.t1->IsBatchOperationJournalStarted(); }},
        {"EndBatchOperationJournal", [](const Faces& f) { return f.t1->EndBatchOperationJournal(); }},
        {"CreateFileExistenceChecker", [](const Faces& f) { return f.t1->CreateFileExistenceChecker(nullptr, 0, nullptr, nullptr); }},
        {"GetDownloadBandwidth", [](const Faces& f) { return f.t1->GetDownloadBandwidth(nullptr); }},
        {"GetUploadBandwidth", [](const Faces& f) { return f.t1->GetUploadBandwidth(nullptr); }},
        {"SaveFileInfoToCidStore", [](const Faces& f) { return f.t1->SaveFileInfoToCidStore(nullptr, 0, nullptr, nullptr, 0); }},
        {"Reserved84", [](const Faces& f) { return f.t1->Reserved84(0, 0); }},
        {"Reserved85", [](const Faces& f) { return f.t1->Reserved85(0); }},
        {"SetEngineOptionMask", [](const Faces& f) { return f.t1->SetEngineOptionMask(0, false); }},

        {"DeleteFileInfoFromCidStoreByCid", [](const Faces& f) { return f.t2->DeleteFileInfoFromCidStoreByCid(nullptr); }},
        {"DeleteFileInfoFromCidStoreByGcid", [](const Faces& f) { return f.t2->DeleteFileInfoFromCidStoreByGcid(nullptr); }},
        {"DeleteFileInfoFromCidStoreByPath", [](const Faces& f) { return f.t2->DeleteFileInfoFromCidStoreByPath(nullptr); }},
        {"RequestUploadDataBytesAsync", [](const Faces& f) { return f.t2->RequestUploadDataBytesAsync(0, nullptr, 0); }},
        {"GetUploadDataBytes", [](const Faces& f) { return f.t2->GetUploadDataBytes(nullptr); }},
        {"ClearUploadDataBytes", [](const Faces& f) { return f.t2->ClearUploadDataBytes(); }},
        {"SetJumpKey", [](const Faces& f) { return f.t2->SetJumpKey(nullptr); }},
        {"GetJumpKey", [](const Faces& f) { return f.t2->GetJumpKey(nullptr); }},

        {"RequestDownloadDataBytesAsync", [](const Faces& f) { return f.t3->RequestDownloadDataBytesAsync(0, nullptr, 0); }},
        {"GetDownloadDataBytes", [](const Faces& f) { return f.t3->GetDownloadDataBytes(nullptr); }},
        {"ForbidPipe", [](const Faces& f) { return f.t3->ForbidPipe(0, 0, false); }},
        {"IsPipeForbidden", [](const Faces& f) { return f.t3->IsPipeForbidden(0, 0); }},
        {"Reserved5", [](const Faces& f) { return f.t3->Reserved5(0, 0, 0); }},
        {"Reserved6", [](const Faces& f) { return f.t3->Reserved6(0, 0); }},
        {"GetTotalDataFlowRate", [](const Faces& f) { return f.t3->GetTotalDataFlowRate(nullptr, nullptr, nullptr, nullptr); }},

        {"SetTemporarySpeedLimitMode", [](const Faces& f) { return f.t4->SetTemporarySpeedLimitMode(0, 0, 0, nullptr); }},
        {"CancelTemporarySpeedLimitMode", [](const Faces& f) { return f.t4->CancelTemporarySpeedLimitMode(0); }},
        {"GetEpProcessId", [](const Faces& f) { return f.t4->GetEpProcessId(nullptr); }},

        {"CreateBatchFileAsyncOperator", [](const Faces& f) { return f.t5->CreateBatchFileAsyncOperator(0, nullptr); }},
        {"SetStartedTaskLimitEx", [](const Faces& f) { return f.t5->SetStartedTaskLimitEx(0, 0); }},
        {"GetStartedTaskLimitEx", [](const Faces& f) { return f.t5->GetStartedTaskLimitEx(nullptr, 0); }},
        {"SetStartedTaskSmartMoveTimeoutEx", [](const Faces& f) { return f.t5->SetStartedTaskSmartMoveTimeoutEx(0, 0); }},
        {"GetStartedTaskSmartMoveTimeoutEx", [](const Faces& f) { return f.t5->GetStartedTaskSmartMoveTimeoutEx(nullptr, 0); }},
        {"GetBandwidth", [](const Faces& f) { return f.t5->GetBandwidth(0, nullptr, nullptr); }},
        {"GetTaskTotalDownloadFlowRateInfo", [](const Faces& f) { return f.t5->GetTaskTotalDownloadFlowRateInfo(0, nullptr, nullptr); }},
        {"GetTaskTotalUploadFlowRateInfo", [](const Faces& f) { return f.t5->GetTaskTotalUploadFlowRateInfo(0, nullptr, nullptr); }},

        {"SetApplicationSpeedLimit", [](const Faces& f) { return f.t6->SetApplicationSpeedLimit(0, 0, 0, false, 0, nullptr); }},
        {"GetCurrentApplicationSpeedLimit", [](const Faces& f) { return f.t6->GetCurrentApplicationSpeedLimit(nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"GetCriticalApplicationSpeedLimit", [](const Faces& f) { return f.t6->GetCriticalApplicationSpeedLimit(nullptr, nullptr, nullptr); }},
        {"QueryApplicationSpeedLimit", [](const Faces& f) { return f.t6->QueryApplicationSpeedLimit(0, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"CancelApplicationSpeedLimit", [](const Faces& f) { return f.t6->CancelApplicationSpeedLimit(0); }},
        {"AddSpeedProtectProcess", [](const Faces& f) { return f.t6->AddSpeedProtectProcess(nullptr, 0); }},
        {"RemoveSpeedProtectProcess", [](const Faces& f) { return f.t6->RemoveSpeedProtectProcess(nullptr, 0); }},
        {"Reserved8", [](const Faces& f) { return f.t6->Reserved8(0, 0); }},
        {"Reserved9", [](const Faces& f) { return f.t6->Reserved9(0); }},
        {"SetLanUserCount", [](const Faces& f) { return f.t6->SetLanUserCount(0); }},
        {"Reserved11", [](const Faces& f) { return f.t6->Reserved11(0); }},
        {"SetDcdnQuota", [](const Faces& f) { return f.t6->SetDcdnQuota(nullptr, 0, 0); }},
        {"Reserved13", [](const Faces& f) { return f.t6->Reserved13(0, 0, 0); }},
        {"AddDcdnTask", [](const Faces& f) { return f.t6->AddDcdnTask(nullptr, nullptr, 0, 0, nullptr, 0, nullptr, 0); }},
        {"DeleteDcdnTask", [](const Faces& f) { return f.t6->DeleteDcdnTask(nullptr); }},

        {"GetSpeedLimitStatusInfo", [](const Faces& f) { return f.t7->GetSpeedLimitStatusInfo(nullptr, nullptr); }},
        {"GetFlowRateForTime", [](const Faces& f) { return f.t7->GetFlowRateForTime(0, 0, 0, nullptr, nullptr); }},

        {"GetUrlFeature", [](const Faces& f) { return f.t8->GetUrlFeature(nullptr, 0, nullptr); }},
        {"ParseValdrunPrivateUrlEx", [](const Faces& f) { return f.t8->ParseValdrunPrivateUrlEx(nullptr, nullptr, nullptr); }},

        {"DisableAccelerateForInvalidOrigin", [](const Faces& f) { return f.t9->DisableAccelerateForInvalidOrigin(false); }},
        {"IsAccelerateForInvalidOriginDisabled", [](const Faces& f) { return f.t9->IsAccelerateForInvalidOriginDisabled(); }},

        {"SetUserInfo", [](const Faces& f) { return f.t10->SetUserInfo(nullptr, nullptr, nullptr); }},
        {"OnLogin", [](const Faces& f) { return f.t10->OnLogin(0); }},

        {"EnableProcessProtect", [](const Faces& f) { return f.t11->EnableProcessProtect(0, false); }},
        {"RequestProcessProtectStatusAsync", [](const Faces& f) { return f.t11->RequestProcessProtectStatusAsync(nullptr, 0); }},
        {"GetProtectedProcessCount", [](const Faces& f) { return f.t11->GetProtectedProcessCount(nullptr); }},
        {"GetProtectedProcessStatus", [](const Faces& f) { return f.t11->GetProtectedProcessStatus(0, nullptr, nullptr); }},
        {"RequestProcessProtectRecordAsync", [](const Faces& f) { return f.t11->RequestProcessProtectRecordAsync(nullptr, 0); }},
        {"GetProtectProcessRecordCount", [](const Faces& f) { return f.t11->GetProtectProcessRecordCount(nullptr); }},
        {"GetProtectProcessRecord", [](const Faces& f) { return f.t11->GetProtectProcessRecord(0, nullptr, nullptr, nullptr, nullptr); }},
        {"SetDcdnQuotaAsync", [](const Faces& f) { return f.t11->SetDcdnQuotaAsync(nullptr, 0, 0, nullptr, 0); }},
        {"EnableDcdn", [](const Faces& f) { return f.t11->EnableDcdn(0); }},
        {"IsDcdnEnabled", [](const Faces& f) { return f.t11->IsDcdnEnabled(); }},
        {"EnableQueryDcdnResource", [](const Faces& f) { return f.t11->EnableQueryDcdnResource(0); }},
        {"IsQueryDcdnResourceEnabled", [](const Faces& f) { return f.t11->IsQueryDcdnResourceEnabled(); }},

        {"Request3rdSpeedLimitStatusAsync", [](const Faces& f) { return f.t12->Request3rdSpeedLimitStatusAsync(nullptr, 0); }},
        {"Get3rdSpeedLimitStatus", [](const Faces& f) { return f.t12->Get3rdSpeedLimitStatus(nullptr, nullptr, nullptr); }},
        {"RequestLocalPeerInfoAsync", [](const Faces& f) { return f.t12->RequestLocalPeerInfoAsync(nullptr, 0); }},
        {"GetLocalPeerInfo", [](const Faces& f) { return f.t12->GetLocalPeerInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},

        {"Uninitialize", [](const Faces& f) { return f.t1->Uninitialize(); }},
    };
    // clang-format on
}

// The reserved slots and their fixed answers.
struct Reserved {
    // Must match the name in AllSlots letter for letter. A misspelt entry matches no row, which
    // leaves the count at the end of EverySlotAnswersButTheReservedOnes one short and fails the
    // test.
    const char* name;
    // The exact code expected, not merely success or failure. Five of the nine answer E_NOTIMPL,
    // two S_OK and two E_NOINTERFACE, so a reserved slot can't be told by its answer alone and has
    // to be listed here.
    HRESULT result;
} const kReserved[] = {
    {"Reserved52", E_NOTIMPL},    {"Reserved84", S_OK},         {"Reserved85", S_OK},
    {"Reserved5", E_NOINTERFACE}, {"Reserved6", E_NOINTERFACE}, {"Reserved8", E_NOTIMPL},
    {"Reserved9", E_NOTIMPL},     {"Reserved11", E_NOTIMPL},    {"Reserved13", E_NOTIMPL},
};

// Both tests take their kernel from m_kernel, which comes from the base fixture. This class adds
// only the step from that one object to its twelve interface pointers.
class KernelInterfacesTest : public testing::WholeKernelTest {
protected:
    // The same pointer is given twelve times, and each copy is converted to the interface type of
    // its field. With several base classes that conversion may shift the address, so the twelve
    // results need not be equal as numbers although they belong to one object. The compiler also
    // checks here that CTorvane really derives from each interface, without ambiguity.
    Faces FacesOf(CTorvane* k) { return {k, k, k, k, k, k, k, k, k, k, k, k}; }
};

// Checks the COM identity rules by asking each of the twelve faces for each of thirteen ids, 156
// queries in all, and comparing the addresses that come back with those the compiler's own
// conversions give. Ids that are not the kernel's faces are then tried and must be refused.
TEST_F(KernelInterfacesTest, EveryFaceIsTheOneObject) {
    // Borrowed from m_kernel, which goes on holding the object through the whole test. The queries
    // below take references and give them back, so the count should end where it began.
    CTorvane* kernel = m_kernel.Get();
    const Faces f = FacesOf(kernel);
    struct Case {
        os::IID iid;
        // Turning an interface pointer into void* keeps the address of that very face, which is
        // what QueryInterface writes through its void** argument. Filling this from the kernel
        // pointer itself would give the address of the whole object, which may differ from that of
        // a face.
        void* face;
    } cases[] = {
        {ITorvane::kIid, f.t1},
        {ITorvane2::kIid, f.t2},
        {ITorvane3::kIid, f.t3},
        {ITorvane4::kIid, f.t4},
        {ITorvane5::kIid, f.t5},
        {ITorvane6::kIid, f.t6},
        {ITorvane7::kIid, f.t7},
        {ITorvane8::kIid, f.t8},
        {ITorvane9::kIid, f.t9},
        {ITorvane10::kIid, f.t10},
        {ITorvane11::kIid, f.t11},
        {ITorvane12::kIid, f.t12},
        // IUnknown answers the first face.
        {os::IUnknown::kIid, f.t1},
    };
    // Asked through any face, each id answers the same face of the one object.
    os::IUnknown* const sources[] = {f.t1, f.t2, f.t3, f.t4,  f.t5,  f.t6,
                                     f.t7, f.t8, f.t9, f.t10, f.t11, f.t12};
    // Each source is seen as a plain IUnknown, so the call goes through that face's own table of
    // methods. A face whose QueryInterface behaved differently from the others would show up here
    // even if asking through t1 worked.
    for (os::IUnknown* source : sources) {
        // The last case asks for IUnknown and expects t1 whichever face is asked: from t9, say,
        // the answer is still the address of t1. COM clients compare IUnknown pointers to tell
        // whether two interfaces belong to one object, so this answer must not depend on the
        // source.
        for (const Case& c : cases) {
            void* face = nullptr;
            // ASSERT rather than EXPECT, because a failed query leaves no usable pointer: going on
            // would call Release through null a few lines further down. A failure here leaves the
            // test at once.
            ASSERT_EQ(source->QueryInterface(c.iid, &face), S_OK);
            EXPECT_EQ(face, c.face);
            // A successful QueryInterface adds a reference that the caller owes back, so each of
            // the 156 queries is paired with one Release. The cast from void* relies on the COM
            // layout, in which every interface begins with the methods of IUnknown. A failed
            // address check above does not skip this, since EXPECT lets the loop go on.
            static_cast<os::IUnknown*>(face)->Release();
        }
    }
    // Faces of other objects, and the kernel's internal ones, are no faces of it.
    const os::IID others[] = {kTaskMgrIid, kCategoryMgrIid, IStorageTransaction::kIid,
                              ICommandExecutorHost::kIid,
                              os::MakeGuid("4D31D9F4-C21B-4EF2-B97B-ED863642E2DB")};
    // These five ids are asked through t6 alone, since the loops above have already gone through
    // every face.
    for (const os::IID& iid : others) {
        // Starts as a non-null pointer on purpose. Had it begun as null, the check below would
        // pass even if QueryInterface never touched the output.
        void* face = this;
        EXPECT_EQ(f.t6->QueryInterface(iid, &face), E_NOINTERFACE);
        // COM requires the output to be cleared when an interface is refused, so that a caller who
        // looks only at the pointer doesn't use a stale one. There is no Release here, as a
        // refused query adds no reference.
        EXPECT_EQ(face, nullptr);
    }
}

// Runs the whole table against one kernel, in table order, so what one call sets is there for the
// calls after it: EnableDht(false), for instance, comes before IsDhtEnabled. Each result is then
// judged by whether the slot's name is listed in kReserved.
TEST_F(KernelInterfacesTest, EverySlotAnswersButTheReservedOnes) {
    const Faces faces = FacesOf(m_kernel.Get());
    // Counts the rows of AllSlots that found an entry in kReserved, to be compared with the size
    // of that table once the loop is done.
    size_t reservedSeen = 0;
    for (const Slot& slot : AllSlots()) {
        // Adds the slot's name to any failure reported in this pass. Without it a failure would
        // show only the two codes, with no hint which of the many rows gave them.
        SCOPED_TRACE(slot.name);
        // Returning at all is part of the check: a slot that dereferenced its null argument would
        // bring down the test program here.
        const HRESULT hr = slot.call(faces);
        // The name is wrapped in std::string so that the text is compared. Two const char pointers
        // would be compared by address, and equal literals in the two tables need not share one.
        const auto reserved =
            std::find_if(std::begin(kReserved), std::end(kReserved),
                         [&](const Reserved& r) { return std::string(r.name) == slot.name; });
        // Reserved52, for example, is found with E_NOTIMPL and must answer just that, whereas
        // GetPeerId is not found and falls to the other branch, where the same answer would be a
        // failure.
        if (reserved != std::end(kReserved)) {
            ++reservedSeen;
            EXPECT_EQ(hr, reserved->result);
        } else {
            // A weak check by design: a slot may refuse its null or zero argument with another
            // error code, or succeed, and both pass. It shows that the slot has a body, not that
            // its result is right.
            EXPECT_NE(hr, E_NOTIMPL);
        }
    }
    // Guards the table of reserved slots against going stale. If a reserved row were removed from
    // AllSlots or renamed there, only eight of the nine entries would be seen, and nothing inside
    // the loop would have noticed.
    EXPECT_EQ(reservedSeen, std::size(kReserved));
    // The pointers in faces hold no reference, so nothing may be called through them once the
    // fixture's hold is dropped. This therefore has to stay the last statement.
    m_kernel = nullptr;  // uninitialised by its own slot
}

}  // namespace
}  // namespace ZkTorvane

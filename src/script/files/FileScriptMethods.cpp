/*
 * Exposes a file existence checker and a storage transaction to Lua through two method tables. An
 * entry checks argument 1 against its class, which raises a script error for a value of another
 * class, then takes the interface out of the userdata and pushes no values when none is left
 * there. Otherwise it calls the interface and hands its result code to the script instead of
 * raising it.
 */
#include "script/files/FileScriptMethods.h"

#include "platform/com/Com.h"
#include "script/files/FileCallSinks.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "storage/StorageTransaction.h"
#include "task/file/FileExistenceCheckerInterfaces.h"
#include "task/file/FileInfoInterfaces.h"

namespace ZkTorvane {

namespace {

constexpr auto kPlain = ScriptForm::Plain;

// FileExistenceChecker.

IFileExistenceChecker* CheckChecker(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, kFileExistenceCheckerScriptClassName);
    return static_cast<IFileExistenceChecker*>(PlainObjectOf(*static_cast<void**>(value)));
}

int CheckAsync(lua_State* L) {
    IFileExistenceChecker* checker = CheckChecker(L);
    if (!checker) return 0;
    // The script's function is argument 2 and its cookie follows, so checker:CheckAsync(f, 8)
    // calls f with 8 last. The lambda captures locals by reference and must not outlive this call.
    return CallScriptAsync<CFileExistenceCheckCallSink>(
        L, 2, [&](os::IUnknown* callback, uint32_t cookie) {
            return checker->CheckAsync(callback, cookie);
        });
}

int CancelCheck(lua_State* L) {
    IFileExistenceChecker* checker = CheckChecker(L);
    if (!checker) return 0;
    PushResultCode(L, checker->Cancel());
    return 1;
}

int GetExistingFileList(lua_State* L) {
    IFileExistenceChecker* checker = CheckChecker(L);
    if (!checker) return 0;
    os::ComPtr<IFileInfoList> list;
    // When the call fails the list stays empty and the code is pushed alone, as with E_PENDING.
    const HRESULT hr = checker->GetExistingFileList(list.Put());
    return PushCodeAndObject<kPlain>(L, hr, list.Get(), kFileInfoListScriptClassName);
}

// StorageTransaction: each call holds the transaction, so a call that ends
// the script's last reference from inside it leaves it whole.
template <auto Method>
int TransactionCall(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, kStorageTransactionScriptClassName);
    os::ComPtr<IStorageTransaction> transaction(
        static_cast<IStorageTransaction*>(PlainObjectOf(*static_cast<void**>(value))));
    if (!transaction) return 0;
    // The code is the whole answer, even for IsBegun: 0 once begun and 1 before that.
    PushResultCode(L, (transaction.Get()->*Method)());
    return 1;
}

}  // namespace

const ZKLRT_Method kFileExistenceCheckerScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"CheckAsync", CheckAsync, 0},
    {"Cancel", CancelCheck, 0},
    {"GetExistingFileList", GetExistingFileList, 0},
    {nullptr, nullptr, 0},
};

// The header declares the tables without a size, so the row of nulls has to stay last to mark the
// end.
const ZKLRT_Method kStorageTransactionScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"Begin", TransactionCall<&IStorageTransaction::Begin>, 0},
    {"IsBegun", TransactionCall<&IStorageTransaction::IsBegun>, 0},
    {"Commit", TransactionCall<&IStorageTransaction::Commit>, 0},
    {"Rollback", TransactionCall<&IStorageTransaction::Rollback>, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane

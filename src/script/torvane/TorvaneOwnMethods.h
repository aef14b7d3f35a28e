// The global object's methods whose shape is their own (the shared shapes are
// TorvaneMethodShapes.h), entered in kTorvaneScriptMethods. Each takes
// argument 1 as the global object and answers E_FAIL alone without a kernel.
// Interface thread.
#pragma once

#include <lua.hpp>

namespace ZkTorvane::torvane_methods {

// Proxies.
int SetHubProxy(lua_State* L);
int ReadIeProxy(lua_State* L);
int CreateProxyVerifier(lua_State* L);

// Settings and queries.
int SetListenPort(lua_State* L);
int GetPeerId(lua_State* L);
int SetStartedTaskLimit(lua_State* L);
int GetStartedTaskLimit(lua_State* L);
int SetStartedTaskSmartMoveTimeout(lua_State* L);
int GetStartedTaskSmartMoveTimeout(lua_State* L);
int IsValdrunPrivateUrl(lua_State* L);
int ForbidPipe(lua_State* L);
int CreateBatchFileAsyncOperator(lua_State* L);
int SetApplicationSpeedLimit(lua_State* L);
int GetFlowRateForTime(lua_State* L);
int GetUrlFeature(lua_State* L);
int IsAccelerateForInvalidOriginDisabled(lua_State* L);
int EnableProcessProtect(lua_State* L);
int GetProtectedProcessStatus(lua_State* L);
int GetLocalPeerInfo(lua_State* L);

// SetUserInfo(name, id, password): the name and the id arrive enciphered.
int SetUserInfo(lua_State* L);

// Content ids as text, and the lists beside them.
int CreateFileExistenceChecker(lua_State* L);
int SaveFileInfoToCidStore(lua_State* L);
int DeleteFileInfoFromCidStoreByCid(lua_State* L);
int DeleteFileInfoFromCidStoreByGcid(lua_State* L);
int AddDcdnTask(lua_State* L);
int DeleteDcdnTask(lua_State* L);

// The requests: each "Complete" pushes (global object, code, cookie).
int RequestDefaultListenPortAsync(lua_State* L);
int RequestCommonP2pChannelCreditAsync(lua_State* L);
int RequestUploadDataBytesAsync(lua_State* L);
int RequestDownloadDataBytesAsync(lua_State* L);
int SetDcdnQuotaAsync(lua_State* L);
int RequestProcessProtectStatusAsync(lua_State* L);
int RequestProcessProtectRecordAsync(lua_State* L);
int Request3rdSpeedLimitStatusAsync(lua_State* L);
int RequestLocalPeerInfoAsync(lua_State* L);

}  // namespace ZkTorvane::torvane_methods

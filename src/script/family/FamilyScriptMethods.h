// The method tables of the family classes: the BitTorrent task, extra, status
// detail and file, the torrent parser with its information, file list and
// files, the magnet downloader and the BitTorrent importer; the eD2k task,
// extra, status detail, link information and importer; the P2SP extra,
// importer and URL information; and the three download helpers. Each method
// forwards to one operation and pushes its result code first, then its out
// values; a derived class's table holds its own methods, its parent's serve
// the rest. Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kBtTaskScriptMethods[];
extern const ZKLRT_Method kBtTaskExtraScriptMethods[];
extern const ZKLRT_Method kBtTaskStatusDetailScriptMethods[];
extern const ZKLRT_Method kBtFileScriptMethods[];
extern const ZKLRT_Method kBtSeedFileParserScriptMethods[];
extern const ZKLRT_Method kBtSeedFileInfoScriptMethods[];
extern const ZKLRT_Method kFileInfoListScriptMethods[];
extern const ZKLRT_Method kFileInfoScriptMethods[];
extern const ZKLRT_Method kBtMagnetDownloaderScriptMethods[];
extern const ZKLRT_Method kBtTaskImporterScriptMethods[];
extern const ZKLRT_Method kBtTaskImporterResultScriptMethods[];

extern const ZKLRT_Method kEmuleTaskScriptMethods[];
extern const ZKLRT_Method kEmuleTaskExtraScriptMethods[];
extern const ZKLRT_Method kEmuleTaskStatusDetailScriptMethods[];
extern const ZKLRT_Method kEd2kUrlInfoScriptMethods[];
extern const ZKLRT_Method kEmuleTaskImporterScriptMethods[];
extern const ZKLRT_Method kEmuleTaskImporterResultScriptMethods[];

extern const ZKLRT_Method kP2spTaskExtraScriptMethods[];
extern const ZKLRT_Method kP2spTaskImporterScriptMethods[];
extern const ZKLRT_Method kP2spTaskImporterResultScriptMethods[];
extern const ZKLRT_Method kUrlInfoScriptMethods[];
extern const ZKLRT_Method kUrlInfoSettingScriptMethods[];

extern const ZKLRT_Method kP2spDownloadHelperScriptMethods[];
extern const ZKLRT_Method kBtDownloadHelperScriptMethods[];
extern const ZKLRT_Method kEmuleDownloadHelperScriptMethods[];

}  // namespace ZkTorvane

// The call sinks of the family classes' asynchronous methods: the torrent
// parse, the magnet download, the two importers' imports and result requests,
// the origin-size request of a P2SP extra and the eD2k helper's credit import.
// Each calls the script's handler for "Complete" (event 0) with the source as
// an object of its class (nil for a null source), the result code and the
// cookie; the progress sinks call event 1 with the source and the value the
// family passes. Reference-counted; the family object keeps a sink until it
// has reported. Interface thread.
#pragma once

#include <cstdint>

#include "family/bt/BtTaskInterfaces.h"
#include "family/bt/import/BtTaskImporterInterfaces.h"
#include "family/bt/magnet/BtMagnetDownloaderInterfaces.h"
#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "family/emule/EmuleDownloadHelperInterfaces.h"
#include "family/helper/FamilyRequestCallbacks.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "family/p2sp/import/P2spTaskImporterInterfaces.h"
#include "script/runtime/LuaFunctionRef.h"
#include "script/runtime/LuaHostCallbackBase.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptObjectCasts.h"

namespace ZkTorvane {

inline constexpr EventNameEntry kProgressedEventNames[] = {
    {0, u"Complete"}, {1, u"Progressed"}, {0, nullptr}};
inline constexpr EventNameEntry kChangedEventNames[] = {
    {0, u"Complete"}, {1, u"Changed"}, {0, nullptr}};

// What every family call sink shares: its callback interface, and the source
// pushed as a value of Class holding the source's face Source in the form.
template <class Callback, class Source, const char* Class, ScriptForm Form,
          const EventNameEntry* Names = kCompleteEventNames>
class CFamilyCallSink : public Callback, public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<Callback>;
    CFamilyCallSink() : CLuaHostCallbackBase<CScriptCallSlot>(Names) {}

    // Pushes the value at arg (the object whose method made the sink) in place
    // of a new value of the source: for a class without "__gc", whose every new
    // value would keep its object alive.
    void KeepSource(lua_State* L, int arg) {
        lua_pushvalue(L, arg);
        m_source.Take(L);
    }

protected:
    ~CFamilyCallSink() = default;

    // S_OK when the script's handler ran without error, else E_FAIL.
    HRESULT RaiseComplete(os::IUnknown* source, HRESULT result, uint32_t cookie) {
        return RaiseCall(0, [this, source, result, cookie](lua_State* L) {
            PushSource(L, source);
            lua_pushinteger(L, static_cast<int32_t>(result));
            lua_pushinteger(L, static_cast<int32_t>(cookie));
            return 3;
        });
    }
    HRESULT RaiseProgress(os::IUnknown* source, uint32_t value) {
        return RaiseCall(1, [this, source, value](lua_State* L) {
            PushSource(L, source);
            lua_pushinteger(L, static_cast<int32_t>(value));
            return 2;
        });
    }

private:
    void PushSource(lua_State* L, os::IUnknown* source) {
        if (source && m_source.State()) {
            m_source.Push();
            return;
        }
        os::ComPtr<Source> face;
        if (source) (void)source->QueryInterface(Source::kIid, face.PutVoid());
        (void)PushInScriptForm<Form>(L, Class, face.Get());
    }

    CLuaFunctionRef m_source;
};

// The sinks of the plain completion shape.
template <class Callback, class Source, const char* Class, ScriptForm Form = ScriptForm::Plain>
class CFamilyCompletionCallSink : public CFamilyCallSink<Callback, Source, Class, Form> {
public:
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        return this->RaiseComplete(source, result, cookie);
    }

protected:
    ~CFamilyCompletionCallSink() = default;
};

class CParseSeedFileCallSink
    : public CFamilyCallSink<ISeedFileParseCallback, IBtSeedFileParser,
                             kBtSeedFileParserScriptClassName, ScriptForm::Plain> {
public:
    HRESULT Complete(IBtSeedFileParser* parser, HRESULT result, uint32_t cookie) override {
        return RaiseComplete(parser, result, cookie);
    }

protected:
    ~CParseSeedFileCallSink() = default;
};

class CBtMagnetDownloadCallSink
    : public CFamilyCallSink<IMagnetDownloadCallback, IBtMagnetDownloader,
                             kBtMagnetDownloaderScriptClassName, ScriptForm::Plain,
                             kChangedEventNames> {
public:
    HRESULT StatusChanged(os::IUnknown* downloader, uint32_t value) override {
        return RaiseProgress(downloader, value);
    }
    HRESULT Complete(os::IUnknown* downloader, HRESULT result, uint32_t cookie) override {
        return RaiseComplete(downloader, result, cookie);
    }

protected:
    ~CBtMagnetDownloadCallSink() = default;
};

template <class Callback, class Source, const char* Class>
class CImportCallSink
    : public CFamilyCallSink<Callback, Source, Class, ScriptForm::Plain, kProgressedEventNames> {
public:
    HRESULT Progress(os::IUnknown* importer, uint32_t value) override {
        return this->RaiseProgress(importer, value);
    }
    HRESULT Complete(os::IUnknown* importer, HRESULT result, uint32_t cookie) override {
        return this->RaiseComplete(importer, result, cookie);
    }

protected:
    ~CImportCallSink() = default;
};

using CBtTaskImportCallSink =
    CImportCallSink<IBtTaskImportCallback, IBtTaskImporter, kBtTaskImporterScriptClassName>;
using CEmuleTaskImportCallSink = CImportCallSink<IEmuleTaskImportCallback, IEmuleTaskImporter,
                                                 kEmuleTaskImporterScriptClassName>;
using CBtTaskImportResultCallSink =
    CFamilyCompletionCallSink<IBtTaskImportResultCallback, IBtTaskImporter,
                              kBtTaskImporterScriptClassName>;
using CEmuleTaskImportResultCallSink =
    CFamilyCompletionCallSink<IEmuleTaskImportResultCallback, IEmuleTaskImporter,
                              kEmuleTaskImporterScriptClassName>;
using CP2spTaskImportResultCallSink =
    CFamilyCompletionCallSink<IP2spTaskImportResultCallback, IP2spTaskImporter,
                              kP2spTaskImporterScriptClassName>;
using CImportUserCreditCallSink =
    CFamilyCompletionCallSink<IImportUserCreditCallback, IEmuleDownloadHelper,
                              kEmuleDownloadHelperScriptClassName>;
// The extra's value holds its common face, as TaskExtra.GetDerivedObject's does.
using CReceiveOriginResourceSizeCallSink =
    CFamilyCompletionCallSink<IReceiveOriginResourceSizeCallback, ITaskExtra,
                              kP2spTaskExtraScriptClassName, ScriptForm::Holder>;

}  // namespace ZkTorvane

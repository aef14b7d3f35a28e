#include "script/runtime/ScriptClassTables.h"

#include <array>

#include "family/bt/BtTaskInterfaces.h"
#include "family/emule/EmuleTaskExtraInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObjectCasts.h"
#include "task/model/VipInfoInterfaces.h"

namespace ZkTorvane {

namespace {

constexpr auto kPlain = ScriptForm::Plain;
constexpr auto kHolder = ScriptForm::Holder;

constexpr std::array kTaskExtraFamilies{
    DerivedScriptClass{&IP2spTaskExtra::kIid, kP2spTaskExtraScriptClassName},
    DerivedScriptClass{&IBtTaskExtra::kIid, kBtTaskExtraScriptClassName},
    DerivedScriptClass{&IEmuleTaskExtra::kIid, kEmuleTaskExtraScriptClassName},
};
constexpr std::array kVipPeerInfoDerived{
    DerivedScriptClass{&IVipPeerInfoSetting::kIid, kVipPeerInfoSettingScriptClassName}};
constexpr std::array kVipServerInfoDerived{
    DerivedScriptClass{&IVipServerInfoSetting::kIid, kVipServerInfoSettingScriptClassName}};

template <const char* Own, const char* Parent, ScriptForm Form>
constexpr ZKLRT_Method kBasedObject{"GetBasedObject", GetBasedScriptObject<Own, Parent, Form>, 0};

constexpr ZKLRT_Method kEnd{nullptr, nullptr, 0};

}  // namespace

const ZKLRT_Method kPlainClassPlaceholderMethods[] = {{"__gc", CollectScriptObject<kPlain>, 0},
                                                      kEnd};
const ZKLRT_Method kHolderClassPlaceholderMethods[] = {{"__gc", CollectScriptObject<kHolder>, 0},
                                                       kEnd};
const ZKLRT_Method kEventHolderClassPlaceholderMethods[] = {kEnd};

const ZKLRT_Method kTaskExtraPlaceholderMethods[] = {
    {"__gc", CollectScriptObject<kHolder>, 0},
    {"GetDerivedObject",
     GetDerivedScriptObject<kTaskExtraScriptClassName, kHolder, kTaskExtraFamilies>, 0},
    kEnd,
};
// The one parent whose GetDerivedObject takes only its own class.
const ZKLRT_Method kVipPeerInfoPlaceholderMethods[] = {
    {"__gc", CollectScriptObject<kHolder>, 0},
    {"GetDerivedObject",
     GetDerivedScriptObject<kVipPeerInfoScriptClassName, kHolder, kVipPeerInfoDerived,
                            DerivedCastArgument::ExactClass>,
     0},
    kEnd,
};
const ZKLRT_Method kVipServerInfoPlaceholderMethods[] = {
    {"__gc", CollectScriptObject<kHolder>, 0},
    {"GetDerivedObject",
     GetDerivedScriptObject<kVipServerInfoScriptClassName, kHolder, kVipServerInfoDerived>, 0},
    kEnd,
};

const ZKLRT_Method kVipPeerInfoSettingPlaceholderMethods[] = {
    kBasedObject<kVipPeerInfoSettingScriptClassName, kVipPeerInfoScriptClassName, kHolder>, kEnd};
const ZKLRT_Method kVipServerInfoSettingPlaceholderMethods[] = {
    kBasedObject<kVipServerInfoSettingScriptClassName, kVipServerInfoScriptClassName, kHolder>,
    kEnd};

}  // namespace ZkTorvane

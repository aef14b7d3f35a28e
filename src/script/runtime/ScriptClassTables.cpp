#include "script/runtime/ScriptClassTables.h"

#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObjectCasts.h"

namespace ZkTorvane {

namespace {

constexpr auto kPlain = ScriptForm::Plain;
constexpr auto kHolder = ScriptForm::Holder;

template <const char* Own, const char* Parent, ScriptForm Form>
constexpr ZKLRT_Method kBasedObject{"GetBasedObject", GetBasedScriptObject<Own, Parent, Form>, 0};

constexpr ZKLRT_Method kEnd{nullptr, nullptr, 0};

}  // namespace

const ZKLRT_Method kPlainClassPlaceholderMethods[] = {{"__gc", CollectScriptObject<kPlain>, 0},
                                                      kEnd};
const ZKLRT_Method kHolderClassPlaceholderMethods[] = {{"__gc", CollectScriptObject<kHolder>, 0},
                                                       kEnd};
const ZKLRT_Method kEventHolderClassPlaceholderMethods[] = {kEnd};

const ZKLRT_Method kUrlInfoSettingPlaceholderMethods[] = {
    kBasedObject<kUrlInfoSettingScriptClassName, kUrlInfoScriptClassName, kPlain>, kEnd};
const ZKLRT_Method kP2spTaskExtraPlaceholderMethods[] = {
    kBasedObject<kP2spTaskExtraScriptClassName, kTaskExtraScriptClassName, kHolder>, kEnd};
const ZKLRT_Method kBtTaskPlaceholderMethods[] = {
    kBasedObject<kBtTaskScriptClassName, kTaskScriptClassName, kHolder>, kEnd};
const ZKLRT_Method kBtTaskExtraPlaceholderMethods[] = {
    kBasedObject<kBtTaskExtraScriptClassName, kTaskExtraScriptClassName, kHolder>, kEnd};
const ZKLRT_Method kEmuleTaskPlaceholderMethods[] = {
    kBasedObject<kEmuleTaskScriptClassName, kTaskScriptClassName, kHolder>, kEnd};
const ZKLRT_Method kEmuleTaskExtraPlaceholderMethods[] = {
    kBasedObject<kEmuleTaskExtraScriptClassName, kTaskExtraScriptClassName, kHolder>, kEnd};
const ZKLRT_Method kEmuleTaskStatusDetailPlaceholderMethods[] = {
    kBasedObject<kEmuleTaskStatusDetailScriptClassName, kTaskStatusDetailScriptClassName, kHolder>,
    kEnd};
const ZKLRT_Method kBtTaskStatusDetailPlaceholderMethods[] = {
    kBasedObject<kBtTaskStatusDetailScriptClassName, kTaskStatusDetailScriptClassName, kHolder>,
    kEnd};

}  // namespace ZkTorvane

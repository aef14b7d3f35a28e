/*
 * Pairs each form with the collector that knows what a value's first word points to, a bare
 * interface reference or a CScriptObjectHolder; swapping them would free the wrong type.
 */
#include "script/runtime/ScriptClassTables.h"

#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObjectCasts.h"

namespace ZkTorvane {

namespace {

constexpr auto kPlain = ScriptForm::Plain;
constexpr auto kHolder = ScriptForm::Holder;

// Closes the tables, the empty one included.
constexpr ZKLRT_Method kEnd{nullptr, nullptr, 0};

}  // namespace

const ZKLRT_Method kPlainClassPlaceholderMethods[] = {{"__gc", CollectScriptObject<kPlain>, 0},
                                                      kEnd};
const ZKLRT_Method kHolderClassPlaceholderMethods[] = {{"__gc", CollectScriptObject<kHolder>, 0},
                                                       kEnd};
const ZKLRT_Method kEventHolderClassPlaceholderMethods[] = {kEnd};

}  // namespace ZkTorvane
